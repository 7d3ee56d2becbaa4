// Every faceted kind turned through seeded random orientations and placed about 1e5 mm from the
// origin, converted by whole runs of bimexport with facet priority for pipes and ducts: each
// element gets its breps without a failure or open-shell warning, ifc-check finds nothing, and
// web-ifc's box of each product matches the box of the element's ideal body (within 2% of its
// largest side). The ideal bodies are worked out here, by hand, from each element's own data:
// discs for round ends, corner points for flat sides, arcs sampled finely.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bimexport/bimexportrun.h"
#include "bimexport/shapedata/idealbody.h"
#include "bimexport/shapedata/readerbox.h"
#include "fixtures/scopedenv.h"

namespace {

namespace fs = std::filesystem;
using idealbody::Body;
using idealbody::Corners;
using idealbody::DuctElbowBody;
using idealbody::Rotation;
using idealbody::ScurveBody;
using readerbox::V3;
using namespace bimexporttest;

using idealbody::Append;
using idealbody::kDiagonal;
using idealbody::kPi;

// Four normally distributed numbers scaled to length 1 form a quaternion spread evenly over all
// orientations, which is then written out as a matrix. (1,0,0,0) would give the identity. The
// result is a pure turn without mirroring, so faces that point outwards still do so afterwards.
Rotation RandomRotation(std::mt19937& random) {
  std::normal_distribution<double> normal;
  double q[4], norm = 0.0;
  for (double& c : q) {
    c = normal(random);
    norm += c * c;
  }
  norm = std::sqrt(norm);
  const double w = q[0] / norm, x = q[1] / norm, y = q[2] / norm, z = q[3] / norm;
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
           {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
           {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// One kind of element, holding both what is written to the input file and what should come out of
// it. The vectors and the body describe the same shape in the same unturned frame, so a dimension
// changed in one must be changed in the other.
struct KindRow {
  const char* name;
  const char* tag;
  // Selects which of the two models in the input file the element is written to.
  bool duct;
  // Kept apart from the other attributes because these are turned before they are written.
  std::vector<std::pair<const char*, V3>> vectors;  // vector attributes in the element's own frame
  // Scalars and flags, which a rotation leaves alone, already in XML attribute form.
  std::string other;                                // the other attributes as written
  size_t breps;
  // Relative to the reference point: round ends as discs with centre, normal and radius, followed
  // by corner points.
  Body body;
};

std::vector<KindRow> KindRows() {
  const V3 x{1, 0, 0}, z{0, 0, 1};
  // Several bodies depend on how the element reads its data. The tee's run starts at -0.5 * 400 =
  // -200 and ends at 400. The eccentric reducer's small end is shifted by 80 - 40 = 40 along the
  // deviation. The valve's bodies meet at (150,0,0), which is listed as a single point.
  std::vector<KindRow> rows = {
      {"cylinder",
       "cylinder",
       false,
       {{"axis", {0, 0, 400}}},
       "radius=\"50\"",
       1,
       {{{{0, 0, 0}, z, 50}, {{0, 0, 400}, z, 50}}, {}}},
      {"flange",
       "flange",
       false,
       {{"axis", {0, 0, 50}}},
       "radius=\"80\" width=\"10\" connection1=\"-1\" connection2=\"-1\"",
       2,
       {{{{0, 0, 0}, z, 80}, {{0, 0, 50}, z, 80}}, {}}},
      {"elbow",
       "elbow",
       false,
       {{"axis1", {300, 0, 0}}, {"axis2", {0, 300, 0}}},
       "radius=\"40\" majorRadius=\"300\"",
       1,
       idealbody::BendBody(300, 40, kPi / 2)},
      {"tee",
       "tee",
       false,
       {{"axis1", {400, 0, 0}}, {"axis3", {0, 0, 150}}},
       "axisRatio=\"0.5\" radius1=\"60\" radius3=\"30\"",
       2,
       {{{{-200, 0, 0}, x, 60}, {{400, 0, 0}, x, 60}, {{0, 0, 0}, z, 30}, {{0, 0, 150}, z, 30}}, {}}},
      {"box",
       "box",
       false,
       {{"axis1", {300, 0, 0}}, {"axis2", {0, 200, 0}}, {"axis3", {0, 0, 100}}},
       "",
       1,
       {{}, Corners({0, 0, 0}, {300, 0, 0}, {0, 200, 0}, {0, 0, 100})}},
      {"concentric reducer",
       "reducer",
       false,
       {{"axis", {0, 0, 300}}, {"deviation", {0, 1, 0}}},
       "radius1=\"80\" radius2=\"40\" concentric=\"true\"",
       1,
       {{{{0, 0, 0}, z, 80}, {{0, 0, 300}, z, 40}}, {}}},
      {"eccentric reducer",
       "reducer",
       false,
       {{"axis", {0, 0, 300}}, {"deviation", {0, 1, 0}}},
       "radius1=\"80\" radius2=\"40\" concentric=\"false\"",
       1,
       {{{{0, 0, 0}, z, 80}, {{0, 40, 300}, z, 40}}, {}}},
      {"valve",
       "valve",
       false,
       {{"axis1", {150, 0, 0}}, {"axis2", {150, 0, 0}}, {"axisHandle", {0, 0, 120}}},
       "radius=\"50\" radiusHandle=\"30\"",
       3,
       {{{{0, 0, 0}, x, 50}, {{300, 0, 0}, x, 50}, {{150, 0, 120}, z, 30}}, {{150, 0, 0}}}},
      // The frame of a straight duct starts at the reference point minus both half vectors.
      {"duct straight",
       "ductStraight",
       true,
       {{"axis", {2000, 0, 0}}, {"vecW", {0, 200, 0}}, {"vecH", {0, 0, 100}}},
       "rectangular=\"true\"",
       1,
       {{}, Corners({0, -200, -100}, {2000, 0, 0}, {0, 400, 0}, {0, 0, 200})}},
      {"duct connection",
       "ductConnection",
       true,
       {{"axis1", {0, 0, 300}}, {"axis2", {400, 0, 0}}, {"axis3", {0, 200, 0}}},
       "rectangular=\"true\"",
       1,
       {{}, Corners({0, 0, 0}, {0, 0, 300}, {400, 0, 0}, {0, 200, 0})}},
      {"duct hopper",
       "ductHopper",
       true,
       {{"axis", {0, 0, 600}},
        {"vecDeviation", {0, 50, 0}},
        {"vecW1", {200, 0, 0}},
        {"vecH1", {0, 150, 0}},
        {"vecW2", {100, 0, 0}},
        {"vecH2", {0, 75, 0}}},
       "rectangular=\"true\"",
       1,
       {{},
        [] {
          // Near end of the hopper: the half vectors 200 and 150 give a first corner at
          // (-200,-150) and edges of 400 and 300. The zero third edge keeps the set flat.
          std::vector<V3> corners = Corners({-200, -150, 0}, {400, 0, 0}, {0, 300, 0}, {0, 0, 0});
          // Far end: half sides of 100 and 75 around a centre moved by 50 along y, so y runs from
          // 50 - 75 = -25 to 125 at height 600.
          Append(corners, Corners({-100, 50 - 75, 600}, {200, 0, 0}, {0, 150, 0}, {0, 0, 0}));
          return corners;
        }()}},
  };
  for (const int shape : {0, 1}) {
    // The two shapes need different names, because results are looked up by product name.
    rows.push_back({shape == 0 ? "duct S-curve of arcs" : "duct S-curve of square corners",
                    "ductScurve",
                    true,
                    {{"axis1", {1000, 0, 0}},
                     {"axis2", {kDiagonal, kDiagonal, 0}},
                     {"axis3", {1000, 0, 0}},
                     {"vecW", {0, 100, 0}},
                     {"vecH", {0, 0, 50}}},
                    "rectangular=\"true\" shape=\"" + std::to_string(shape) + "\"",
                    1,
                    ScurveBody(shape)});
  }
  // Listed in the order of the loops below, with the outer shape changing fastest: inner 2 and
  // outer 1 come last, at index 2 * 2 + 1 = 5. A change to either loop needs the same change here.
  static const char* const kElbowNames[] = {"duct elbow (0,0)", "duct elbow (0,1)", "duct elbow (1,0)",
                                            "duct elbow (1,1)", "duct elbow (2,0)", "duct elbow (2,1)"};
  int n = 0;
  for (const int inner : {0, 1, 2}) {
    for (const int outer : {0, 1}) {
      rows.push_back({kElbowNames[n++],
                      "ductElbow",
                      true,
                      {{"axis1", {1000, 0, 0}}, {"axis2", {0, 1000, 0}}, {"vecW", {0, 100, 0}}, {"vecH", {0, 0, 50}}},
                      "rectangular=\"true\" innerShape=\"" + std::to_string(inner) + "\" outerShape=\"" +
                          std::to_string(outer) + "\"",
                      1,
                      DuctElbowBody(inner, outer)});
    }
  }
  return rows;
}

std::string Vector(V3 v) {
  char text[96];
  // 17 significant digits bring a double back unchanged when it is read. The longest such number
  // takes 24 characters, so three with two spaces and the terminator need 75 of the 96 bytes.
  std::snprintf(text, sizeof text, "%.17g %.17g %.17g", v.x, v.y, v.z);
  return text;
}

// What the output must show for one element. The box is in world coordinates, already turned and
// moved.
struct Placed {
  std::string name;
  size_t breps;
  readerbox::Box box;
};

constexpr int kTurnsPerKind = 4;

// The primitive file of every kind in each of its turns, with what each element should show.
std::string RotatedPlant(std::vector<Placed>& placed) {
  // Seeded anew on each call, so both targets are tested with the same plant. The draws follow the
  // order of the rows: a row inserted in the middle gives every later row different turns and
  // positions.
  std::mt19937 random(2026);
  std::uniform_real_distribution<double> near(-1000.0, 1000.0);
  // Collected separately because pipes and ducts go into different models, while the ids run on
  // across both and stay unique.
  std::string pipes, ducts;
  int id = 1;
  for (const KindRow& row : KindRows()) {
    for (int turnNumber = 0; turnNumber < kTurnsPerKind; ++turnNumber, ++id) {
      const Rotation turn = RandomRotation(random);
      // Adds up to 1000 to a base of 1e5, so x lies between 99000 and 101000 and y between -101000
      // and -99000. Braces fix the order of the three draws from left to right; plain function
      // arguments would not.
      const V3 at{1e5 + near(random), -1e5 + near(random), 1e5 + near(random)};
      // The turn number makes the name unique, for example "cylinder #0" to "cylinder #3". Both
      // the brep counts and the boxes are found by this name.
      const std::string name = std::string(row.name) + " #" + std::to_string(turnNumber);
      std::string element = "      <" + std::string(row.tag) + " id=\"" + std::to_string(id) + "\" name=\"" + name +
                            "\" refPoint=\"" + Vector(at) + "\"";
      // Directions are turned but not moved; the position enters through refPoint alone.
      for (const auto& [attribute, v] : row.vectors)
        element += " " + std::string(attribute) + "=\"" + Vector(turn(v)) + "\"";
      element += " " + row.other + "/>\n";
      (row.duct ? ducts : pipes) += element;
      // Uses the same turn and position that were just written, so the expected box belongs to
      // exactly this element.
      placed.push_back({name, row.breps, idealbody::WorldBox(row.body, turn, 1.0, at)});
    }
  }
  // Names and attributes are inserted without escaping, so the rows must not contain quotes,
  // ampersands or angle brackets.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<primitiveFile formatVersion=\"1\">\n"
         "  <model kind=\"3\">\n    <group number=\"1\" name=\"turned pipes\">\n" +
         pipes + "    </group>\n  </model>\n  <model kind=\"0\">\n    <group number=\"2\" name=\"turned ducts\">\n" +
         ducts + "    </group>\n  </model>\n</primitiveFile>\n";
}

// The faceted breps of each product by name, through its shape and representations.
std::map<std::string, size_t> BrepsByProduct(const IfcFile& file) {
  // Works on argument positions as IFC defines them, counted from 0: a product has its name at 2
  // and its representation at 6, a product definition shape lists its representations at 2, and a
  // shape representation lists its items at 3.
  std::map<std::string, size_t> breps;
  for (int id : file.Order()) {
    const Instance& product = file.At(id);
    // Entities with fewer than seven arguments cannot be products with a representation. Longer
    // ones of other kinds drop out below, as their argument 6 does not refer to a product
    // definition shape.
    if (product.args.size() < 7 || product.entity == "IFCPRODUCTDEFINITIONSHAPE") continue;
    const std::vector<int> shape = References(product.args[6]);
    if (shape.size() != 1 || !file.Has(shape[0]) || file.At(shape[0]).entity != "IFCPRODUCTDEFINITIONSHAPE") continue;
    size_t count = 0;
    for (int representation : References(file.At(shape[0]).args.at(2)))
      for (int item : References(file.At(representation).args.at(3)))
        count += file.At(item).entity == "IFCFACETEDBREP" ? 1 : 0;
    // A product whose shape holds no faceted brep is stored with 0, so the test can tell it from a
    // product that is absent.
    breps[file.Text(id, 2)] = count;
  }
  return breps;
}

// ifc-dump's report, written to a file beside the IFC file: a long report sent through a pipe
// can come out cut short when the reader's process ends.
nlohmann::json DumpThroughFile(const fs::path& file) {
  const fs::path report = file.string() + ".json";
  // The shell is there for the redirection. The paths arrive as $0, $1 and $2 and are quoted, so
  // spaces in them do no harm, and exec makes the exit code that of ifc-dump itself.
  const ProgramRun run = RunProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" --json > \"$2\"",
                                     std::string(VARNOX_TOOLS) + "/ifc-check/ifc-dump", file.string(), report.string()},
                                    file.parent_path());
  if (run.exitCode != 0) {
    // The fatal assertions need a void function, so the failure is recorded here and the null
    // value returned makes the caller's is_object check stop the test.
    ADD_FAILURE() << "ifc-dump: " << run.output;
    return nlohmann::json();
  }
  // With exceptions turned off, malformed text gives a discarded value, which also fails the
  // caller's is_object check.
  return nlohmann::json::parse(ReadText(report), nullptr, false);
}

// The schema is the one expected in the output for this target; the run itself is told the target
// alone.
struct TargetRow {
  const char* name;
  const char* targetCad;
  const char* schema;
};

class FacetedRotation : public testing::TestWithParam<TargetRow> {};

TEST_P(FacetedRotation, EveryTurnedKindKeepsItsBrepsAndItsBox) {
  const varnox::testing::ScopedTempDir folder;
  std::vector<Placed> placed;
  const fs::path input = folder.path() / "turned.xml", output = folder.path() / "turned.ifc";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the program reads it. The same call fills placed with the expectations.
  std::ofstream(input) << RotatedPlant(placed);
  const ProgramRun run = RunProgram({Program(), input.string(), output.string()}, folder.path(),
                                    {{"CVN_IFC_PRIORITIZE_FACET_PIPE", "1"},
                                     {"CVN_IFC_PRIORITIZE_FACET_DUCT", "1"},
                                     {"CVN_IFC_TARGET_CAD", GetParam().targetCad},
                                     {"CVN_IFC_DEBUG_LEVEL", "1"}});
  // Fatal, since every later check reads what the run has written.
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string log = ReadText(output.string() + ".log");
  // Looks for the shared start of the conversion warnings, so a failure of any kind of element is
  // caught. The whole log is shown because it names the element.
  EXPECT_EQ(log.find("Failed to convert"), std::string::npos) << log;
  EXPECT_EQ(log.find("does not close"), std::string::npos) << log;

  const ProgramRun check = Check(output);
  EXPECT_EQ(check.exitCode, 0) << check.output;

  const IfcFile file(output);
  const std::map<std::string, size_t> breps = BrepsByProduct(file);
  // The 19 kinds give 23 breps for one turn, so four turns make 92. Comparing the file's own total
  // also catches breps that no product refers to, which the count by product would miss.
  size_t total = 0;
  for (const Placed& p : placed) total += p.breps;
  EXPECT_EQ(file.Count("IFCFACETEDBREP"), total);

  const nlohmann::json dump = DumpThroughFile(output);
  ASSERT_TRUE(dump.is_object());
  EXPECT_EQ(dump.at("schema").get<std::string>(), GetParam().schema);
  std::map<std::string, nlohmann::json> shown;
  for (const auto& [key, product] : dump.at("products").items())
    if (product.at("name").is_string()) shown[product.at("name").get<std::string>()] = product;
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.name);
    // Fatal, because at() below would throw for a missing name.
    ASSERT_EQ(breps.count(p.name), 1u) << "no product";
    EXPECT_EQ(breps.at(p.name), p.breps);
    ASSERT_EQ(shown.count(p.name), 1u) << "web-ifc shows no geometry";
    // Taken from the turned box, whose sides differ from those of the unturned body.
    const double margin =
        0.02 * std::max({p.box.max.x - p.box.min.x, p.box.max.y - p.box.min.y, p.box.max.z - p.box.min.z});
    // Rows follow the min and max keys of the report and columns follow x, y, z, so c and k index
    // both sides alike.
    const double want[2][3] = {{p.box.min.x, p.box.min.y, p.box.min.z}, {p.box.max.x, p.box.max.y, p.box.max.z}};
    const char* corner[2] = {"min", "max"};
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(shown.at(p.name).at(corner[c]).at(k).get<double>(), want[c][k], margin) << corner[c] << " "
                                                                                            << "xyz"[k];
  }
}

// Runs the whole test once per target, covering both schemas. The row's name becomes part of the
// test name, so it must be made of letters, digits or underscores and be unique.
INSTANTIATE_TEST_SUITE_P(Targets, FacetedRotation,
                         testing::Values(TargetRow{"General", "General", "IFC2X3"},
                                         TargetRow{"Revit", "Revit", "IFC4"}),
                         [](const testing::TestParamInfo<TargetRow>& info) { return std::string(info.param.name); });

}  // namespace
