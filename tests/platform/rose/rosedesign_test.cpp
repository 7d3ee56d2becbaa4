// The design: name table, where Save writes, the written text, and failed saves.
#include "platform/rose/rosedesign.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/ifc_tools.h"
#include "platform/rose/rose.h"
#include "rosetestdir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Files in the folder (a failed save must leave none of its own).
size_t FileCount(const fs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

// A tiny valid design: one point and a placement at it.
void SmallModel(RoseDesign& d) {
  d.InitializeHeader();
  d.GetHeaderName()->originating_system("Varnox");
  d.GetHeaderName()->time_stamp("2026-01-02T03:04:05");
  d.GetHeaderDescription()->description()->Append("");
  auto* p = IfcCartesianPoint::NewInDesign(&d);
  for (double v : {0.0, 0.5, -1e-5}) p->Coordinates()->Append(v);
  auto* a = IfcAxis2Placement3D::NewInDesign(&d);
  a->Location(p);
}

class RoseDesignTest : public ::testing::Test {
protected:
  void SetUp() override {
    IfclibInitialize();
    RoseP21Writer::SetLineWidth(0);
    RoseP21Writer::SetPreBannerHook(nullptr);
    RoseP21Writer::SetProductIdentification("Corvane Co. Ltd.", "www.corvane.co.jp", "Model Exporter");
  }
  void TearDown() override {
    RoseP21Writer::SetLineWidth(70);
    RoseP21Writer::SetPreBannerHook(nullptr);
  }
  bool SaveIn(RoseDesign& d, const std::string& dir, const char* name) {
    d.SetDirectory(dir.c_str());
    d.SetPath(name);
    d.SetFormat("step");
    d.SetExtension("ifc");
    return d.Save();
  }
  rosetest::ScratchDir dir_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(RoseDesignTest, NameTable) {
  RoseDesign d("x");
  auto* history = IfcOwnerHistory::NewInDesign(&d);
  auto* other = IfcOwnerHistory::NewInDesign(&d);
  d.AddName("__CONSTANT OWNER HISTORY", history);
  d.AddName("", other);
  EXPECT_EQ(d.FindByName("__CONSTANT OWNER HISTORY"), history);
  EXPECT_EQ(RoseCast<IfcOwnerHistory>(d.FindByName("__CONSTANT OWNER HISTORY")), history);
  EXPECT_EQ(RoseCast<IfcPresentationLayerAssignment>(d.FindByName("__CONSTANT OWNER HISTORY")), nullptr);
  EXPECT_EQ(d.FindByName(""), nullptr);
  EXPECT_EQ(d.FindByName(nullptr), nullptr);
  EXPECT_EQ(d.FindByName("__CONSTANT OWNER"), nullptr);
  d.AddName("__CONSTANT OWNER HISTORY", other);
  EXPECT_EQ(d.FindByName("__CONSTANT OWNER HISTORY"), other);

  ASSERT_TRUE(SaveIn(d, dir_.str(), "names.ifc")) << d.LastError();
  EXPECT_EQ(ReadFile(dir_.path() / "names.ifc").find("__CONSTANT"), std::string::npos) << "names never reach the file";
}

struct PathCase {
  const char* name;
  const char* directory;
  const char* path;
  const char* extension;
  const char* saved;
};

TEST_F(RoseDesignTest, TheExtensionReplacesTheTextAfterTheNamesLastDot) {
  const PathCase cases[] = {
      {"current directory", "./", "out", "ifc", "./out.ifc"},
      {"upper-case extension", "/data/", "Model.IFC", "ifc", "/data/Model.ifc"},
      {"directory without separator", "/data", "model", "ifc", "/data/model.ifc"},
      {"other extension", "", "model.txt", "ifc", "model.ifc"},
      {"two dots", "d/", "a.b.ifc", "ifc", "d/a.b.ifc"},
      {"dot in the directory only", "/a.b/", "model", "ifc", "/a.b/model.ifc"},
      {"backslash directory", "out\\", "m.ifc", "ifc", "out/m.ifc"},
      {"trailing dot", "./", "model.", "ifc", "./model.ifc"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    RoseDesign d("x");
    d.SetDirectory(c.directory);
    d.SetPath(c.path);
    d.SetExtension(c.extension);
    EXPECT_EQ(d.GetSavePath(), c.saved);
  }
}

TEST_F(RoseDesignTest, HeaderAndDataAreWrittenExactlyForBothSchemas) {
  struct Case {
    int version;
    const char* schema;
  };
  for (Case c : {Case{kRoseSchemaIfc4, "IFC4"}, Case{kRoseSchemaIfc2x3, "IFC2X3"}}) {
    SCOPED_TRACE(c.schema);
    RoseDesign d("x");
    IfclibSetSchemaVersion(&d, c.version);
    SmallModel(d);
    d.GetHeaderName()->name("small.ifc");
    ASSERT_TRUE(SaveIn(d, dir_.str(), "small.ifc")) << d.LastError();
    std::string expected = std::string(
                               "ISO-10303-21;\n"
                               "HEADER;\n"
                               "\n"
                               "/* Corvane Co. Ltd.                          \n"
                               " * www.corvane.co.jp                          \n"
                               " */\n"
                               "\n"
                               "FILE_DESCRIPTION((''),'2;1');\n"
                               "FILE_NAME('small.ifc','2026-01-02T03:04:05',(''),(''),'Model Exporter','Varnox','');\n"
                               "FILE_SCHEMA(('") +
                           c.schema +
                           "'));\n"
                           "ENDSEC;\n"
                           "\n"
                           "DATA;\n"
                           "#1=IFCCARTESIANPOINT((0.,0.5,-1.E-05));\n"
                           "#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
                           "ENDSEC;\n"
                           "END-ISO-10303-21;\n";
    EXPECT_EQ(ReadFile(dir_.path() / "small.ifc"), expected);
  }
}

// Run alone (as ctest runs each test), this sees the width before any test set one.
TEST(RoseP21Writer, LinesAreBrokenPast70BytesUnlessSetOtherwise) { EXPECT_EQ(RoseP21Writer::GetLineWidth(), 70); }

// The data section of a design written to memory.
std::string DataSection(RoseDesign& d) {
  RoseOutputStream out(nullptr);
  std::string error;
  EXPECT_TRUE(RoseP21Writer::Write(d, out, "x.ifc", &error)) << error;
  const std::string& text = out.Text();
  return text.substr(text.find("DATA;\n") + 6);
}

TEST_F(RoseDesignTest, LogicalsAreWrittenAsFalseTrueAndUnknown) {
  const struct {
    RoseLogical value;
    const char* line;
  } cases[] = {
      {RoseLogical::False, "#1=IFCCOMPOSITECURVE($,.F.);\n"},
      {RoseLogical::True, "#1=IFCCOMPOSITECURVE($,.T.);\n"},
      {RoseLogical::Unknown, "#1=IFCCOMPOSITECURVE($,.U.);\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    RoseDesign d("x");
    IfcCompositeCurve::NewInDesign(&d)->SelfIntersect(c.value);
    EXPECT_EQ(DataSection(d), std::string(c.line) + "ENDSEC;\nEND-ISO-10303-21;\n");
  }
}

// A line is broken after the first separator that takes it past the width: "#1=IFCCARTESIANPOINT((1.,"
// is 25 bytes.
TEST_F(RoseDesignTest, LinesAreBrokenAfterTheSeparatorThatPassesTheWidth) {
  const struct {
    int width;
    const char* data;
  } cases[] = {
      {24, "#1=IFCCARTESIANPOINT((1.,\n2.,3.));\n"},
      {25, "#1=IFCCARTESIANPOINT((1.,2.,\n3.));\n"},
      {27, "#1=IFCCARTESIANPOINT((1.,2.,\n3.));\n"},
      {28, "#1=IFCCARTESIANPOINT((1.,2.,3.));\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    RoseP21Writer::SetLineWidth(c.width);
    RoseDesign d("x");
    auto* p = IfcCartesianPoint::NewInDesign(&d);
    for (double v : {1.0, 2.0, 3.0}) p->Coordinates()->Append(v);
    EXPECT_EQ(DataSection(d), std::string(c.data) + "ENDSEC;\nEND-ISO-10303-21;\n");
  }
}

// The banner's two lines are 45 and 46 bytes: the product name and release, cut or padded with
// blanks, printable ASCII only and never ending the comment early.
TEST_F(RoseDesignTest, BannerLinesAreCutPaddedAndKeptInsideTheComment) {
  const struct {
    const char* name;
    std::string product, release, nameLine, releaseLine;
  } cases[] = {
      {"comment end broken", "a*/b", "r*/", "/* a*|b" + std::string(38, ' '), " * r*|" + std::string(40, ' ')},
      {"control character and tilde", "a\tb~", "", "/* a?b~" + std::string(38, ' '), " * " + std::string(43, ' ')},
      {"name that fills the line", std::string(42, 'n'), std::string(43, 'r'), "/* " + std::string(42, 'n'),
       " * " + std::string(43, 'r')},
      {"longer name cut", std::string(43, 'n') + "x", std::string(44, 'r') + "x", "/* " + std::string(42, 'n'),
       " * " + std::string(43, 'r')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RoseP21Writer::SetProductIdentification(c.product.c_str(), c.release.c_str(), "v");
    RoseDesign d("x");
    RoseOutputStream out(nullptr);
    ASSERT_TRUE(RoseP21Writer::Write(d, out, "x.ifc", nullptr));
    EXPECT_EQ(out.Text().substr(0, out.Text().find("FILE_DESCRIPTION")),
              "ISO-10303-21;\nHEADER;\n\n" + c.nameLine + "\n" + c.releaseLine + "\n */\n\n");
  }
}

// Without a time stamp of its own the header takes the local time of the save, as ISO 8601 says it.
TEST_F(RoseDesignTest, TheTimeStampIsTheLocalTimeOfTheSave) {
  RoseDesign d("x");
  d.InitializeHeader();
  d.GetHeaderName()->name("t.ifc");
  RoseOutputStream out(nullptr);
  ASSERT_TRUE(RoseP21Writer::Write(d, out, "t.ifc", nullptr));
  std::smatch stamp;
  ASSERT_TRUE(std::regex_search(out.Text(), stamp, std::regex("FILE_NAME\\('t\\.ifc','([^']*)'")));
  EXPECT_TRUE(std::regex_match(stamp[1].str(), std::regex("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}"))) << stamp[1];
}

long g_bannerOffset = -1;
int RecordOffset(RoseOutputStream* out) {
  g_bannerOffset = std::ftell(out->GetFile());
  return 0;
}

TEST_F(RoseDesignTest, HookSeesTheBannerOffsetAndAProgramCommentCoversTheBannerExactly) {
  RoseP21Writer::SetPreBannerHook(RecordOffset);
  g_bannerOffset = -1;
  RoseDesign d("x");
  SmallModel(d);
  ASSERT_TRUE(SaveIn(d, dir_.str(), "hook.ifc")) << d.LastError();
  ASSERT_EQ(g_bannerOffset, static_cast<long>(std::string("ISO-10303-21;\nHEADER;\n").size()));

  // The exporter's own comment: 97 bytes written from the recorded offset.
  const std::string comment = std::string("\n/*") + std::string(20, ' ') + "\n * Created by Corvane Co. Ltd." +
                              "\n * www.corvane.co.jp\n * Model Exporter\n */";
  ASSERT_EQ(comment.size(), RoseP21Writer::kBannerRegionBytes);
  const fs::path file = dir_.path() / "hook.ifc";
  FILE* f = std::fopen(file.c_str(), "r+");
  ASSERT_NE(f, nullptr);
  std::fseek(f, g_bannerOffset, SEEK_SET);
  std::fwrite(comment.data(), 1, comment.size(), f);
  std::fclose(f);
  const std::string start = ReadFile(file).substr(0, 160);
  EXPECT_EQ(start.substr(0, start.find("FILE_DESCRIPTION") + 16),
            "ISO-10303-21;\nHEADER;\n\n/*                    \n * Created by Corvane Co. Ltd.\n"
            " * www.corvane.co.jp\n * Model Exporter\n */\n\nFILE_DESCRIPTION");
  ifctools::RunResult check = ifctools::IfcCheck(file.string());
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(RoseDesignTest, NoLineIsWrappedAtWidthZeroAndWrappedLinesStayValid) {
  for (int width : {0, 70}) {
    SCOPED_TRACE(width);
    RoseP21Writer::SetLineWidth(width);
    RoseDesign d("x");
    SmallModel(d);
    auto* person = IfcPerson::NewInDesign(&d);
    auto* wide = IfcPropertySingleValue::NewInDesign(&d);
    wide->Name("n");
    wide->Description(std::string(5000, 'x'));
    for (int i = 0; i < 3000; ++i) person->MiddleNames()->Append("name " + std::to_string(i));
    ASSERT_TRUE(SaveIn(d, dir_.str(), "wide.ifc")) << d.LastError();
    std::istringstream text(ReadFile(dir_.path() / "wide.ifc"));
    std::string line;
    size_t longest = 0, lines = 0, instanceLines = 0;
    while (std::getline(text, line)) {
      ++lines;
      if (line.rfind("#", 0) == 0) ++instanceLines;
      if (line.size() < 5000) longest = std::max(longest, line.size());
    }
    EXPECT_EQ(instanceLines, 4u);
    if (width == 0) {
      EXPECT_EQ(lines, 19u) << "every instance on one line";
    } else {
      EXPECT_GT(lines, 400u);
      EXPECT_LE(longest, 90u);
      ifctools::RunResult check = ifctools::IfcCheck((dir_.path() / "wide.ifc").string());
      EXPECT_EQ(check.status, 0) << check.output;
    }
  }
}

// A save that fails leaves nothing under the output name and no file of its own.
void ExpectFailedSave(RoseDesign& d, const fs::path& dir, const fs::path& target, size_t filesBefore) {
  EXPECT_FALSE(d.LastError().empty());
  EXPECT_FALSE(fs::exists(target));
  if (fs::exists(dir)) {
    EXPECT_EQ(FileCount(dir), filesBefore);
  }
}

TEST_F(RoseDesignTest, SaveIntoAMissingOrReadOnlyDirectoryFails) {
  RoseDesign d("x");
  SmallModel(d);
  const fs::path missing = dir_.path() / "no" / "such";
  EXPECT_FALSE(SaveIn(d, missing.string(), "out.ifc"));
  ExpectFailedSave(d, missing, missing / "out.ifc", 0);

  // Not even root may create files in /proc (whose entries come and go, so only the target is checked).
  EXPECT_FALSE(SaveIn(d, "/proc/", "out.ifc"));
  ExpectFailedSave(d, "/no such folder", "/proc/out.ifc", 0);

  if (::geteuid() != 0) {
    const fs::path ro = dir_.path() / "readonly";
    fs::create_directory(ro);
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(SaveIn(d, ro.string(), "out.ifc"));
    ExpectFailedSave(d, ro, ro / "out.ifc", 0);
  }
}

TEST_F(RoseDesignTest, FailedSaveKeepsAnExistingFileUntouched) {
  const fs::path target = dir_.path() / "keep.ifc";
  std::ofstream(target) << "old";
  struct Case {
    const char* name;
    void (*spoil)(RoseDesign&);
  };
  const Case cases[] = {
      {"non-finite real",
       [](RoseDesign& d) {
         IfcCartesianPoint::NewInDesign(&d)->Coordinates()->Append(std::numeric_limits<double>::quiet_NaN());
       }},
      {"unknown format", [](RoseDesign& d) { d.SetFormat("xml"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoseDesign d("x");
    SmallModel(d);
    d.SetDirectory(dir_.str().c_str());
    d.SetPath("keep.ifc");
    c.spoil(d);
    EXPECT_FALSE(d.Save());
    ExpectFailedSave(d, dir_.path(), dir_.path() / "none", 1);
    EXPECT_EQ(ReadFile(target), "old");
  }
}

std::string BuildAndSave(RoseDesign& d, const fs::path& dir, bool streamed, int spoiled, size_t* heldGrowth = nullptr);

// Saves in a child process whose file size limit is `limit` bytes: the child exits 0 when
// Save succeeded, 1 when it reported failure. Streamed: the design of BuildAndSave, written
// while it is built.
int SaveWithFileSizeLimit(const fs::path& dir, rlim_t limit, bool streamed = false) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    RoseDesign d("x");
    if (streamed) ::_exit(BuildAndSave(d, dir, true, -1).rfind("failed: ", 0) == 0 ? 1 : 0);
    SmallModel(d);
    auto* person = IfcPerson::NewInDesign(&d);
    for (int i = 0; i < 2000; ++i) person->MiddleNames()->Append("a name long enough " + std::to_string(i));
    d.SetDirectory(dir.c_str());
    d.SetPath("full.ifc");
    ::_exit(d.Save() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RoseDesignTest, SaveOntoAFullDiskFailsAtEveryPointAndLeavesNothing) {
  for (rlim_t limit : {rlim_t{0}, rlim_t{50}, rlim_t{200}, rlim_t{4096}, rlim_t{30000}}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(SaveWithFileSizeLimit(dir_.path(), limit), 1);
    EXPECT_FALSE(fs::exists(dir_.path() / "full.ifc"));
    EXPECT_EQ(FileCount(dir_.path()), 0u);
    // Written while the design is built: the failure shows in Save all the same.
    EXPECT_EQ(SaveWithFileSizeLimit(dir_.path(), limit, true), 1);
    EXPECT_EQ(FileCount(dir_.path()), 0u);
  }
  EXPECT_EQ(SaveWithFileSizeLimit(dir_.path(), RLIM_INFINITY), 0) << "the harness itself saves";
  EXPECT_TRUE(fs::exists(dir_.path() / "full.ifc"));
  EXPECT_EQ(SaveWithFileSizeLimit(dir_.path(), RLIM_INFINITY, true), 0);
  EXPECT_TRUE(fs::exists(dir_.path() / "built.ifc"));
}

// Writing while the design is built: points made transient, Settle after every hundred, a
// layer held open for the first half (so the instances after it wait in the spool), holding
// every tenth point of that half by reference, against the same design saved whole. A spoiled
// point (not finite) stops the file at that instance. *heldGrowth: how much the design's memory
// grew from the first tenth of the held half to its end.
constexpr int kBuiltPoints = 200000;
std::string BuildAndSave(RoseDesign& d, const fs::path& dir, bool streamed, int spoiled, size_t* heldGrowth) {
  SmallModel(d);
  d.SetDirectory(dir.c_str());
  d.SetPath("built.ifc");
  auto* layer = IfcPresentationLayerAssignment::NewInDesign(&d);
  if (streamed) {
    EXPECT_TRUE(d.BeginSave());
    d.HoldOpen(layer);
  }
  size_t reservedEarly = 0;
  for (int i = 0; i < kBuiltPoints; ++i) {
    if (i == kBuiltPoints / 20) reservedEarly = d.Arena().BytesReserved();
    if (i == kBuiltPoints / 2) {
      if (heldGrowth) *heldGrowth = d.Arena().BytesReserved() - reservedEarly;
      if (streamed) d.Close(layer);
    }
    const RosePoolScope transient(&d, RoseArena::kTransient);
    auto* p = IfcCartesianPoint::NewInDesign(&d);
    p->Coordinates()->Append(i == spoiled ? std::numeric_limits<double>::infinity() : i * 0.25);
    if (i < kBuiltPoints / 2 && i % 10 == 0) {
      const RosePoolScope kept(&d, RoseArena::kKept);  // what the held layer holds
      auto* item = IfcLayeredItem::NewInDesign(&d);
      item->_IfcRepresentationItem(static_cast<IfcCartesianPoint*>(d.Reference(p->GetId(), p->GetType())));
      layer->AssignedItems()->AddUnique(item);
    }
    if (streamed && i % 100 == 99) d.Settle();
  }
  if (!d.Save()) return "failed: " + d.LastError();
  return ReadFile(dir / "built.ifc");
}

TEST_F(RoseDesignTest, WritingWhileBuildingGivesTheBytesAndTheFailuresOfAWholeSave) {
  for (const int spoiled : {-1, 3, kBuiltPoints / 4, kBuiltPoints - 1}) {
    SCOPED_TRACE(spoiled);
    RoseDesign whole("x"), streamed("x");
    const std::string expected = BuildAndSave(whole, dir_.path(), false, spoiled);
    fs::remove(dir_.path() / "built.ifc");
    size_t heldGrowth = 0;
    EXPECT_TRUE(BuildAndSave(streamed, dir_.path(), true, spoiled, &heldGrowth) == expected);
    // While the layer is held, the instances after it go to the spool and their memory back.
    EXPECT_LE(heldGrowth, RoseArena::kChunkBytes);
    if (spoiled >= 0) {
      EXPECT_NE(expected.find("failed: cannot write #"), std::string::npos) << expected;
      EXPECT_EQ(FileCount(dir_.path()), 0u);
    }
    fs::remove(dir_.path() / "built.ifc");
  }
}

// A reference stands for the instance it names wherever it is stored: an attribute, a list and
// a set (where it is the same element as the instance, below and above the size at which a set
// indexes itself) are written as they would be with the instance itself.
TEST_F(RoseDesignTest, AReferenceIsWrittenAsTheInstanceItNames) {
  RoseDesign d("x");
  auto* p = IfcCartesianPoint::NewInDesign(&d);
  for (double v : {0.0, 0.5, -1e-5}) p->Coordinates()->Append(v);
  auto* pointRef = static_cast<IfcCartesianPoint*>(d.Reference(p->GetId(), IfcCartesianPoint::Type()));
  EXPECT_NE(pointRef, p);
  EXPECT_EQ(pointRef->GetId(), 1u);
  EXPECT_FALSE(pointRef->IsSet("Coordinates"));
  auto* a = IfcAxis2Placement3D::NewInDesign(&d);
  a->Location(pointRef);
  auto* loop = IfcPolyLoop::NewInDesign(&d);
  for (IfcCartesianPoint* corner : {p, pointRef, pointRef}) loop->Polygon()->Append(corner);
  auto* bound = IfcFaceOuterBound::NewInDesign(&d);
  bound->Bound(loop);
  bound->Orientation(true);
  auto* face = IfcFace::NewInDesign(&d);
  EXPECT_TRUE(face->Bounds()->AddUnique(bound));
  EXPECT_FALSE(
      face->Bounds()->AddUnique(static_cast<IfcFaceBound*>(d.Reference(bound->GetId(), IfcFaceOuterBound::Type()))));
  RoseOutputStream out(nullptr);
  std::string error;
  ASSERT_TRUE(RoseP21Writer::Write(d, out, "x.ifc", &error)) << error;
  const std::string& text = out.Text();
  EXPECT_EQ(text.substr(text.find("DATA;\n")),
            "DATA;\n"
            "#1=IFCCARTESIANPOINT((0.,0.5,-1.E-05));\n"
            "#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
            "#3=IFCPOLYLOOP((#1,#1,#1));\n"
            "#4=IFCFACEOUTERBOUND(#3,.T.);\n"
            "#5=IFCFACE((#4));\n"
            "ENDSEC;\nEND-ISO-10303-21;\n");

  // A set takes none of its bounds again through a reference: searched one by one up to 16
  // elements, through its index from 17 on.
  for (const uint32_t size : {16u, 17u, 40u}) {
    SCOPED_TRACE(size);
    auto* many = IfcFace::NewInDesign(&d);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < size; ++i) {
      auto* b = IfcFaceOuterBound::NewInDesign(&d);
      ids.push_back(b->GetId());
      ASSERT_TRUE(many->Bounds()->AddUnique(b));
    }
    for (uint32_t id : ids) {
      auto* again = static_cast<IfcFaceBound*>(d.Reference(id, IfcFaceOuterBound::Type()));
      EXPECT_TRUE(many->Bounds()->Contains(again)) << id;
      EXPECT_FALSE(many->Bounds()->AddUnique(again)) << id;
    }
    EXPECT_EQ(many->Bounds()->Size(), size);
  }

  // Numbers not given yet and types that no instance has are refused.
  const uint32_t next = static_cast<uint32_t>(d.InstanceCount()) + 1;
  EXPECT_THROW(d.Reference(0, IfcCartesianPoint::Type()), std::out_of_range);
  EXPECT_THROW(d.Reference(next, IfcCartesianPoint::Type()), std::out_of_range);
  EXPECT_THROW(d.Reference(1, IfcLayeredItem::Type()), std::invalid_argument);
  EXPECT_THROW(d.InstanceOrReference(next, IfcCartesianPoint::Type()), std::out_of_range);
  // Before any Settle an instance is handed out itself, and only as its own type.
  EXPECT_EQ(d.InstanceOrReference<IfcCartesianPoint>(1), p);
  EXPECT_THROW(d.InstanceOrReference(1, IfcDirection::Type()), std::invalid_argument);
}

// After a Settle an instance made before it is handed out as a reference: kept by its number
// alone, the instance's memory goes back once it is written.
TEST_F(RoseDesignTest, InstancesMadeBeforeTheLastSettleAreHandedOutAsReferences) {
  RoseDesign d("x");
  SmallModel(d);
  d.SetDirectory(dir_.path().c_str());
  d.SetPath("refs.ifc");
  ASSERT_TRUE(d.BeginSave());
  auto* before = IfcCartesianPoint::NewInDesign(&d);
  d.Settle();
  auto* after = IfcCartesianPoint::NewInDesign(&d);
  EXPECT_EQ(d.InstanceOrReference<IfcCartesianPoint>(after->GetId()), after);
  RoseObject* reference = d.InstanceOrReference<IfcCartesianPoint>(before->GetId());
  EXPECT_NE(reference, before);
  EXPECT_EQ(reference->GetId(), before->GetId());
  EXPECT_EQ(reference->GetType(), IfcCartesianPoint::Type());
  EXPECT_TRUE(d.Save()) << d.LastError();
}

}  // namespace
