// The primitive XML reader: every getter read back from the fixture, the bad-input list, and
// robustness against truncated and corrupted files.
#include "platform/vxbase/varnoxbaseenv.h"
#include "platform/vxbase/vxmprimitiveelements.h"
#include "platform/vxbase/vxuprimitivedump.h"
#include "platform/vxbase/vxuprojectfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/scopedtempdir.h"

namespace vxbase {
namespace {

// Feeds XML to the primitive reader, from disk and from strings built here, and checks one of two
// outcomes: a filled set of models, or the reader's own exception with file, line and problem.
// Valid files are compared through a text description of each element and by walking models and
// groups. Bad input comes from tables whose snippets are mostly wrapped in a small valid document,
// which fixes the expected line numbers. The last tests go for limits and endurance: nesting
// depth, paths that are no regular files, cut files and changed bytes.
const std::string kFixture = std::string(VARNOX_FIXTURES) + "/primitive/all-kinds.xml";

// Opens in binary mode so that the bytes arrive unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Converts the UTF-8 path to the UTF-16 form the reader takes. The reader's return value is
// dropped, so callers look at the filled set or let the exception through.
void ReadFile(const std::string& path, VxmFiles& files) {
  VxuProjectFile::ReadPrimitiveXmlFile(VarnoxBaseEnv::ConvertStringUTF8IntoUCS2(path), files);
}

// Merges the two lists of each model, since steel members are kept apart from other elements. An
// id used twice would keep only its last element, and the smaller map would then fail the size
// check. The pointers stay owned by the set, so the map must not be used after it.
std::map<int32_t, const VxmPrimitiveElement*> ElementsById(const VxmFiles& files) {
  std::map<int32_t, const VxmPrimitiveElement*> byId;
  for (const VxmPrimitiveModel* model : files.GetPrimitiveModelArray()) {
    for (const VxmPrimitiveElement* e : model->GetPrimitiveElementArray()) byId[e->GetElementID()] = e;
    for (const VxmPrimitiveElement* e : model->GetPrimitiveElementSteelArray()) byId[e->GetElementID()] = e;
  }
  return byId;
}

// Each element is turned into one line of text and compared whole, so a wrong value in a getter
// shows up as a readable difference next to the id.
TEST(VxuProjectFile, FixtureReadsBackEveryGetter) {
  // Expected values of every getter of every element, by element id.
  const std::map<int32_t, std::string> expected = {
      {101,
       "id=101; name=H-200x100; color=1 0 0; refPoint=0 0 0; dirU=1 0 0; dirV=0 1 0; length=3000; loop1=-100 -50 -92 "
       "-50 -92 -2.75 92 -2.75 92 -50 100 -50 100 50 92 50 92 2.75 -92 2.75 -92 50 -100 50; b=100; h=200; t1=5.5; "
       "t2=8"},
      {102,
       "id=102; name=I-250x125; color=(none); refPoint=1000 0 0; dirU=1 0 0; dirV=0 1 0; length=2500; loop1=-125 -62.5 "
       "-112.5 -62.5 -112.5 -3.75 112.5 -3.75 112.5 -62.5 125 -62.5 125 62.5 112.5 62.5 112.5 3.75 -112.5 3.75 -112.5 "
       "62.5 -125 62.5; b=125; h=250; t1=7.5; t2=12.5"},
      {103,
       "id=103; name=T-150x150; color=(none); refPoint=0 0 3000; dirU=0 1 0; dirV=0 0 1; length=4000; loop1=-75 -75 "
       "-65 -75 -65 -3.5 75 -3.5 75 3.5 -65 3.5 -65 75 -75 75; b=150; h=150; t1=7; t2=10"},
      {104,
       "id=104; name=L-65x65x6; color=(none); refPoint=0 4000 3000; dirU=1 0 0; dirV=0 0 1; length=1500; loop1=-32.5 "
       "30 -32.5 -30 -25.5 -30 -25.5 24 32.5 24 32.5 30; a=65; b=60; t1=6; t2=7"},
      {109,
       "id=109; name=𠀋 custom; color=(none); refPoint=9 9 9; dirU=0 1 0; dirV=-1 0 0; length=100; loop1=0 0 10 0 0 "
       "10"},
      {105,
       "id=105; name=C-100x50; color=(none); refPoint=5 6 7; dirU=0 0 1; dirV=1 0 0; length=1200.5; loop1=-50 -25 "
       "-42.5 -25 -42.5 20 42.5 20 42.5 -25 50 -25 50 25 -50 25; b=50; h=100; t1=5; t2=7.5"},
      {106,
       "id=106; name=FB-50x6; color=(none); refPoint=1 2 3; dirU=1 0 0; dirV=0 1 0; length=800; loop1=-3 -25 3 -25 3 "
       "25 -3 25; w=50; t=6"},
      {107,
       "id=107; name=□-100x50x3.2; color=(none); refPoint=-1 -2 -3; dirU=1 0 0; dirV=0 0 -1; length=2000; loop1=-50 "
       "-25 50 -25 50 25 -50 25; loop2=-46.8 21.8 46.8 21.8 46.8 -21.8 -46.8 -21.8; a=100; b=50; t=3.2"},
      {108,
       "id=108; name=○-60.5; color=(none); refPoint=0 0 0; dirU=1 0 0; dirV=0 1 0; length=600; loop1=30.25 0 0 30.25 "
       "-30.25 0 0 -30.25"},
      {201,
       "id=201; name=P-1; color=(none); refPoint=0 0 1000; axis=2000 0 0; radius=57.15; connection1=202; "
       "connection2=-1; textureNumber=3"},
      {202,
       "id=202; name=F-1; color=0 1 0; refPoint=2000 0 1000; axis=20 0 0; radius=105; width=18; connection1=201; "
       "connection2=203"},
      {203,
       "id=203; name=E-1; color=(none); refPoint=2020 0 1000; axis1=150 0 0; axis2=0 150 0; radius=57.15; "
       "majorRadius=150; connection1=202; connection2=204"},
      {204,
       "id=204; name=T-1; color=(none); refPoint=2170 300 1000; axis1=0 150 0; axis3=150 0 0; axisRatio=1.5; "
       "radius1=57.15; radius3=30.5; connection1=203; connection2=205; connection3=206"},
      {205,
       "id=205; name=B-1; color=(none); refPoint=0 0 0; axis1=100 0 0; axis2=0 200 0; axis3=0 0 300; connectionArray=7 "
       "0 -1 12"},
      {206,
       "id=206; name=R-1; color=(none); refPoint=2320 300 1000; axis=0 -100 0; deviation=0 0 1; radius1=57.15; "
       "radius2=30.5; concentric=false; connection1=204; connection2=207"},
      {207,
       "id=207; name=V-1; color=(none); refPoint=3000 0 0; angle=true; axis1=0 0 -120; axis2=120 0 0; axisHandle=0 0 "
       "250; radius=30.5; radiusHandle=80; connection1=206; connection2=-1; ifcStandardName=JIS|10K|ゲート弁"},
      {301,
       "id=301; name=D-1; color=(none); refPoint=100 0 0; thickness=0.8; rectangular=true; axis=0 0 1000; vecW=10 0 0; "
       "vecH=0 20 0; connection1=-1; connection2=302"},
      {302,
       "id=302; name=DE-1; color=(none); refPoint=100 0 1000; thickness=0.8; rectangular=true; axis1=0 0 300; "
       "axis2=300 0 0; vecW=0 150 0; vecH=100 0 0; innerShape=1; outerShape=0; connection1=301; connection2=303"},
      {303,
       "id=303; name=DH-1; color=(none); refPoint=400 0 1300; thickness=0; rectangular=true; axis=500 0 0; "
       "vecDeviation=0 0 50; vecW1=0 150 0; vecH1=0 0 100; vecW2=0 100 0; vecH2=0 0 75; connection1=302; "
       "connection2=304"},
      {304,
       "id=304; name=DS-1; color=(none); refPoint=900 0 1350; thickness=1.2; rectangular=false; axis1=200 0 0; "
       "axis2=200 0 200; axis3=200 0 0; vecW=0 100 0; vecH=0 0 75; shape=1; connection1=303; connection2=305"},
      {305,
       "id=305; name=DC-1; color=0.1 0.2 0.3; refPoint=1500 0 1550; thickness=0.5; rectangular=true; axis1=100 0 0; "
       "axis2=0 200 0; axis3=0 0 150; connectionArray=304"},
      {402, "id=402; name=?; color=(none); refPoint=0 0 0"},
      {401,
       "id=401; name=Floor 床面; color=(none); refPoint=0 0 0; textureNumber=-2; polygon1=0 0 0 1000 0 0 1000 1000 0 0 "
       "1000 0; texCoords1=0 0 1 0 1 1 0.25 0.75; polygon2=0 0 10 10 0 10 0 10 10; texCoords2="},
  };
  VxmFiles files;
  ASSERT_TRUE(VxuProjectFile::ReadPrimitiveXmlFile(VarnoxBaseEnv::ConvertStringUTF8IntoUCS2(kFixture), files));
  const auto byId = ElementsById(files);
  // Catches elements that are not in the table, while the loop below catches those that are
  // missing or differ.
  ASSERT_EQ(byId.size(), expected.size());
  for (const auto& [id, text] : expected) {
    SCOPED_TRACE(id);
    // Checked before at(), so that a missing id ends the test with a clear failure and not with an
    // exception from the map.
    ASSERT_EQ(byId.count(id), 1u);
    EXPECT_EQ(VxuPrimitiveDump::DescribeElement(*byId.at(id)), text);
  }
  // Every kind occurs.
  std::vector<bool> kinds(23, false);
  // The kind code is used as an index, and at() throws for a code outside 0..22, so an
  // out-of-range kind cannot pass unnoticed.
  for (const auto& [id, e] : byId) kinds.at(e->GetElementType()) = true;
  // The table above holds 23 elements, so with all 23 flags set each kind occurs exactly once in
  // the fixture.
  EXPECT_EQ(kinds, std::vector<bool>(23, true));
  // Names are UTF-16, also beyond the basic plane.
  EXPECT_EQ(byId.at(109)->GetName(), u"\U0002000B custom");
  EXPECT_EQ(byId.at(207)->GetName(), u"V-1");
  // A T section without tSectionShift is moved back by its length.
  EXPECT_EQ(static_cast<const VxmPrimitiveElementSteelTSection&>(*byId.at(103)).GetTSectionShift(), 4000.0f);
}

// The element counts, the piping groups and the leaf order are checked on the same fixture,
// because the comparison by id says nothing about where an element sits.
TEST(VxuProjectFile, FixtureModelsAndGroupsKeepFileOrderAndNesting) {
  VxmFiles files;
  ReadFile(kFixture, files);
  struct ModelRow {
    int32_t kind, targetCAD;
    size_t elements, steel;
  };
  // The columns add up to 14 other elements and 9 steel members, 23 together, the same number the
  // table by id holds. Adding an element to the fixture means changing both.
  const std::vector<ModelRow> models = {{2, 1, 0, 4}, {2, 0, 0, 5}, {3, 3, 7, 0}, {0, 4, 5, 0}, {1, 0, 2, 0}};
  ASSERT_EQ(files.GetPrimitiveModelArray().size(), models.size());
  for (size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE(i);
    const VxmPrimitiveModel& m = *files.GetPrimitiveModelArray()[i];
    EXPECT_EQ(m.GetModelKind(), models[i].kind);
    EXPECT_EQ(m.GetDefaultTargetCAD(), models[i].targetCAD);
    EXPECT_EQ(m.GetPrimitiveElementArray().size(), models[i].elements);
    EXPECT_EQ(m.GetPrimitiveElementSteelArray().size(), models[i].steel);
  }
  // The piping model: group 1 (coloured) holds groups 2 and 3; elements keep file order.
  const VxmPrimitiveModel& piping = *files.GetPrimitiveModelArray()[2];
  // The size is asserted before index 0 is used, as it is for the child groups further down.
  ASSERT_EQ(piping.GetRootPrimitiveGroupArray().size(), 1u);
  const VxmPrimitiveGroup& g1 = *piping.GetRootPrimitiveGroupArray()[0];
  EXPECT_EQ(g1.GetGroupNumber(), 1);
  EXPECT_EQ(g1.GetName(), u"ＳＡ－０５ 給気");
  ASSERT_TRUE(g1.IsSetGroupColor());
  EXPECT_EQ(g1.GetGroupColor(), (VxmColor{0.2f, 0.4f, 0.6f}));
  ASSERT_EQ(g1.GetChildPrimitiveGroupArray().size(), 2u);
  const VxmPrimitiveGroup& g2 = *g1.GetChildPrimitiveGroupArray()[0];
  EXPECT_EQ(g2.GetName(), u"給水 系統Ａ");
  // The parent group is coloured but this one is not: a child group reports only a colour of its
  // own.
  EXPECT_FALSE(g2.IsSetGroupColor());
  EXPECT_EQ(g2.GetParentPrimitiveGroup(), &g1);
  // A nested group knows its model directly, without a climb through its parents.
  EXPECT_EQ(g2.GetParentPrimitiveModel(), &piping);
  std::vector<int32_t> ids;
  for (const VxmPrimitiveElement* e : piping.GetPrimitiveElementArray()) ids.push_back(e->GetElementID());
  EXPECT_EQ(ids, (std::vector<int32_t>{201, 202, 203, 204, 205, 206, 207}));
  // Index 4 is element 205. It must point to the second child group, so being in the model's flat
  // list does not cost an element its link to the group that holds it.
  EXPECT_EQ(piping.GetPrimitiveElementArray()[4]->GetParentPrimitiveGroup(), g1.GetChildPrimitiveGroupArray()[1]);

  std::vector<int32_t> leaves;
  // With false, a group without elements would be listed too, so the numbers depend on the nesting
  // and not on what the groups hold.
  VxmPrimitiveModel::LeafPrimitiveGroupEnumerator enumerator(files.GetPrimitiveModelArray()[0], false);
  VxmPrimitiveGroup* group = nullptr;
  while (enumerator.GetNext(group)) leaves.push_back(group->GetGroupNumber());
  EXPECT_EQ(leaves, (std::vector<int32_t>{11, 12}));
}

// Ties the example file to fixed counts, so an edit to the example has to be matched here.
TEST(VxuProjectFile, SamplePlantHoldsItsRunsFrameAndPlanes) {
  VxmFiles files;
  ReadFile(std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant.xml", files);
  // Per model: its kind and how many elements of each kind it holds.
  const std::vector<std::pair<int32_t, std::map<int32_t, int>>> expected = {
      {3,
       {{PRIMITIVE_CYLINDER, 5},
        {PRIMITIVE_FLANGE, 2},
        {PRIMITIVE_ELBOW, 2},
        {PRIMITIVE_TEE, 1},
        {PRIMITIVE_REDUCER, 1},
        {PRIMITIVE_VALVE, 1}}},
      {0,
       {{PRIMITIVE_DUCT_STRAIGHT, 3},
        {PRIMITIVE_DUCT_ELBOW, 1},
        {PRIMITIVE_DUCT_HOPPER, 1},
        {PRIMITIVE_DUCT_SCURVE, 1}}},
      {2, {{PRIMITIVE_STEEL_H_SECTION, 8}, {PRIMITIVE_STEEL_ANGLE, 2}, {PRIMITIVE_STEEL_CHANNEL, 2}}},
      {1, {{PRIMITIVE_PLANE, 2}}},
  };
  ASSERT_EQ(files.GetPrimitiveModelArray().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const VxmPrimitiveModel& model = *files.GetPrimitiveModelArray()[i];
    EXPECT_EQ(model.GetModelKind(), expected[i].first);
    // A new key starts at zero, so ++ is enough to count a kind seen for the first time. Both
    // lists go into the same map.
    std::map<int32_t, int> counts;
    for (const VxmPrimitiveElement* e : model.GetPrimitiveElementArray()) ++counts[e->GetElementType()];
    for (const VxmPrimitiveElement* e : model.GetPrimitiveElementSteelArray()) ++counts[e->GetElementType()];
    // Comparing the whole maps also catches kinds that should not be there: a single tee in the
    // duct model adds a key and fails, even with all the expected counts right.
    EXPECT_EQ(counts, expected[i].second);
  }
}

// Reading adds to the set and does not replace what it holds.
TEST(VxuProjectFile, AppendsToASetThatHoldsModels) {
  VxmFiles files;
  // None of the fixture's models has kind 7, so this model can be told from the ones read. It must
  // stay first, followed by the five from the file.
  files.AddPrimitiveModel(7, 0);
  ReadFile(kFixture, files);
  ASSERT_EQ(files.GetPrimitiveModelArray().size(), 6u);
  EXPECT_EQ(files.GetPrimitiveModelArray()[0]->GetModelKind(), 7);
}

// A file whose single group (line 4) holds the given elements (from line 5 on).
std::string InGroup(const std::string& elements) {
  return "<?xml version=\"1.0\"?>\n<primitiveFile formatVersion=\"1\">\n<model kind=\"3\">\n<group number=\"1\">\n" +
         elements + "\n</group>\n</model>\n</primitiveFile>\n";
}

// Leaves out id and radius so that rows can omit or spoil them, and ends with a blank so that
// another attribute can follow directly.
const std::string kCylinder = "refPoint=\"0 0 0\" axis=\"1 0 0\" ";
// Has what a flat bar needs except its id and its loop. Unlike the cylinder text it ends without a
// blank, because rows close the tag right after it.
const std::string kSteel = "refPoint=\"0 0 0\" dirU=\"1 0 0\" dirV=\"0 1 0\" length=\"10\" w=\"5\" t=\"1\"";

// The ASCII text in UTF-16, little or big endian, with a byte-order mark when asked.
std::string AsUtf16(const std::string& text, bool bigEndian, bool mark) {
  // The mark is U+FEFF in the chosen byte order: FE FF for big endian, FF FE for little endian.
  std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  // An ASCII character becomes two bytes, one of them zero: 'A' is 00 41 in big endian and 41 00
  // in little endian. The strings are built from character lists, because a literal would end at
  // its zero byte.
  for (char c : text) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

// One input the reader must refuse. The problem is matched as a part of the message, so a row can
// name just the words that tell its error from others.
struct BadInput {
  const char* name;
  std::string text;
  // Counted from 1, as in the message.
  int64_t line;
  const char* problem;  // part of the message
};

// `count` attributes a1="0" a2="0" ..., each after a blank.
std::string UnknownAttributes(int count) {
  // The blank comes first, so the text can be appended right behind the closing quote of the
  // attribute before it. A count of 2 gives two attributes, a1 and a2.
  std::string text;
  for (int i = 1; i <= count; ++i) text += " a" + std::to_string(i) + "=\"0\"";
  return text;
}

const std::vector<BadInput>& BadInputs() {
  // Some rows hold two errors and so fix which one is reported. With 33 attributes the limit comes
  // before the unknown names, and an unknown name given twice is reported as a duplicate. Others
  // sit right at a limit: the id 2147483648 is one more than a 32-bit integer holds, and 1e39 is a
  // valid double but above the largest float, about 3.4e38, so it gets a message of its own.
  static const std::vector<BadInput> rows = {
      {"empty file", "", 1, "malformed XML"},
      {"UTF-16LE with its mark", AsUtf16(InGroup(""), false, true), 1,
       "malformed XML: the file is UTF-16 encoded; the format is UTF-8"},
      {"UTF-16BE with its mark", AsUtf16(InGroup(""), true, true), 1, "the file is UTF-16 encoded"},
      {"UTF-16LE without a mark", AsUtf16(InGroup(""), false, false), 1, "the file is UTF-16 encoded"},
      {"UTF-16BE without a mark", AsUtf16(InGroup(""), true, false), 1, "the file is UTF-16 encoded"},
      {"malformed XML", InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"5\">"), 6, "malformed XML"},
      {"unclosed attribute", InGroup("<cylinder id=\"1 radius=5/>"), 5, "malformed XML"},
      {"unknown kind", InGroup("<pipe id=\"1\"/>"), 5, "unknown element kind <pipe>"},
      {"missing required value", InGroup("<cylinder id=\"1\" " + kCylinder + "/>"), 5,
       "missing required attribute 'radius'"},
      {"missing id", InGroup("<cylinder " + kCylinder + "radius=\"5\"/>"), 5, "missing required attribute 'id'"},
      {"non-numeric value", InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"5mm\"/>"), 5,
       "'radius' is not a number"},
      {"not a number", InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"nan\"/>"), 5, "'radius' is not a number"},
      {"infinite", InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"inf\"/>"), 5, "'radius' is not a number"},
      {"beyond float range", InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"1e39\"/>"), 5,
       "single-precision range"},
      {"sign after a plus", InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"+-5\"/>"), 5,
       "'radius' is not a number"},
      {"two numbers for one", InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"5 6\"/>"), 5,
       "'radius' is not a number"},
      {"fractional id", InGroup("<cylinder id=\"1.5\" " + kCylinder + "radius=\"5\"/>"), 5,
       "'id' is not a 32-bit integer"},
      {"id beyond 32 bits", InGroup("<cylinder id=\"2147483648\" " + kCylinder + "radius=\"5\"/>"), 5,
       "'id' is not a 32-bit integer"},
      {"two coordinates", InGroup("<cylinder id=\"1\" refPoint=\"0 0 0\" axis=\"1 0\" radius=\"5\"/>"), 5,
       "'axis' needs 3 coordinates, has 2"},
      {"four coordinates", InGroup("<cylinder id=\"1\" refPoint=\"0 0 0\" axis=\"1 0 0 0\" radius=\"5\"/>"), 5,
       "'axis' needs 3 coordinates, has 4"},
      {"non-numeric coordinate", InGroup("<cylinder id=\"1\" refPoint=\"0 x 0\" axis=\"1 0 0\" radius=\"5\"/>"), 5,
       "'refPoint' holds a non-numeric value \"x\""},
      // A cylinder's four attributes and 28 more: 32, the most an element may have.
      {"32 attributes", InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"5\"" + UnknownAttributes(28) + "/>"), 5,
       "unknown attribute 'a1'"},
      {"33 attributes", InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"5\"" + UnknownAttributes(29) + "/>"), 5,
       "more than 32 attributes"},
      {"misspelt attribute", InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"5\" conection1=\"2\"/>"), 5,
       "unknown attribute 'conection1'"},
      {"attribute given twice", InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"5\" radius=\"6\"/>"), 5,
       "given twice"},
      {"long name given twice",
       InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"5\" conection1=\"2\" conection1=\"3\"/>"), 5,
       "attribute 'conection1' given twice"},
      {"two long names alike but for their tails",
       InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"5\" conection1=\"2\" conection2=\"3\"/>"), 5,
       "unknown attribute 'conection1'"},
      {"a known name with more after it", InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"5\" refPointX=\"1\"/>"),
       5, "unknown attribute 'refPointX'"},
      {"bad boolean",
       InGroup("<reducer id=\"1\" refPoint=\"0 0 0\" axis=\"1 0 0\" deviation=\"0 0 1\" radius1=\"2\" radius2=\"1\" "
               "concentric=\"yes\"/>"),
       5, "'concentric' is not true, false, 1 or 0"},
      {"colour beyond 0..1", InGroup("<cylinder id=\"1\" color=\"1 2 0\" " + kCylinder + "radius=\"5\"/>"), 5,
       "'color' components must lie in 0..1"},
      {"name not UTF-8", InGroup("<cylinder id=\"1\" name=\"\xff\" " + kCylinder + "radius=\"5\"/>"), 5,
       "'name' is not valid UTF-8"},
      {"loop of two points", InGroup("<steelFlat id=\"1\" " + kSteel + "><loop uv=\"0 0 1 1\"/></steelFlat>"), 5,
       "a loop needs at least 3 points, has 2"},
      {"loop of an odd count", InGroup("<steelFlat id=\"1\" " + kSteel + "><loop uv=\"0 0 1 1 2\"/></steelFlat>"), 5,
       "'uv' needs a multiple of 2 numbers"},
      {"steel without loop", InGroup("<steelFlat id=\"1\" " + kSteel + "/>"), 5, "needs at least one <loop>"},
      {"polygon of two points", InGroup("<plane id=\"1\"><polygon points=\"0 0 0 1 1 1\"/></plane>"), 5,
       "a polygon needs at least 3 points"},
      {"texture pairs not one per point",
       InGroup("<plane id=\"1\"><polygon points=\"0 0 0 1 0 0 1 1 0\" texCoords=\"0 0 1 1\"/></plane>"), 5,
       "one (u, v) pair per point"},
      {"child of a cylinder",
       InGroup("<cylinder id=\"1\" " + kCylinder + "radius=\"5\">\n<loop uv=\"0 0 1 0 0 1\"/></cylinder>"), 6,
       "unexpected <loop> in <cylinder>"},
      {"element outside a group",
       "<primitiveFile formatVersion=\"1\"><model kind=\"3\">\n<cylinder id=\"1\"/></model></primitiveFile>", 2,
       "unexpected <cylinder> in <model>"},
      {"text in a group", InGroup("stray words"), 5, "unexpected text in <group>"},
      {"wrong root", "<primitives formatVersion=\"1\"/>", 1, "not <primitiveFile>"},
      {"two roots", "<primitiveFile formatVersion=\"1\"/>\n<primitiveFile formatVersion=\"1\"/>", 2,
       "more than one root element"},
      {"future format version", "<primitiveFile formatVersion=\"2\"/>", 1, "unsupported format version 2"},
      {"format version 0", "<primitiveFile formatVersion=\"0\"/>", 1, "unsupported format version 0"},
      {"no format version", "<primitiveFile/>", 1, "missing required attribute 'formatVersion'"},
      {"model without kind", "<primitiveFile formatVersion=\"1\"><model/></primitiveFile>", 1,
       "missing required attribute 'kind'"},
      {"group without number", "<primitiveFile formatVersion=\"1\"><model kind=\"2\"><group/></model></primitiveFile>",
       1, "missing required attribute 'number'"},
  };
  return rows;
}

// Reading the text throws the reader's error naming the file, the line and the problem, and
// leaves the set empty.
void ExpectReadError(const std::string& text, int64_t line, const char* problem) {
  // Starts with an empty set, so that anything found in it afterwards must come from the failed
  // read.
  VxmFiles files;
  try {
    VxuProjectFile::ReadPrimitiveXmlText(text, "bad.xml", files);
    // Records the failure without leaving the function, so the set is still checked below. An
    // exception of another type is not caught here and fails the test.
    ADD_FAILURE() << "no exception";
  } catch (const VxuProjectFileError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(problem), std::string::npos) << message;
    EXPECT_EQ(error.GetLine(), line) << message;
    // An error with a line starts like "bad.xml:5: ", one without a line like "bad.xml: ".
    const std::string prefix = line > 0 ? "bad.xml:" + std::to_string(line) + ": " : "bad.xml: ";
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_EQ(error.GetFile(), "bad.xml");
  }
  // Errors such as the unclosed cylinder appear only after a model and a group have been opened,
  // so an empty set means that nothing half-read is handed over.
  EXPECT_TRUE(files.IsEmpty());
}

TEST(VxuProjectFile, BadInputThrowsNamingFileLineAndProblemAndLeavesTheSetEmpty) {
  for (const BadInput& row : BadInputs()) {
    SCOPED_TRACE(row.name);
    ExpectReadError(row.text, row.line, row.problem);
  }
}

// A cylinder (line 5) named "a", the given text and "b".
std::string NamedCylinder(const std::string& inName) {
  // The letters on both sides show that the text between them is neither trimmed nor swallows its
  // neighbours. The text goes into a quoted attribute value, so a raw double quote in it would end
  // the value early.
  return InGroup("<cylinder id=\"1\" name=\"a" + inName + "b\" " + kCylinder + "radius=\"5\"/>");
}

// Characters that XML does not allow, at each edge of the ranges it does, written as a character
// reference and as they are: the reader refuses the file (line 5) before a name carries them into
// an FBX or IFC file, whose readers refuse or drop them.
TEST(VxuProjectFile, CharactersThatXmlForbidsAreRefusedAndTheirNeighboursRead) {
  struct Forbidden {
    const char* name;
    // A std::string and not a plain pointer, because the row for raw U+0000 needs a zero byte
    // inside the text.
    std::string inName;
    const char* problem;
  };
  // The numbers beyond 32 bits are chosen to wrap: 4294967361 is 2^32 + 65, which a 32-bit sum
  // would turn into 65, the letter 'A'. Raw surrogates and raw U+110000 have no valid UTF-8 form,
  // so they get the UTF-8 message, while a reference to them gets the one for references. Most
  // problems end in a comma after the code, so that a longer number cannot match.
  const Forbidden forbidden[] = {
      {"reference to U+0000", "&#x0;", "a character reference to U+0000, which XML does not allow"},
      {"reference to U+0000, decimal", "&#0;", "reference to U+0000,"},
      {"reference to U+0008", "&#x8;", "reference to U+0008,"},
      {"reference to U+000B", "&#xB;", "reference to U+000B,"},
      {"reference to U+000C", "&#xc;", "reference to U+000C,"},
      {"reference to U+000E", "&#xE;", "reference to U+000E,"},
      {"reference to U+001F", "&#x1F;", "reference to U+001F,"},
      {"reference to U+001F, decimal", "&#31;", "reference to U+001F,"},
      {"reference to U+D800", "&#xD800;", "reference to U+D800,"},
      {"reference to U+DFFF", "&#xDFFF;", "reference to U+DFFF,"},
      {"reference to U+FFFE", "&#xFFFE;", "reference to U+FFFE,"},
      {"reference to U+FFFF", "&#65535;", "reference to U+FFFF,"},
      {"reference to U+110000", "&#x110000;", "reference to U+110000 or above"},
      {"reference beyond 32 bits that wraps to 'A'", "&#x100000041;", "reference to U+110000 or above"},
      {"reference beyond 32 bits, decimal", "&#4294967361;", "reference to U+110000 or above"},
      {"reference without digits", "&#x;", "a character reference without digits or ';'"},
      {"reference without its ';'", "&#x41 ", "a character reference without digits or ';'"},
      {"reference with a non-digit", "&#1a;", "a character reference without digits or ';'"},
      {"reference with an upper-case X", "&#X41;", "a character reference without digits or ';'"},
      {"raw U+0000", std::string(1, '\0'), "control character U+0000 is not allowed in XML"},
      {"raw U+0001", "\x01", "control character U+0001 is not"},
      {"raw U+0008", "\x08", "control character U+0008 is not"},
      {"raw U+000B", "\x0B", "control character U+000B is not"},
      {"raw U+000C", "\x0C", "control character U+000C is not"},
      {"raw U+000E", "\x0E", "control character U+000E is not"},
      {"raw U+001F", "\x1F", "control character U+001F is not"},
      {"raw U+FFFE", "\xEF\xBF\xBE", "character U+FFFE is not allowed in XML"},
      {"raw U+FFFF", "\xEF\xBF\xBF", "character U+FFFF is not allowed in XML"},
      {"raw U+D800, no UTF-8", "\xED\xA0\x80", "'name' is not valid UTF-8"},
      {"raw U+DFFF, no UTF-8", "\xED\xBF\xBF", "'name' is not valid UTF-8"},
      {"raw U+110000, no UTF-8", "\xF4\x90\x80\x80", "'name' is not valid UTF-8"},
      {"reference to an entity that is not XML's", "&lol;",
       "a reference to the entity &lol;, which the format does not define (entities of a document type "
       "declaration are not expanded)"},
      {"entity named with every kind of name character", "&x.y-z:1_\xC3\xA9;",
       "reference to the entity &x.y-z:1_\xC3\xA9;,"},
      {"one of XML's entities in capitals", "&AMP;", "reference to the entity &AMP;,"},
  };
  for (const Forbidden& row : forbidden) {
    SCOPED_TRACE(row.name);
    ExpectReadError(NamedCylinder(row.inName), 5, row.problem);
  }

  struct Allowed {
    const char* name;
    std::string inName;
    std::u16string read;  // between "a" and "b"
  };
  // These are the nearest characters on the permitted side of each edge. A raw tab in an attribute
  // value is read as a blank, while a reference to it stays a tab. Leading zeros do not matter,
  // since the value of a reference counts and not its length. U+10000 and U+10FFFF each take two
  // UTF-16 units in the name.
  const Allowed allowed[] = {
      {"reference to U+0009", "&#x9;", u"\t"},
      {"reference to U+000A", "&#xA;", u"\n"},
      {"reference to U+000D", "&#13;", u"\r"},
      {"reference to U+0020", "&#x20;", u" "},
      {"reference to U+D7FF", "&#xD7FF;", u"\uD7FF"},
      {"reference to U+E000", "&#xE000;", u"\uE000"},
      {"reference to U+FFFD", "&#xFFFD;", u"\uFFFD"},
      {"reference to U+10000", "&#x10000;", u"\U00010000"},
      {"reference to U+10FFFF", "&#x10FFFF;", u"\U0010FFFF"},
      {"reference with leading zeros", "&#x000000000041;", u"A"},
      {"reference among others", "&amp;&#x26;&#38;", u"&&&"},
      {"the five entities of XML", "&lt;&gt;&amp;&apos;&quot;", u"<>&'\""},
      {"raw U+0009, a blank in a value", "\t", u" "},
      {"raw U+0020", " ", u" "},
      {"raw U+D7FF", "\xED\x9F\xBF", u"\uD7FF"},
      {"raw U+E000", "\xEE\x80\x80", u"\uE000"},
      {"raw U+FFFD", "\xEF\xBF\xBD", u"\uFFFD"},
      {"raw U+10000", "\xF0\x90\x80\x80", u"\U00010000"},
      {"raw U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const Allowed& row : allowed) {
    SCOPED_TRACE(row.name);
    VxmFiles files;
    // Nothing is caught here: an exception for one of these characters fails the test.
    VxuProjectFile::ReadPrimitiveXmlText(NamedCylinder(row.inName), "chars.xml", files);
    ASSERT_EQ(files.GetPrimitiveModelArray().size(), 1u);
    const auto& elements = files.GetPrimitiveModelArray()[0]->GetPrimitiveElementArray();
    ASSERT_EQ(elements.size(), 1u);
    // The whole name is compared, so a character that is lost, doubled or replaced fails even if
    // the file was read.
    EXPECT_EQ(elements[0]->GetName(), u"a" + row.read + u"b");
  }
}

// "&#" in a comment or a processing instruction is text, not a reference; the characters of a
// comment are checked all the same.
TEST(VxuProjectFile, CharacterReferencesCountOnlyOutsideCommentsAndInstructions) {
  struct Row {
    const char* name;
    std::string comment;  // before the root element
    // True when the whole document must be read, false when the reader must refuse it.
    bool reads;
  };
  // Rows with a reference after a comment or instruction check that the skipping stops at its end.
  // In the nested declaration, lol3 would grow to 10 * 10 copies of lol. The document never uses
  // it, so the refusal has to come from the references inside the declaration itself.
  const Row rows[] = {
      {"reference in a comment", "<!-- &#x0; &#; -->", true},
      {"reference in an instruction", "<?note &#xFFFF;?>", true},
      {"reference after a comment", "<!-- -->&#x0;", false},
      {"reference after an instruction", "<?note?> &#x1;", false},
      {"raw control character in a comment", "<!-- \x01 -->", false},
      {"unclosed comment", "<!-- &#x0;", false},
      {"entity reference in a comment", "<!-- &lol; -->", true},
      {"entity reference in an instruction", "<?note &lol;?>", true},
      {"document type declaration without entities", "<!DOCTYPE primitiveFile>", true},
      // "billion laughs": each entity ten of the one before; the first reference refuses the file
      {"document type declaration with nested entities",
       "<!DOCTYPE primitiveFile [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;"
       "&lol;\"><!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = NamedCylinder("");
    // Goes in between the XML declaration and the root element, because the declaration has to
    // stay at the very start of the text.
    text.insert(text.find("<primitiveFile"), row.comment);
    VxmFiles files;
    try {
      VxuProjectFile::ReadPrimitiveXmlText(text, "chars.xml", files);
      // Reached only when nothing was thrown, and the check in the handler only when something
      // was, so each row is tested whichever way it goes.
      EXPECT_TRUE(row.reads);
    } catch (const VxuProjectFileError& error) {
      EXPECT_FALSE(row.reads) << error.what();
    }
  }
}

// A reader that called itself for each level could run out of stack at this depth, which ends the
// process and cannot be caught. The refusal must come before that.
TEST(VxuProjectFile, DeeplyNestedGroupsAreRefusedNotRecursedInto) {
  std::string text = "<primitiveFile formatVersion=\"1\"><model kind=\"3\">";
  for (int i = 0; i < 100000; ++i) text += "<group number=\"1\">";
  // The tags are balanced, so the depth is the only thing wrong with the text.
  for (int i = 0; i < 100000; ++i) text += "</group>";
  text += "</model></primitiveFile>";
  VxmFiles files;
  try {
    VxuProjectFile::ReadPrimitiveXmlText(text, "deep.xml", files);
    ADD_FAILURE() << "no exception";
  } catch (const VxuProjectFileError& error) {
    // Looks only for the wording. The limit and the full message are fixed by the next test.
    EXPECT_NE(std::string(error.what()).find("nested deeper than"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(files.IsEmpty());
}

// The group under a model is at depth 1; 256 levels are read, one more is refused.
TEST(VxuProjectFile, GroupsNestAtMost256Deep) {
  // The last depth that is read and the first that is refused, so moving the limit by one in
  // either direction fails.
  for (const int depth : {256, 257}) {
    SCOPED_TRACE(depth);
    std::string text = "<primitiveFile formatVersion=\"1\"><model kind=\"3\">";
    for (int i = 0; i < depth; ++i) text += "<group number=\"1\">";
    for (int i = 0; i < depth; ++i) text += "</group>";
    text += "</model></primitiveFile>";
    VxmFiles files;
    // Also stands for success, so one comparison covers both depths.
    std::string error = "no exception";
    try {
      VxuProjectFile::ReadPrimitiveXmlText(text, "deep.xml", files);
    } catch (const VxuProjectFileError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, depth == 256 ? "no exception" : "deep.xml:1: groups nested deeper than 256");
  }
}

// The reader's error for the path, or "no exception". A read still blocked after some seconds
// fails the test; opening the path for writing then releases it.
std::string ReadErrorWithoutBlocking(const std::string& path, VxmFiles& files) {
  // The async policy forces a thread of its own. A deferred call would run only inside get(), on
  // this thread, and the time limit could not work. The lambda holds the path and the set by
  // reference, so this function must not return before it has finished.
  auto reading = std::async(std::launch::async, [&] {
    try {
      ReadFile(path, files);
      return std::string("no exception");
    } catch (const VxuProjectFileError& error) {
      return std::string(error.what());
    }
  });
  if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    ADD_FAILURE() << "the read blocked";
    // Opening a pipe for reading waits for a writer, so this open lets the blocked one go on, and
    // closing it again gives the reader an end of file. Without it get() would wait for ever.
    const int writer = ::open(path.c_str(), O_WRONLY);
    if (writer >= 0) ::close(writer);
  }
  // Waits for the thread to end. An exception other than the reader's own was stored in the future
  // and is thrown again here.
  return reading.get();
}

TEST(VxuProjectFile, UnreadableFilesThrowNamingTheFile_FifoGuard) {
  const varnox::testing::ScopedTempDir dir;
  // Named like an ordinary XML file, so only the type of the file can give the pipe away.
  const std::string fifo = dir.File("plane.xml");
  // Asserted because without the pipe its row would just be another missing file and would not
  // test blocking.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = std::string(VARNOX_FIXTURES) + "/primitive/no-such-file.xml";
  struct Row {
    const char* name;
    std::string path;
    const char* problem;
  };
  for (const Row& row : {Row{"missing", missing, "cannot open the file"},
                         Row{"directory", std::string(VARNOX_FIXTURES) + "/primitive", "not a regular file"},
                         Row{"named pipe without a writer", fifo, "not a regular file"}}) {
    SCOPED_TRACE(row.name);
    VxmFiles files;
    const std::string error = ReadErrorWithoutBlocking(row.path, files);
    // The path is followed directly by the problem, with no line number, since the file is refused
    // before any of its text is parsed.
    EXPECT_EQ(error.rfind(row.path + ": " + row.problem, 0), 0u) << error;
    EXPECT_TRUE(files.IsEmpty());
  }
}

// Reading must either succeed or throw the reader's own error, never crash or throw anything else.
void ExpectReadOrReadError(const std::string& text) {
  // Used for input whose outcome is not known in advance: a changed byte may still leave a valid
  // file. A successful read is therefore accepted as it is, and only a failed one is checked for
  // an empty set.
  VxmFiles files;
  try {
    VxuProjectFile::ReadPrimitiveXmlText(text, "mutated.xml", files);
  } catch (const VxuProjectFileError&) {
    EXPECT_TRUE(files.IsEmpty());
  }
}

TEST(VxuProjectFile, TruncatedFixtureNeverCrashes) {
  const std::string text = ReadText(kFixture);
  // Without this, an unreadable fixture would give an empty text and the loop below would test
  // nothing.
  ASSERT_GT(text.size(), 1000u);
  size_t failures = 0;
  // Tries every third length from 0 on, so cuts fall inside tags, attribute values and multi-byte
  // characters alike.
  for (size_t length = 0; length < text.size(); length += 3) {
    VxmFiles files;
    try {
      VxuProjectFile::ReadPrimitiveXmlText(text.substr(0, length), "cut.xml", files);
    } catch (const VxuProjectFileError&) {
      ++failures;
      EXPECT_TRUE(files.IsEmpty());
    }
  }
  // Every cut before the root's end tag is an error.
  EXPECT_GE(failures, text.rfind("</primitiveFile>") / 3);
}

TEST(VxuProjectFile, FlippedBytesNeverCrash) {
  const std::string text = ReadText(kFixture);
  std::mt19937 random(20261215);  // fixed seed: a failure reproduces
  // Both bounds are inclusive, hence the size less one. How a distribution maps the generator's
  // numbers is left to the standard library, so the same seed repeats the same changes only with
  // the same library.
  std::uniform_int_distribution<size_t> position(0, text.size() - 1);
  // Drawn as int because the standard does not allow character types for this distribution; the
  // value is narrowed where it is stored.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 3000; ++round) {
    // Starts from the intact text in each round, so changes do not pile up and a failing round
    // depends only on its own few bytes.
    std::string mutated = text;
    // Rounds write 1, 2, 3, 4, then again 1 byte. Positions may repeat and a new byte may equal
    // the old one, so fewer bytes may really change.
    for (int flips = 1 + round % 4; flips > 0; --flips) mutated[position(random)] = static_cast<char>(byte(random));
    ExpectReadOrReadError(mutated);
  }
}

}  // namespace
}  // namespace vxbase
