// Golden property-set tables: every element kind of a small plant under each target CAD,
// ConvertVXPset and ConvertBEBridge setting gives exactly these sets, names and value texts,
// in the order they are written (sets by name, properties by name, byte order).

#include "bimexport/cvifcproperty.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "bimexport/bebridge/cvifcbebridge.h"
#include "bimexport/cvifcbuilderparameters.h"
#include "bimexport/cvifcoutputconfig.h"
#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxmprimitiveelements.h"

using namespace vxbase;

namespace {

// ---- The plant --------------------------------------------------------------------------

// One element of every kind (pipes, ducts and steel), a few variants, and a piping group
// named with the duct word whose pipes go out as ducts when ExportPipeAsDuct is on.
class Plant {
public:
  // Builds four models, each with one root group whose elements hang directly under it. The
  // numbers, names and dimensions given here reappear in the expected texts of the golden tables,
  // so a change to an element means changing its rows as well.
  Plant() {
    VxmPrimitiveGroup& pipes = m_files.AddPrimitiveModel(0, 0).AddRootPrimitiveGroup(1, u"Line 1");
    pipes.AddChildPrimitiveElement<VxmPrimitiveElementUnknown>(100, u"U-100");
    pipes.AddChildPrimitiveElement<VxmPrimitiveElementPlane>(101, u"PL-101");
    AddCylinder(pipes, 2, u"P-2");
    AddFlange(pipes, 3, u"F-3");
    AddElbow(pipes, 4, u"E-4", {75, 0, 0}, 75.0f);
    // Axis2 is 75 long like Axis1, with 37.5 of it along Axis1. The cosine is 37.5 / 75 = 0.5, an
    // angle of 60 degrees, which the Revit row prints. E-4 above has perpendicular axes and gives
    // 90.
    AddElbow(pipes, 40, u"E-40 sixty degrees", {64.9519052838329, 0, 37.5}, 75.0f);
    // A major radius of 37.5 over a pipe radius of 25 is exactly 1.5, the largest ratio still
    // counted as tight. The other two elbows have 75 / 25 = 3.
    AddElbow(pipes, 41, u"E-41 tight bend", {75, 0, 0}, 37.5f);
    AddTee(pipes, 5, u"T-5", {0, 80, 0});
    // The branch is 80 long, as in T-5, with 40 of it along Axis1, so the cosine is 40 / 80 = 0.5
    // and the branch leaves at 60 degrees instead of 90.
    AddTee(pipes, 42, u"T-42 sixty degrees", {40, 69.2820323027551, 0});
    auto& box = pipes.AddChildPrimitiveElement<VxmPrimitiveElementBox>(6, u"B-6");
    box.SetRefPoint({-500, 0, 0});
    box.SetAxis1({1000, 0, 0});
    box.SetAxis2({0, 500, 0});
    box.SetAxis3({0, 0, 250});
    // Zero and -1 are kept among the connections on purpose: the product table writes one numbered
    // line for each entry, including Connection2 = 0 and Connection3 = -1.
    box.SetConnectionArray({7, 0, -1, 12});
    // Gets neither a reference point nor connections. Its table then shows 0,0,0 for the point and
    // has no Connection line at all.
    auto& emptyBox = pipes.AddChildPrimitiveElement<VxmPrimitiveElementBox>(43, u"B-43");
    emptyBox.SetAxis1({10, 0, 0});
    emptyBox.SetAxis2({0, 10, 0});
    emptyBox.SetAxis3({0, 0, 10});
    AddReducer(pipes, 7, u"R-7", true);
    AddReducer(pipes, 44, u"R-44 eccentric", false);
    // The last argument is non-ASCII, so the row for V-8 also checks conversion to UTF-8: the two
    // characters become six bytes in the expected text. V-45 below skips this call and gets no
    // material code lines.
    AddValve(pipes, 8, u"V-8").SetValveIfcStandardName(u"JIS", u"10K", u"\u92f3\u9244");
    AddValve(pipes, 45, u"V-45");
    AddValve(pipes, 46, u"V-46").SetValveIfcStandardName(u"", u"", u"");

    // None of these element names contains the duct word, so the group name alone decides whether
    // they go out as ducts. The concentric and eccentric reducers are both here because the
    // BE-Bridge gate treats them differently once they count as ducts.
    VxmPrimitiveGroup& ductWordPipes = m_files.AddPrimitiveModel(0, 0).AddRootPrimitiveGroup(3, u"Duct return");
    AddCylinder(ductWordPipes, 30, u"P-30");
    AddFlange(ductWordPipes, 31, u"F-31");
    AddTee(ductWordPipes, 32, u"T-32", {0, 80, 0});
    AddReducer(ductWordPipes, 33, u"R-33", true);
    AddReducer(ductWordPipes, 34, u"R-34 eccentric", false);

    VxmPrimitiveGroup& ducts = m_files.AddPrimitiveModel(3, 0).AddRootPrimitiveGroup(2, u"Supply air");
    AddDucts(ducts);

    VxmPrimitiveGroup& steel = m_files.AddPrimitiveModel(2, 0).AddRootPrimitiveGroup(9, u"Frame");
    AddSteel(steel);
  }

  // Finds the first element with exactly this name, so names in the plant must be unique. It looks
  // at the direct children of root groups and does not descend into nested groups, which suffices
  // for the way the plant is built.
  const VxmPrimitiveElement& Get(const std::u16string& name) const {
    for (const VxmPrimitiveModel* model : m_files.GetPrimitiveModelArray())
      for (const VxmPrimitiveGroup* group : model->GetRootPrimitiveGroupArray())
        for (const VxmPrimitiveElement* element : group->GetChildPrimitiveElementArray())
          if (element->GetName() == name) return *element;
    // Throwing stops a misspelt name from passing unnoticed. A null element yields an empty table,
    // which would match the rows that expect no set.
    throw std::invalid_argument("no element of that name in the plant");
  }

  // Every element of the plant, in order.
  std::vector<const VxmPrimitiveElement*> All() const {
    std::vector<const VxmPrimitiveElement*> all;
    for (const VxmPrimitiveModel* model : m_files.GetPrimitiveModelArray())
      for (const VxmPrimitiveGroup* group : model->GetRootPrimitiveGroupArray())
        all.insert(all.end(), group->GetChildPrimitiveElementArray().begin(),
                   group->GetChildPrimitiveElementArray().end());
    return all;
  }

private:
  // The reference point mixes a fraction and a negative number to pin the number format:
  // "1000,2000.5,-300", with no trailing zeros. The Revit rows print the diameter, 2 x 50 = 100
  // mm, and take the length 1000 from the axis.
  static void AddCylinder(VxmPrimitiveGroup& group, int32_t id, std::u16string name) {
    auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementCylinder>(id, std::move(name));
    e.SetRefPoint({1000, 2000.5, -300});
    e.SetAxis({0, 0, 1000});
    e.SetRadius(50.0f);
    e.SetConnection1(11);
    e.SetConnection2(12);
  }
  // The second connection is left unset, which the product table shows as Connection2 = -1. Axis
  // length and width are both 20, so the Revit line Length = 20 mm does not tell which of them was
  // used.
  static void AddFlange(VxmPrimitiveGroup& group, int32_t id, std::u16string name) {
    auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementFlange>(id, std::move(name));
    e.SetRefPoint({0, 0, 1000});
    e.SetAxis({0, 0, 20});
    e.SetRadius(50.0f);
    e.SetWidth(20.0f);
    e.SetConnection1(12);
  }
  // Axis1 is fixed, so axis2 alone sets the angle between the two legs. The major radius matters
  // for the bend ratio but has no line in the product table.
  static void AddElbow(VxmPrimitiveGroup& group, int32_t id, std::u16string name, VxbVector3 axis2, float majorRadius) {
    auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementElbow>(id, std::move(name));
    e.SetRefPoint({0, 0, 1020});
    e.SetAxis1({0, 0, 75});
    e.SetAxis2(axis2);
    e.SetRadius(25.0f);
    e.SetMajorRadius(majorRadius);
    e.SetConnection1(13);
    e.SetConnection2(14);
  }
  // Main and branch radii differ, 50 against 25, so the two cannot be swapped unnoticed. Revit
  // prints them doubled, as in Size = 100 mm-50 mm-50 mm. Axis3 gives the branch its length and
  // its angle to Axis1.
  static void AddTee(VxmPrimitiveGroup& group, int32_t id, std::u16string name, VxbVector3 axis3) {
    auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementTee>(id, std::move(name));
    e.SetRefPoint({500, 0, 0});
    e.SetAxis1({100, 0, 0});
    e.SetAxis3(axis3);
    e.SetAxisRatio(1.0f);
    e.SetRadius1(50.0f);
    e.SetRadius3(25.0f);
    e.SetConnection1(1);
    e.SetConnection2(2);
    e.SetConnection3(3);
  }
  // The flag and the offset must agree, so both come from one argument: no deviation when
  // concentric, 25 along Y when not.
  static void AddReducer(VxmPrimitiveGroup& group, int32_t id, std::u16string name, bool concentric) {
    auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementReducer>(id, std::move(name));
    e.SetRefPoint({0, 0, 1500});
    e.SetAxis({0, 0, 150});
    e.SetDeviation(concentric ? VxbVector3{0, 0, 0} : VxbVector3{0, 25, 0});
    e.SetRadius1(50.0f);
    e.SetRadius2(25.0f);
    e.SetConcentric(concentric);
    // Seven digits on purpose. The reducer's connection numbers are written as reals with six
    // significant digits, so this one appears as 1.23457e+06, while 8 still looks like an integer.
    e.SetConnection1(1234567);
    e.SetConnection2(8);
  }
  // Returns the valve so that the caller can add a standard name. The valves V-8, V-45 and V-46
  // differ in that name, and otherwise only in number and element name.
  static VxmPrimitiveElementValve& AddValve(VxmPrimitiveGroup& group, int32_t id, std::u16string name) {
    auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementValve>(id, std::move(name));
    e.SetRefPoint({0, 0, 2000});
    e.SetAxis1({0, 0, 100});
    e.SetAxis2({0, 0, -100});
    e.SetAxisHandle({0, 150, 0});
    e.SetRadius(40.0f);
    e.SetRadiusHandle(60.0f);
    e.SetConnection1(9);
    e.SetConnection2(10);
    return e;
  }
  // W and H in the product table are the lengths of the width and height vectors: 0,200,0 gives W
  // = 200 and 0,0,100 gives H = 100. SetRectangular is called for the straight, the hopper and the
  // connection but not for the elbow and the S-curve, whose rows show Rectangular = false.
  static void AddDucts(VxmPrimitiveGroup& group) {
    auto& straight = group.AddChildPrimitiveElement<VxmPrimitiveElementDuctStraight>(18, u"D-18");
    straight.SetRefPoint({0, 1000, 3000});
    straight.SetAxis({2000, 0, 0});
    straight.SetVecW({0, 200, 0});
    straight.SetVecH({0, 0, 100});
    straight.SetThickness(0.8f);
    straight.SetRectangular(true);
    straight.SetConnection1(21);
    straight.SetConnection2(22);
    auto& elbow = group.AddChildPrimitiveElement<VxmPrimitiveElementDuctElbow>(19, u"D-19");
    elbow.SetRefPoint({2000, 1000, 3000});
    elbow.SetAxis1({300, 0, 0});
    elbow.SetAxis2({0, 300, 0});
    elbow.SetVecW({0, 0, 150});
    elbow.SetVecH({0, 150, 0});
    elbow.SetThickness(0.5f);
    // The two shape codes come out as text in the product table: 5 as sharp for the inner side and
    // 2 as square for the outer. The S-curve's shape code 0 below comes out as radius.
    elbow.SetInnerShape(5);
    elbow.SetOuterShape(2);
    elbow.SetConnection1(22);
    elbow.SetConnection2(23);
    auto& hopper = group.AddChildPrimitiveElement<VxmPrimitiveElementDuctHopper>(20, u"D-20");
    hopper.SetRefPoint({2300, 1300, 3000});
    hopper.SetAxis({0, 500, 0});
    hopper.SetVecW1({200, 0, 0});
    hopper.SetVecH1({0, 0, 100});
    hopper.SetVecW2({150, 0, 0});
    hopper.SetVecH2({0, 0, 75});
    hopper.SetThickness(0.5f);
    hopper.SetRectangular(true);
    hopper.SetConnection1(23);
    hopper.SetConnection2(24);
    auto& scurve = group.AddChildPrimitiveElement<VxmPrimitiveElementDuctScurve>(21, u"D-21");
    scurve.SetRefPoint({2300, 1800, 3000});
    scurve.SetAxis1({0, 200, 0});
    scurve.SetAxis2({0, 200, 300});
    scurve.SetAxis3({0, 200, 0});
    scurve.SetVecW({150, 0, 0});
    scurve.SetVecH({0, 0, 75});
    scurve.SetThickness(0.5f);
    scurve.SetShape(0);
    scurve.SetConnection1(24);
    scurve.SetConnection2(25);
    auto& connection = group.AddChildPrimitiveElement<VxmPrimitiveElementDuctConnection>(22, u"D-22");
    connection.SetRefPoint({2300, 2400, 3300});
    connection.SetAxis1({400, 0, 0});
    connection.SetAxis2({0, 400, 0});
    connection.SetAxis3({0, 0, 400});
    connection.SetThickness(1.2f);
    connection.SetRectangular(true);
    // Ten entries are the fewest that show the sort order: as text, Connection10 stands between
    // Connection1 and Connection2.
    connection.SetConnectionArray({31, 32, 33, 34, 35, 36, 37, 38, 39, 40});
  }
  // Gives each steel member the same position and directions, so the part of the expected text
  // common to all members needs only number, type, name and length. The member is returned in its
  // own type for the section sizes.
  template <class Kind>
  static Kind& AddMember(VxmPrimitiveGroup& group, int32_t id, std::u16string name, float length) {
    auto& e = group.AddChildPrimitiveElement<Kind>(id, std::move(name));
    e.SetRefPoint({0, 0, 5000});
    e.SetDirU({1, 0, 0});
    e.SetDirV({0, 1, 0});
    e.SetLength(length);
    return e;
  }
  // M1 and RP-1 receive no section sizes and have no set of their own kind in the product table.
  // The other members get sizes that differ from one another within the member, so two swapped
  // sizes would show in the rendered text.
  static void AddSteel(VxmPrimitiveGroup& group) {
    AddMember<VxmPrimitiveElementSteelCustom>(group, 9, u"M1", 3000.0f);
    auto& h = AddMember<VxmPrimitiveElementSteelHSection>(group, 10, u"H-200x100", 6000.0f);
    h.SetB(100.0f), h.SetH(200.0f), h.SetT1(5.5f), h.SetT2(8.0f);
    // The length of 1234567 passes six significant digits, so Span, Cut Length and Length are all
    // expected as 1.23457e+06.
    auto& i = AddMember<VxmPrimitiveElementSteelISection>(group, 11, u"I-300x150", 1234567.0f);
    i.SetB(150.0f), i.SetH(300.0f), i.SetT1(8.0f), i.SetT2(13.0f);
    auto& t = AddMember<VxmPrimitiveElementSteelTSection>(group, 12, u"T-1", 2500.0f);
    t.SetB(100.0f), t.SetH(50.0f), t.SetT1(6.0f), t.SetT2(8.0f);
    auto& a = AddMember<VxmPrimitiveElementSteelAngle>(group, 13, u"A1", 1500.0f);
    a.SetA(65.0f), a.SetB(50.0f), a.SetT1(6.0f), a.SetT2(8.0f);
    auto& c = AddMember<VxmPrimitiveElementSteelChannel>(group, 14, u"C-1", 4000.0f);
    c.SetB(75.0f), c.SetH(150.0f), c.SetT1(6.5f), c.SetT2(10.0f);
    auto& f = AddMember<VxmPrimitiveElementSteelFlat>(group, 15, u"FB-1", 800.0f);
    f.SetW(100.0f), f.SetT(9.0f);
    auto& s = AddMember<VxmPrimitiveElementSteelSquarePipe>(group, 16, u"SQ-1", 1200.0f);
    s.SetA(100.0f), s.SetB(50.0f), s.SetT(3.2f);
    AddMember<VxmPrimitiveElementSteelRoundPipe>(group, 17, u"RP-1", 900.0f);
  }

  // Elements returned by Get are reached through these models, so a reference from Get must not
  // outlive its plant. ThePlant keeps one for the whole run.
  VxmFiles m_files;
};

// Built once, on the first call, and then shared. It is const, so one test cannot change an
// element that another test compares. Because it is built inside a test rather than before main,
// an exception from the constructor is reported by that test.
const Plant& ThePlant() {
  static const Plant plant;
  return plant;
}

// ---- Settings and rendering -----------------------------------------------------------

struct Settings {
  // The defaults are General with product sets on and ConvertBEBridge 1. Designated initialisers
  // leave unnamed fields at these values, so Settings{.targetCAD = 1, .convertBEBridge = 2} still
  // asks for product sets. The fields must be named in the order they are declared.
  int32_t targetCAD = 0;
  int32_t convertVXPset = 1;
  int32_t convertBEBridge = 1;
  // In the Revit rows 0 gives the pipe categories and 1 the duct categories; -1 stands for an
  // unrecognised type and gives no category.
  int32_t flowElementType = 0;
  bool exportPipeAsDuct = false;
};

// Sets the fields directly and does not call Read, so neither the user's configuration file nor
// environment variables can change a golden result. Settings not listed keep the defaults of
// CVIfcOutputConfig.
CVIfcBuilderParameters MakeParameters(const Settings& s) {
  CVIfcBuilderParameters parameters;
  CVIfcOutputConfig& config = parameters.m_outputConfig;
  config.m_targetCAD = s.targetCAD;
  config.m_convertVXPset = s.convertVXPset;
  config.m_convertBEBridge = s.convertBEBridge;
  config.m_flowElementType = s.flowElementType;
  config.m_exportPipeAsDuct = s.exportPipeAsDuct;
  return parameters;
}

// One line per set, then one indented "name = value" line per property, in table order.
std::string Render(const PropertySetTable& table) {
  // A set without properties still gets its name line, which is how a row tells an empty set from
  // an absent one: an unrecognised flow type leaves a bare "Other" for the cylinder. An empty
  // table renders as an empty text.
  std::string text;
  for (const auto& [set, properties] : table) {
    text += set + "\n";
    for (const auto& [name, value] : properties) text += "  " + name + " = " + value + "\n";
  }
  return text;
}

std::string Utf8(const std::u16string& text) { return ConvertWideToUtf8(text); }

// The builder receives the address of the parameters, so they are kept in a named local that lives
// until the table has been returned by value.
PropertySetTable Build(const Settings& settings, const std::u16string& element) {
  const CVIfcBuilderParameters parameters = MakeParameters(settings);
  const CVIfcProperty builder(&parameters);
  return builder.BuildPropertySets(&ThePlant().Get(element));
}

// The element is given by its name in the plant. The expected text must match Render character for
// character, with two blanks before each property and a line break after the last one.
struct GoldenRow {
  const char* name;
  Settings settings;
  std::u16string element;
  const char* expected;
};

// Compares the whole text, so a surplus set or property fails a row just as a missing one does. A
// mismatch does not stop the loop, but an unknown element name throws and ends the test before the
// later rows.
void CheckGolden(const std::vector<GoldenRow>& rows) {
  for (const GoldenRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Render(Build(row.settings, row.element)), row.expected);
  }
}

// Product and BE-Bridge sets are switched off, so that the rows show the sets of the Revit style
// alone.
constexpr Settings kRevit{.targetCAD = 1, .convertVXPset = 0, .convertBEBridge = 0};
constexpr Settings kRevitAnyFlow{.targetCAD = 1, .convertVXPset = 0, .convertBEBridge = 0, .flowElementType = -1};
constexpr Settings kRevitDuctFlow{.targetCAD = 1, .convertVXPset = 0, .convertBEBridge = 0, .flowElementType = 1};
// The flow type stays at 0 here, so an element becomes a duct only through the duct word, as P-30
// does in its group Duct return.
constexpr Settings kRevitPipeAsDuct{.targetCAD = 1, .convertVXPset = 0, .convertBEBridge = 0, .exportPipeAsDuct = true};
constexpr Settings kArchiCAD{.targetCAD = 2, .convertVXPset = 0, .convertBEBridge = 0};
// General adds no style sets of its own, which leaves the product sets alone in the table.
constexpr Settings kProduct{.targetCAD = 0, .convertVXPset = 1, .convertBEBridge = 0};
constexpr Settings kProductPipeAsDuct{
    .targetCAD = 0, .convertVXPset = 1, .convertBEBridge = 0, .exportPipeAsDuct = true};

}  // namespace

// ---- Revit --------------------------------------------------------------------------------

TEST(RevitPropertySets, PipeKindsByFlowElementType) {
  // With an unrecognised flow type the cylinder loses all three Other lines, since category and
  // type both depend on it, whereas flange and tee keep their type and lose just the category. The
  // tee also loses its length and radius lines, whose names begin with Pipe or Duct. Those radius
  // lines carry twice the model radius: 50 is printed as 100 mm. Box sizes have no unit, unlike
  // the others.
  CheckGolden({
      {"cylinder, pipe", kRevit, u"P-2",
       "Dimensions\n  Diameter = 100 mm\n  Length = 1000 mm\n  Size = 100 mm\n"
       "Mechanical\n  Equivalent Diameter = 100 mm\n  Hydraulic Diameter = 100 mm\n"
       "Other\n  Category = Pipes\n  Type = Round Pipe\n  Type Id = Round Pipe\n"
       "Pset_DistributionFlowElementCommon\n  Reference = P-2\n"},
      {"cylinder, unrecognised flow type keeps an empty Other set", kRevitAnyFlow, u"P-2",
       "Dimensions\n  Diameter = 100 mm\n  Length = 1000 mm\n  Size = 100 mm\n"
       "Mechanical\n  Equivalent Diameter = 100 mm\n  Hydraulic Diameter = 100 mm\n"
       "Other\n"
       "Pset_DistributionFlowElementCommon\n  Reference = P-2\n"},
      {"cylinder, duct flow type", kRevitDuctFlow, u"P-2",
       "Dimensions\n  Diameter = 100 mm\n  Length = 1000 mm\n  Size = 100 mm\n"
       "Mechanical\n  Equivalent Diameter = 100 mm\n  Hydraulic Diameter = 100 mm\n"
       "Other\n  Category = Ducts\n  Type = Round Duct\n  Type Id = Round Duct\n"
       "Pset_DistributionFlowElementCommon\n  Reference = P-2\n"},
      {"cylinder exported as a duct", kRevitPipeAsDuct, u"P-30",
       "Dimensions\n  Diameter = 100 mm\n  Length = 1000 mm\n  Size = 100 mm\n"
       "Mechanical\n  Equivalent Diameter = 100 mm\n  Hydraulic Diameter = 100 mm\n"
       "Other\n  Category = Ducts\n  Type = Round Duct\n  Type Id = Round Duct\n"
       "Pset_DistributionFlowElementCommon\n  Reference = P-30\n"},
      {"duct-word group without ExportPipeAsDuct stays a pipe", kRevit, u"P-30",
       "Dimensions\n  Diameter = 100 mm\n  Length = 1000 mm\n  Size = 100 mm\n"
       "Mechanical\n  Equivalent Diameter = 100 mm\n  Hydraulic Diameter = 100 mm\n"
       "Other\n  Category = Pipes\n  Type = Round Pipe\n  Type Id = Round Pipe\n"
       "Pset_DistributionFlowElementCommon\n  Reference = P-30\n"},
      {"flange", kRevit, u"F-3",
       "Dimensions\n  Diameter = 100 mm\n  Length = 20 mm\n  Size = 100 mm-100 mm\n"
       "Other\n  Category = Pipe Fittings\n  Type = Round Flange\n  Type Id = Round Flange\n"
       "Pset_DistributionFlowElementCommon\n  Reference = F-3\n"},
      {"flange, unrecognised flow type has no category", kRevitAnyFlow, u"F-3",
       "Dimensions\n  Diameter = 100 mm\n  Length = 20 mm\n  Size = 100 mm-100 mm\n"
       "Other\n  Type = Round Flange\n  Type Id = Round Flange\n"
       "Pset_DistributionFlowElementCommon\n  Reference = F-3\n"},
      {"flange exported as a duct", kRevitPipeAsDuct, u"F-31",
       "Dimensions\n  Diameter = 100 mm\n  Length = 20 mm\n  Size = 100 mm-100 mm\n"
       "Other\n  Category = Duct Fittings\n  Type = Round Flange\n  Type Id = Round Flange\n"
       "Pset_DistributionFlowElementCommon\n  Reference = F-31\n"},
      {"elbow of 90 degrees", kRevit, u"E-4",
       "Dimensions\n  Angle = 90 \xC2\xB0\n  Size = 50 mm-50 mm\n"
       "Other\n  Category = Pipe Fittings\n  Type = Round Elbow\n  Type Id = Round Elbow\n"
       "Pset_DistributionFlowElementCommon\n  Reference = E-4\n"},
      {"elbow of 60 degrees", kRevitDuctFlow, u"E-40 sixty degrees",
       "Dimensions\n  Angle = 60 \xC2\xB0\n  Size = 50 mm-50 mm\n"
       "Other\n  Category = Duct Fittings\n  Type = Round Elbow\n  Type Id = Round Elbow\n"
       "Pset_DistributionFlowElementCommon\n  Reference = E-40 sixty degrees\n"},
      {"tee, pipe", kRevit, u"T-5",
       "Dimensions\n  Pipe Length 1 = 100 mm\n  Pipe Length 3 = 80 mm\n  Pipe Radius 1 = 100 mm\n"
       "  Pipe Radius 3 = 50 mm\n  Size = 100 mm-50 mm-50 mm\n"
       "Other\n  Category = Pipe Fittings\n  Type = Round Tee\n  Type Id = Round Tee\n"
       "Pset_DistributionFlowElementCommon\n  Reference = T-5\n"},
      {"tee exported as a duct", kRevitPipeAsDuct, u"T-32",
       "Dimensions\n  Duct Length 1 = 100 mm\n  Duct Length 3 = 80 mm\n  Duct Radius 1 = 100 mm\n"
       "  Duct Radius 3 = 50 mm\n  Size = 100 mm-50 mm-50 mm\n"
       "Other\n  Category = Duct Fittings\n  Type = Round Tee\n  Type Id = Round Tee\n"
       "Pset_DistributionFlowElementCommon\n  Reference = T-32\n"},
      {"tee, unrecognised flow type", kRevitAnyFlow, u"T-5",
       "Dimensions\n  Size = 100 mm-50 mm-50 mm\n"
       "Other\n  Type = Round Tee\n  Type Id = Round Tee\n"
       "Pset_DistributionFlowElementCommon\n  Reference = T-5\n"},
      {"box sizes are bare numbers", kRevit, u"B-6",
       "Dimensions\n  X = 1000\n  Y = 500\n  Z = 250\n"
       "Other\n  Category = Pipe Fittings\n  Type = Box\n  Type Id = Box\n"
       "Pset_DistributionFlowElementCommon\n  Reference = B-6\n"},
      {"reducer, pipe", kRevit, u"R-7",
       "Dimensions\n  ComputedLength = 150 mm\n  Pipe Radius 1 = 100 mm\n  Pipe Radius 2 = 50 mm\n"
       "  Size = 100 mm-50 mm\n"
       "Other\n  Category = Pipe Fittings\n  Type = Round Reducer\n  Type Id = Round Reducer\n"
       "Pset_DistributionFlowElementCommon\n  Reference = R-7\n"},
      {"reducer, duct flow type", kRevitDuctFlow, u"R-7",
       "Dimensions\n  ComputedLength = 150 mm\n  Duct Radius 1 = 100 mm\n  Duct Radius 2 = 50 mm\n"
       "  Size = 100 mm-50 mm\n"
       "Other\n  Category = Duct Fittings\n  Type = Round Reducer\n  Type Id = Round Reducer\n"
       "Pset_DistributionFlowElementCommon\n  Reference = R-7\n"},
      {"valve has only the common set", kRevit, u"V-8", "Pset_DistributionFlowElementCommon\n  Reference = V-8\n"},
      {"unknown kind has no set", kRevit, u"U-100", ""},
      {"plane has no set", kRevit, u"PL-101", ""},
  });
}

// These ducts have sizes in the model, yet the Revit style writes none of them. Build merges
// whatever applies, so the full comparison also proves that no Dimensions or Other set slipped in.
TEST(RevitPropertySets, DuctKindsHaveOnlyTheCommonSet) {
  for (const char16_t* duct : {u"D-18", u"D-19", u"D-20", u"D-21", u"D-22"}) {
    SCOPED_TRACE(Utf8(duct));
    EXPECT_EQ(Render(Build(kRevit, duct)), "Pset_DistributionFlowElementCommon\n  Reference = " + Utf8(duct) + "\n");
  }
}

TEST(RevitPropertySets, SteelKinds) {
  CheckGolden({
      {"custom member: unitless cut length, no dimensions", kRevit, u"M1",
       "Identity Data\n  Type Name = M1\n"
       "Other\n  Category = Structural Framing\n  Type = Custom: M1\n  Type Id = Custom: M1\n"
       "Pset_BeamCommon\n  Reference = M1\n  Span = 3000\n"
       "Structual\n  Cut Length = 3000\n"},
      {"H section", kRevit, u"H-200x100",
       "Dimensions\n  bf = 100 mm\n  d = 200 mm\n  tf = 8 mm\n  tw = 5.5 mm\n"
       "Identity Data\n  Type Name = H-200x100\n"
       "Other\n  Category = Structural Framing\n  Type = W Shapes: H-200x100\n  Type Id = W Shapes: H-200x100\n"
       "Pset_BeamCommon\n  Reference = H-200x100\n  Span = 6000\n"
       "Structual\n  Cut Length = 6000 mm\n"},
      {"I section of a million millimetres and more", kRevit, u"I-300x150",
       "Dimensions\n  bf = 150 mm\n  d = 300 mm\n  tf = 13 mm\n  tw = 8 mm\n"
       "Identity Data\n  Type Name = I-300x150\n"
       "Other\n  Category = Structural Framing\n  Type = W Shapes: I-300x150\n  Type Id = W Shapes: I-300x150\n"
       "Pset_BeamCommon\n  Reference = I-300x150\n  Span = 1.23457e+06\n"
       "Structual\n  Cut Length = 1.23457e+06 mm\n"},
      {"T section", kRevit, u"T-1",
       "Dimensions\n  bf = 100 mm\n  d = 50 mm\n  tf = 8 mm\n  tw = 6 mm\n"
       "Identity Data\n  Type Name = T-1\n"
       "Other\n  Category = Structural Framing\n  Type = WT-Structural Tee: T-1\n"
       "  Type Id = WT-Structural Tee: T-1\n"
       "Pset_BeamCommon\n  Reference = T-1\n  Span = 2500\n"
       "Structual\n  Cut Length = 2500 mm\n"},
      {"angle", kRevit, u"A1",
       "Dimensions\n  b = 50 mm\n  d = 65 mm\n  t = 6 mm\n"
       "Identity Data\n  Type Name = A1\n"
       "Other\n  Category = Structural Framing\n  Type = L-Angle: A1\n  Type Id = L-Angle: A1\n"
       "Pset_BeamCommon\n  Reference = A1\n  Span = 1500\n"
       "Structual\n  Cut Length = 1500 mm\n"},
      {"channel", kRevit, u"C-1",
       "Dimensions\n  B = 75 mm\n  D = 150 mm\n  t1 = 6.5 mm\n  t2 = 10 mm\n"
       "Identity Data\n  Type Name = C-1\n"
       "Other\n  Category = Structural Framing\n  Type = C-Channel: C-1\n  Type Id = C-Channel: C-1\n"
       "Pset_BeamCommon\n  Reference = C-1\n  Span = 4000\n"
       "Structual\n  Cut Length = 4000 mm\n"},
      {"flat", kRevit, u"FB-1",
       "Dimensions\n  B = 100 mm\n  H = 9 mm\n"
       "Identity Data\n  Type Name = FB-1\n"
       "Other\n  Category = Structural Framing\n  Type = Rectangular Beam: FB-1\n"
       "  Type Id = Rectangular Beam: FB-1\n"
       "Pset_BeamCommon\n  Reference = FB-1\n  Span = 800\n"
       "Structual\n  Cut Length = 800 mm\n"},
      {"square pipe", kRevit, u"SQ-1",
       "Dimensions\n  b = 50 mm\n  h = 100 mm\n  t = 3.2 mm\n"
       "Identity Data\n  Type Name = SQ-1\n"
       "Other\n  Category = Structural Framing\n  Type = Hollow Structural Section: SQ-1\n"
       "  Type Id = Hollow Structural Section: SQ-1\n"
       "Pset_BeamCommon\n  Reference = SQ-1\n  Span = 1200\n"
       "Structual\n  Cut Length = 1200 mm\n"},
      {"round pipe has only the common set", kRevit, u"RP-1", "Pset_BeamCommon\n  Reference = RP-1\n  Span = 900\n"},
  });
}

// ---- ArchiCAD -----------------------------------------------------------------------------

TEST(ArchiCADPropertySets, ByKindGroup) {
  // Pipe and duct kinds share one text under this target, because their three sets contain nothing
  // that depends on the element.
  const char* flow =
      "AC_Pset_RenovationAndPhasing\n  Renovation Status = Existing\n"
      "Pset_ManufacturerOccurrence\n  SerialNumber = \n"
      "Pset_ManufacturerTypeInformation\n  Manufacturer = \n  ProductionYear = \n";
  // ExportPipeAsDuct is on to show that it makes no difference here: P-30 gets the same text as an
  // ordinary pipe.
  const Settings archiCADPipeAsDuct{.targetCAD = 2, .convertVXPset = 0, .convertBEBridge = 0, .exportPipeAsDuct = true};
  // Steel adds Pset_BeamCommon with the reference alone, without the Span line of the Revit style.
  // Plane and unknown kinds fall in neither group and keep just the renovation set.
  CheckGolden({
      {"cylinder", kArchiCAD, u"P-2", flow},
      {"valve", kArchiCAD, u"V-8", flow},
      {"pipe exported as a duct", archiCADPipeAsDuct, u"P-30", flow},
      {"duct connection", kArchiCAD, u"D-22", flow},
      {"steel angle", kArchiCAD, u"A1",
       "AC_Pset_RenovationAndPhasing\n  Renovation Status = Existing\nPset_BeamCommon\n  Reference = A1\n"},
      {"steel round pipe", kArchiCAD, u"RP-1",
       "AC_Pset_RenovationAndPhasing\n  Renovation Status = Existing\nPset_BeamCommon\n  Reference = RP-1\n"},
      {"plane", kArchiCAD, u"PL-101", "AC_Pset_RenovationAndPhasing\n  Renovation Status = Existing\n"},
      {"unknown kind", kArchiCAD, u"U-100", "AC_Pset_RenovationAndPhasing\n  Renovation Status = Existing\n"},
  });
}

// ---- Product sets -------------------------------------------------------------------------

TEST(PrimitivePropertySets, PipeKinds) {
  // Export as a duct changes ElementCategory from Pipe to Duct but leaves ElementType and the
  // kind's own set as they are. The unknown kind and the plane have no category line at all,
  // rather than one without a value. Lengths carry no units here, unlike in the Revit sets, and
  // the radius is the model's own value: 50, not 100.
  CheckGolden({
      {"cylinder", kProduct, u"P-2",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Pipe\n  ElementID = 2\n  ElementType = Cylinder\n  Name = P-2\n"
       "VX_Pset_PrimitiveElementCylinder\n  Axis = 0,0,1000\n  Connection1 = 11\n  Connection2 = 12\n"
       "  Radius = 50\n  ReferencePoint = 1000,2000.5,-300\n"},
      {"cylinder exported as a duct", kProductPipeAsDuct, u"P-30",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Duct\n  ElementID = 30\n  ElementType = Cylinder\n  Name = P-30\n"
       "VX_Pset_PrimitiveElementCylinder\n  Axis = 0,0,1000\n  Connection1 = 11\n  Connection2 = 12\n"
       "  Radius = 50\n  ReferencePoint = 1000,2000.5,-300\n"},
      {"flange with an open end", kProduct, u"F-3",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Pipe\n  ElementID = 3\n  ElementType = Flange\n  Name = F-3\n"
       "VX_Pset_PrimitiveElementFlange\n  Axis = 0,0,20\n  Connection1 = 12\n  Connection2 = -1\n"
       "  Radius = 50\n  ReferencePoint = 0,0,1000\n  Width = 20\n"},
      {"elbow", kProduct, u"E-4",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Pipe\n  ElementID = 4\n  ElementType = Elbow\n  Name = E-4\n"
       "VX_Pset_PrimitiveElementElbow\n  Axis1 = 0,0,75\n  Axis2 = 75,0,0\n  Connection1 = 13\n"
       "  Connection2 = 14\n  Radius = 25\n  ReferencePoint = 0,0,1020\n"},
      {"tee", kProduct, u"T-5",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Pipe\n  ElementID = 5\n  ElementType = Tee\n  Name = T-5\n"
       "VX_Pset_PrimitiveElementTee\n  Axis1 = 100,0,0\n  Axis3 = 0,80,0\n  Connection1 = 1\n  Connection2 = 2\n"
       "  Connection3 = 3\n  Radius1 = 50\n  Radius3 = 25\n  ReferencePoint = 500,0,0\n"},
      {"box with four connections", kProduct, u"B-6",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Pipe\n  ElementID = 6\n  ElementType = Box\n  Name = B-6\n"
       "VX_Pset_PrimitiveElementBox\n  Axis1 = 1000,0,0\n  Axis2 = 0,500,0\n  Axis3 = 0,0,250\n"
       "  Connection1 = 7\n  Connection2 = 0\n  Connection3 = -1\n  Connection4 = 12\n  ReferencePoint = -500,0,0\n"},
      {"box without connections", kProduct, u"B-43",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Pipe\n  ElementID = 43\n  ElementType = Box\n  Name = B-43\n"
       "VX_Pset_PrimitiveElementBox\n  Axis1 = 10,0,0\n  Axis2 = 0,10,0\n  Axis3 = 0,0,10\n  ReferencePoint = 0,0,0\n"},
      {"reducer writes its connection numbers as reals", kProduct, u"R-44 eccentric",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Pipe\n  ElementID = 44\n  ElementType = Reducer\n"
       "  Name = R-44 eccentric\n"
       "VX_Pset_PrimitiveElementReducer\n  Axis = 0,0,150\n  Connection1 = 1.23457e+06\n  Connection2 = 8\n"
       "  Deviation = 0,25,0\n  Radius1 = 50\n  Radius2 = 25\n  ReferencePoint = 0,0,1500\n"},
      {"valve with a standard name", kProduct, u"V-8",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Pipe\n  ElementID = 8\n  ElementType = Valve\n  Name = V-8\n"
       "VX_Pset_PrimitiveElementValve\n  Axis1 = 0,0,100\n  Axis2 = 0,0,-100\n  AxisHandle = 0,150,0\n"
       "  Connection1 = 9\n  Connection2 = 10\n  IsAngle = 0\n  LargeMaterialCode = JIS\n  MiddleMaterialCode = 10K\n"
       "  Radius = 40\n  RadiusHandle = 60\n  ReferencePoint = 0,0,2000\n  SmallMaterialCode = "
       "\xE9\x8B\xB3\xE9\x89\x84\n"},
      {"valve without a standard name", kProduct, u"V-45",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Pipe\n  ElementID = 45\n  ElementType = Valve\n  Name = V-45\n"
       "VX_Pset_PrimitiveElementValve\n  Axis1 = 0,0,100\n  Axis2 = 0,0,-100\n  AxisHandle = 0,150,0\n"
       "  Connection1 = 9\n  Connection2 = 10\n  IsAngle = 0\n"
       "  Radius = 40\n  RadiusHandle = 60\n  ReferencePoint = 0,0,2000\n"},
      {"valve with an empty standard name", kProduct, u"V-46",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Pipe\n  ElementID = 46\n  ElementType = Valve\n  Name = V-46\n"
       "VX_Pset_PrimitiveElementValve\n  Axis1 = 0,0,100\n  Axis2 = 0,0,-100\n  AxisHandle = 0,150,0\n"
       "  Connection1 = 9\n  Connection2 = 10\n  IsAngle = 0\n  LargeMaterialCode = \n  MiddleMaterialCode = \n"
       "  Radius = 40\n  RadiusHandle = 60\n  ReferencePoint = 0,0,2000\n  SmallMaterialCode = \n"},
      {"unknown kind: no category, no kind set", kProduct, u"U-100",
       "VX_Pset_PrimitiveElement\n  ElementID = 100\n  ElementType = Unknown\n  Name = U-100\n"},
      {"plane", kProduct, u"PL-101",
       "VX_Pset_PrimitiveElement\n  ElementID = 101\n  ElementType = Plane\n  Name = PL-101\n"},
  });
}

TEST(PrimitivePropertySets, DuctKinds) {
  // Properties stand in byte order, so Thickness comes before Vec H, and W after Vec W. The hopper
  // writes a vector and a length for both ends, such as Vec W2 = 150,0,0 with W2 = 150. The
  // connection has neither width nor height in its table.
  CheckGolden({
      {"straight", kProduct, u"D-18",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Duct\n  ElementID = 18\n  ElementType = Duct Straight\n"
       "  Name = D-18\n"
       "VX_Pset_PrimitiveElementDuctStraight\n  Axis = 2000,0,0\n  Connection1 = 21\n  Connection2 = 22\n  H = 100\n"
       "  Rectangular = true\n  ReferencePoint = 0,1000,3000\n  Thickness = 0.8\n  Vec H = 0,0,100\n"
       "  Vec W = 0,200,0\n  W = 200\n"},
      {"elbow with shape codes 5 and 2", kProduct, u"D-19",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Duct\n  ElementID = 19\n  ElementType = Duct Elbow\n"
       "  Name = D-19\n"
       "VX_Pset_PrimitiveElementDuctElbow\n  Axis1 = 300,0,0\n  Axis2 = 0,300,0\n  Connection1 = 22\n"
       "  Connection2 = 23\n  H = 150\n  Inner shape = sharp\n  Outer shape = square\n  Rectangular = false\n"
       "  ReferencePoint = 2000,1000,3000\n  Thickness = 0.5\n  Vec H = 0,150,0\n  Vec W = 0,0,150\n  W = 150\n"},
      {"hopper", kProduct, u"D-20",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Duct\n  ElementID = 20\n  ElementType = Duct Hopper\n"
       "  Name = D-20\n"
       "VX_Pset_PrimitiveElementDuctHopper\n  Axis = 0,500,0\n  Connection1 = 23\n  Connection2 = 24\n"
       "  H1 = 100\n  H2 = 75\n  Rectangular = true\n  ReferencePoint = 2300,1300,3000\n  Thickness = 0.5\n"
       "  Vec H1 = 0,0,100\n  Vec H2 = 0,0,75\n  Vec W1 = 200,0,0\n  Vec W2 = 150,0,0\n  W1 = 200\n  W2 = 150\n"},
      {"S-curve", kProduct, u"D-21",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Duct\n  ElementID = 21\n  ElementType = Duct Scurve\n"
       "  Name = D-21\n"
       "VX_Pset_PrimitiveElementDuctScurve\n  Axis1 = 0,200,0\n  Axis2 = 0,200,300\n  Axis3 = 0,200,0\n"
       "  Connection1 = 24\n  Connection2 = 25\n  H = 75\n  Rectangular = false\n"
       "  ReferencePoint = 2300,1800,3000\n  Shape = radius\n  Thickness = 0.5\n  Vec H = 0,0,75\n"
       "  Vec W = 150,0,0\n  W = 150\n"},
      {"connection: the tenth entry sorts before the second", kProduct, u"D-22",
       "VX_Pset_PrimitiveElement\n  ElementCategory = Duct\n  ElementID = 22\n  ElementType = Duct Connection\n"
       "  Name = D-22\n"
       "VX_Pset_PrimitiveElementDuctConnection\n  Axis1 = 400,0,0\n  Axis2 = 0,400,0\n  Axis3 = 0,0,400\n"
       "  Connection1 = 31\n  Connection10 = 40\n  Connection2 = 32\n  Connection3 = 33\n  Connection4 = 34\n"
       "  Connection5 = 35\n  Connection6 = 36\n  Connection7 = 37\n  Connection8 = 38\n  Connection9 = 39\n"
       "  Rectangular = true\n  ReferencePoint = 2300,2400,3300\n  Thickness = 1.2\n"},
  });
}

TEST(PrimitivePropertySets, SteelKinds) {
  // Builds the two sets that each steel member starts with. The text ends in a line break, so a
  // kind's own set can be appended directly. That order is also the sorted one, because
  // VX_Pset_PrimitiveElementSteel is a prefix of the longer names. Position and directions are
  // fixed here because AddMember gives every member the same ones.
  const auto common = [](const char* id, const char* type, const char* name, const char* length) {
    return std::string("VX_Pset_PrimitiveElement\n  ElementCategory = Steel\n  ElementID = ") + id +
           "\n  ElementType = " + type + "\n  Name = " + name +
           "\nVX_Pset_PrimitiveElementSteel\n  Direction U = 1,0,0\n  Direction V = 0,1,0\n  Length = " + length +
           "\n  ReferencePoint = 0,0,5000\n";
  };
  // Holds the expected text as std::string, unlike GoldenRow: the texts are put together at run
  // time, and a plain pointer into such a temporary would be left dangling.
  struct Row {
    const char* name;
    std::u16string element;
    std::string expected;
  };
  const Row rows[] = {
      {"custom member: only the two common sets", u"M1", common("9", "Steel Custom", "M1", "3000")},
      {"H section", u"H-200x100",
       common("10", "Steel H Section", "H-200x100", "6000") +
           "VX_Pset_PrimitiveElementSteelHSection\n  B = 100\n  H = 200\n  T1 = 5.5\n  T2 = 8\n"},
      {"I section", u"I-300x150",
       common("11", "Steel I Section", "I-300x150", "1.23457e+06") +
           "VX_Pset_PrimitiveElementSteelISection\n  B = 150\n  H = 300\n  T1 = 8\n  T2 = 13\n"},
      {"T section", u"T-1",
       common("12", "Steel T Section", "T-1", "2500") +
           "VX_Pset_PrimitiveElementSteelTSection\n  B = 100\n  H = 50\n  T1 = 6\n  T2 = 8\n"},
      {"angle", u"A1",
       common("13", "Steel Angle", "A1", "1500") +
           "VX_Pset_PrimitiveElementSteelAngle\n  A = 65\n  B = 50\n  T1 = 6\n  T2 = 8\n"},
      {"channel", u"C-1",
       common("14", "Steel Channel", "C-1", "4000") +
           "VX_Pset_PrimitiveElementSteelChannel\n  B = 75\n  H = 150\n  T1 = 6.5\n  T2 = 10\n"},
      {"flat", u"FB-1",
       common("15", "Steel Flat", "FB-1", "800") + "VX_Pset_PrimitiveElementSteelFlat\n  T = 9\n  W = 100\n"},
      {"square pipe", u"SQ-1",
       common("16", "Steel Square Pipe", "SQ-1", "1200") +
           "VX_Pset_PrimitiveElementSteelSquarePipe\n  A = 100\n  B = 50\n  T = 3.2\n"},
      {"round pipe: only the two common sets", u"RP-1", common("17", "Steel Round Pipe", "RP-1", "900")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Render(Build(kProduct, row.element)), row.expected);
  }
}

// ---- The merged table ---------------------------------------------------------------------

TEST(BuildPropertySets, StyleAndProductSetsMergeInNameOrder) {
  // Sets from the different sources are sorted together, not appended by source: Dimensions, Other
  // and Pset names come before those starting with VX. In the first row ConvertBEBridge 1 adds
  // nothing, because that value does not open the gate for Revit. The last row shows that 2 does
  // not count as on for ConvertVXPset.
  CheckGolden({
      {"Revit with product sets: one table, ordered by set name",
       Settings{.targetCAD = 1, .convertVXPset = 1, .convertBEBridge = 1}, u"E-4",
       "Dimensions\n  Angle = 90 \xC2\xB0\n  Size = 50 mm-50 mm\n"
       "Other\n  Category = Pipe Fittings\n  Type = Round Elbow\n  Type Id = Round Elbow\n"
       "Pset_DistributionFlowElementCommon\n  Reference = E-4\n"
       "VX_Pset_PrimitiveElement\n  ElementCategory = Pipe\n  ElementID = 4\n  ElementType = Elbow\n  Name = E-4\n"
       "VX_Pset_PrimitiveElementElbow\n  Axis1 = 0,0,75\n  Axis2 = 75,0,0\n  Connection1 = 13\n"
       "  Connection2 = 14\n  Radius = 25\n  ReferencePoint = 0,0,1020\n"},
      {"ArchiCAD steel with product sets", Settings{.targetCAD = 2, .convertVXPset = 1, .convertBEBridge = 0}, u"RP-1",
       "AC_Pset_RenovationAndPhasing\n  Renovation Status = Existing\nPset_BeamCommon\n  Reference = RP-1\n"
       "VX_Pset_PrimitiveElement\n  ElementCategory = Steel\n  ElementID = 17\n  ElementType = Steel Round Pipe\n"
       "  Name = RP-1\n"
       "VX_Pset_PrimitiveElementSteel\n  Direction U = 1,0,0\n  Direction V = 0,1,0\n  Length = 900\n"
       "  ReferencePoint = 0,0,5000\n"},
      {"General without product sets: nothing", Settings{.targetCAD = 0, .convertVXPset = 0, .convertBEBridge = 1},
       u"P-2", ""},
      {"ConvertVXPset other than exactly 1: no product sets",
       Settings{.targetCAD = 0, .convertVXPset = 2, .convertBEBridge = 0}, u"P-2", ""},
  });
}

// The target-CAD gate of the BE-Bridge sets, as a table: target CAD -> the ConvertBEBridge
// values (0, 1, 2) under which the sets are written.
bool BEBridgeGateOpens(int32_t targetCAD, int32_t convertBEBridge) {
  // The index into open is the ConvertBEBridge value, so callers must pass 0, 1 or 2; there is no
  // range check. Tfas (3) and Rebro (4) open from 1 on, the other three targets just at 2, and the
  // codes -1 and 5 stay closed throughout.
  struct GateRow {
    int32_t targetCAD;
    bool open[3];
  };
  // Written out instead of asking CVIfcProperty::IsBEBridgeTargetCAD, so that an error there
  // cannot also alter what this test expects.
  static const GateRow gate[] = {
      {-1, {false, false, false}}, {0, {false, false, true}}, {1, {false, false, true}},  {2, {false, false, true}},
      {3, {false, true, true}},    {4, {false, true, true}},  {5, {false, false, false}},
  };
  for (const GateRow& row : gate)
    if (row.targetCAD == targetCAD) return row.open[convertBEBridge];
  // Records a failure without ending the test, so widening the target loop without adding a row is
  // noticed and the remaining combinations still run.
  ADD_FAILURE() << "no gate row for target CAD " << targetCAD;
  return false;
}

// Every kind under every target CAD (and two codes outside the range), ConvertVXPset and
// ConvertBEBridge gets exactly the sets named below: the style sets of its target CAD, the
// product sets when ConvertVXPset is 1, and its BE-Bridge sets where the gate table opens. The
// parameters carry no model library, so the fittings matched against standard records (flange,
// elbow, reducer in pipe mode, valve; the duct elbow) write no BE-Bridge set; the pipe kinds are
// in pipe mode; circular ducts write none.
TEST(BuildPropertySets, SetNamesOfEveryKindAndSetting) {
  const std::string flowCommon = "Pset_DistributionFlowElementCommon";
  const std::vector<std::string> archiFlow = {"AC_Pset_RenovationAndPhasing", "Pset_ManufacturerOccurrence",
                                              "Pset_ManufacturerTypeInformation"};
  const std::vector<std::string> archiSteel = {"AC_Pset_RenovationAndPhasing", "Pset_BeamCommon"};
  const std::vector<std::string> archiOther = {"AC_Pset_RenovationAndPhasing"};
  const std::vector<std::string> revitSteel = {"Dimensions", "Identity Data", "Other", "Pset_BeamCommon", "Structual"};
  const std::vector<std::string> bePipe = {"Pset_BE-Bridge_Common", "Pset_BE-Bridge_PipeCommon"};
  const std::vector<std::string> beBox = {"Pset_BE-Bridge_Common", "Pset_BE-Bridge_PipeCommon",
                                          "Pset_BE-Bridge_EtcElement"};
  // beDuct("RectangularDuctOther") gives the common set, the duct set and
  // Pset_BE-Bridge_RectangularDuctOther.
  const auto beDuct = [](const std::string& shape) {
    return std::vector<std::string>{"Pset_BE-Bridge_Common", "Pset_BE-Bridge_DuctCommon", "Pset_BE-Bridge_" + shape};
  };
  // Kind sets are formed by appending to this prefix: vx + "Cylinder" is
  // VX_Pset_PrimitiveElementCylinder, and vxSteel + "Angle" is VX_Pset_PrimitiveElementSteelAngle.
  const std::string vx = "VX_Pset_PrimitiveElement";
  const std::string vxSteel = "VX_Pset_PrimitiveElementSteel";
  struct KindRow {
    std::u16string element;
    std::vector<std::string> revit, archiCAD, product;
    // The default lets a row leave this column out, which means the same as an empty list.
    std::vector<std::string> beBridge = {};  // its BE-Bridge sets where the gate opens
  };
  // A new element kind needs a row here to be covered. M1 has its Revit sets spelled out because
  // it lacks the Dimensions of revitSteel. The hopper D-20 expects the same
  // RectangularDuctStraight set as the straight duct D-18.
  const KindRow kinds[] = {
      {u"U-100", {}, archiOther, {vx}, {}},
      {u"PL-101", {}, archiOther, {vx}, {}},
      {u"P-2", {"Dimensions", "Mechanical", "Other", flowCommon}, archiFlow, {vx, vx + "Cylinder"}, bePipe},
      {u"F-3", {"Dimensions", "Other", flowCommon}, archiFlow, {vx, vx + "Flange"}},
      {u"E-4", {"Dimensions", "Other", flowCommon}, archiFlow, {vx, vx + "Elbow"}},
      {u"T-5", {"Dimensions", "Other", flowCommon}, archiFlow, {vx, vx + "Tee"}, bePipe},
      {u"B-6", {"Dimensions", "Other", flowCommon}, archiFlow, {vx, vx + "Box"}, beBox},
      {u"R-7", {"Dimensions", "Other", flowCommon}, archiFlow, {vx, vx + "Reducer"}},
      {u"V-8", {flowCommon}, archiFlow, {vx, vx + "Valve"}},
      {u"M1", {"Identity Data", "Other", "Pset_BeamCommon", "Structual"}, archiSteel, {vx, vxSteel}, {}},
      {u"H-200x100", revitSteel, archiSteel, {vx, vxSteel, vxSteel + "HSection"}, {}},
      {u"I-300x150", revitSteel, archiSteel, {vx, vxSteel, vxSteel + "ISection"}, {}},
      {u"T-1", revitSteel, archiSteel, {vx, vxSteel, vxSteel + "TSection"}, {}},
      {u"A1", revitSteel, archiSteel, {vx, vxSteel, vxSteel + "Angle"}, {}},
      {u"C-1", revitSteel, archiSteel, {vx, vxSteel, vxSteel + "Channel"}, {}},
      {u"FB-1", revitSteel, archiSteel, {vx, vxSteel, vxSteel + "Flat"}, {}},
      {u"SQ-1", revitSteel, archiSteel, {vx, vxSteel, vxSteel + "SquarePipe"}, {}},
      {u"RP-1", {"Pset_BeamCommon"}, archiSteel, {vx, vxSteel}, {}},
      {u"D-18", {flowCommon}, archiFlow, {vx, vx + "DuctStraight"}, beDuct("RectangularDuctStraight")},
      {u"D-19", {flowCommon}, archiFlow, {vx, vx + "DuctElbow"}, {}},  // no duct standard record
      {u"D-20", {flowCommon}, archiFlow, {vx, vx + "DuctHopper"}, beDuct("RectangularDuctStraight")},
      {u"D-21", {flowCommon}, archiFlow, {vx, vx + "DuctScurve"}, {}},  // circular
      {u"D-22", {flowCommon}, archiFlow, {vx, vx + "DuctConnection"}, beDuct("RectangularDuctOther")},
  };
  for (const KindRow& kind : kinds) {
    // Starts below and ends above the five target CADs. With two ConvertVXPset and three
    // ConvertBEBridge values, each kind is built 7 x 2 x 3 = 42 times.
    for (int32_t target = -1; target <= 5; ++target) {
      for (int32_t vxPset : {0, 1}) {
        for (int32_t beBridge : {0, 1, 2}) {
          SCOPED_TRACE(Utf8(kind.element) + " target " + std::to_string(target) + " ConvertVXPset " +
                       std::to_string(vxPset) + " ConvertBEBridge " + std::to_string(beBridge));
          // The expectation is a union of up to three independent parts. For P-2 with target 2 and
          // both options at their highest value it holds the three ArchiCAD sets, two product sets
          // and two BE-Bridge sets.
          std::set<std::string> expected;
          if (target == 1) expected.insert(kind.revit.begin(), kind.revit.end());
          if (target == 2) expected.insert(kind.archiCAD.begin(), kind.archiCAD.end());
          if (vxPset == 1) expected.insert(kind.product.begin(), kind.product.end());
          if (BEBridgeGateOpens(target, beBridge)) expected.insert(kind.beBridge.begin(), kind.beBridge.end());
          std::set<std::string> names;
          const Settings settings{.targetCAD = target, .convertVXPset = vxPset, .convertBEBridge = beBridge};
          // Looks at names alone; the texts of the style and product sets are pinned by the golden
          // tables above. A set without properties counts as well, since its name is in the table.
          for (const auto& [name, properties] : Build(settings, kind.element)) names.insert(name);
          EXPECT_EQ(names, expected);
        }
      }
    }
  }
}

TEST(BuildPropertySets, BEBridgeSetsJoinTheTableWhereTheGatesOpen) {
  // beBridge: the gates let the element's BE-Bridge sets through; nonEmpty: its builder makes
  // sets even without standard records.
  struct Row {
    const char* name;
    Settings settings;
    std::u16string element;
    bool beBridge;
    // False means that emptiness is not checked, not that the result must be empty. D-22 is marked
    // false, although the name table above lists BE-Bridge sets for it.
    bool nonEmpty;
  };
  const Settings tfas{.targetCAD = 3, .convertVXPset = 1, .convertBEBridge = 1};
  // The two elbows show two different reasons for having no BE-Bridge set. E-4 passes the gates
  // but finds no standard record, while the elbow of 60 degrees is stopped by the element gate
  // under ConvertBEBridge 1. The steel member is stopped by its kind, and the rows for General and
  // Rebro by the target gate.
  const Row rows[] = {
      {"Tfas cylinder", tfas, u"P-2", true, true},
      {"Tfas standard elbow", tfas, u"E-4", true, false},
      {"Tfas elbow of 60 degrees", tfas, u"E-40 sixty degrees", false, false},
      {"Tfas straight duct", tfas, u"D-18", true, true},
      {"Tfas steel member", tfas, u"H-200x100", false, false},
      {"General with the defaults", Settings{}, u"P-2", false, false},
      {"Revit with ConvertBEBridge 2", Settings{.targetCAD = 1, .convertBEBridge = 2}, u"V-8", true, false},
      {"ArchiCAD with ConvertBEBridge 2", Settings{.targetCAD = 2, .convertBEBridge = 2}, u"D-22", true, false},
      {"Rebro with ConvertBEBridge 0", Settings{.targetCAD = 4, .convertBEBridge = 0}, u"P-2", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CVIfcBuilderParameters parameters = MakeParameters(row.settings);
    const VxmPrimitiveElement& element = ThePlant().Get(row.element);
    const PropertySetTable table = CVIfcProperty(&parameters).BuildPropertySets(&element);
    // The BE-Bridge sets in the table are those of the kind's BE-Bridge builder, whole.
    PropertySetTable beBridge;
    for (const auto& set : table) {
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix without scanning the rest of the name.
      if (set.first.rfind("Pset_BE-Bridge_", 0) == 0) beBridge.insert(set);
    }
    if (row.nonEmpty) {
      EXPECT_FALSE(beBridge.empty());
    }
    if (row.beBridge) {
      // Calls the BE-Bridge builder directly with the same settings and library and compares the
      // rendered texts. This checks that merging neither loses nor alters a set; it does not pin
      // the content, since an error inside that builder would appear on both sides.
      EXPECT_EQ(Render(beBridge),
                Render(CVIfcBEBridge::BuildForElement(parameters.m_outputConfig, parameters.m_modelLibrary, element)));
    } else {
      // A closed gate must keep out the whole group, including Pset_BE-Bridge_Common.
      EXPECT_EQ(Render(beBridge), "");
    }
    // The product sets are there beside them, whole.
    if (row.settings.convertVXPset == 1) {
      // The rows all have ConvertVXPset at 1, mostly by default, so this check runs for each of
      // them, whether or not the BE-Bridge gate is open.
      EXPECT_EQ(table.count("VX_Pset_PrimitiveElement"), 1u);
    }
  }
}

// ---- The BE-Bridge gates ------------------------------------------------------------------

TEST(BEBridgeGates, TargetCADAndConvertBEBridge) {
  // Per target CAD: whether ConvertBEBridge 0, 1 and 2 let BE-Bridge sets through.
  const std::map<int32_t, std::string> rows = {
      {-1, "---"}, {0, "--+"}, {1, "--+"}, {2, "--+"}, {3, "-++"}, {4, "-++"}, {5, "---"}, {100, "---"},
  };
  // The position in the text is the ConvertBEBridge value and a plus sign means open: for Tfas,
  // "-++" is closed at 0 and open at 1 and 2. Codes outside the five targets, here -1, 5 and 100,
  // must stay closed even at 2.
  for (const auto& [target, expected] : rows) {
    for (int32_t beBridge = 0; beBridge <= 2; ++beBridge) {
      SCOPED_TRACE("target " + std::to_string(target) + " ConvertBEBridge " + std::to_string(beBridge));
      CVIfcOutputConfig config;
      // This gate needs the output settings alone, so it is asked without an element or a builder;
      // the element's own gate is tested separately below.
      config.m_targetCAD = target;
      config.m_convertBEBridge = beBridge;
      EXPECT_EQ(CVIfcProperty::IsBEBridgeTargetCAD(config), expected[beBridge] == '+');
    }
  }
}

// Covers the second gate, which depends on the element's kind and shape. The rows all use Tfas, a
// target that is open for the ConvertBEBridge values used here.
TEST(BEBridgeGates, ElementKind) {
  struct Row {
    const char* name;
    std::u16string element;
    Settings settings;
    bool expected;
  };
  const Settings be1{.targetCAD = 3, .convertBEBridge = 1};
  const Settings be2{.targetCAD = 3, .convertBEBridge = 2};
  const Settings be1DuctFlow{.targetCAD = 3, .convertBEBridge = 1, .flowElementType = 1};
  const Settings be1AnyFlow{.targetCAD = 3, .convertBEBridge = 1, .flowElementType = -1};
  const Settings be1PipeAsDuct{.targetCAD = 3, .convertBEBridge = 1, .exportPipeAsDuct = true};
  // ConvertBEBridge 1 turns away fittings of unusual shape: elbow and tee at 60 degrees, an elbow
  // with bend ratio 37.5 / 25 = 1.5, and an eccentric reducer unless it is in pipe mode. The value
  // 2 admits the 60-degree fittings and the eccentric reducer, but still no steel, plane or
  // unknown kind. Passing this gate does not promise a set: the S-curve D-21 passes, yet the name
  // table above expects none for it.
  const Row rows[] = {
      {"cylinder", u"P-2", be1, true},
      {"flange", u"F-3", be1, true},
      {"box", u"B-6", be1, true},
      {"valve", u"V-8", be1, true},
      {"straight duct", u"D-18", be1, true},
      {"duct elbow", u"D-19", be1, true},
      {"duct hopper", u"D-20", be1, true},
      {"duct S-curve", u"D-21", be1, true},
      {"duct connection", u"D-22", be1, true},
      {"standard elbow of 90 degrees", u"E-4", be1, true},
      {"elbow of 60 degrees", u"E-40 sixty degrees", be1, false},
      {"elbow of 60 degrees under ConvertBEBridge 2", u"E-40 sixty degrees", be2, true},
      {"elbow whose bend is not above 1.5 radii", u"E-41 tight bend", be1, false},
      {"standard tee", u"T-5", be1, true},
      {"tee of 60 degrees", u"T-42 sixty degrees", be1, false},
      {"tee of 60 degrees under ConvertBEBridge 2", u"T-42 sixty degrees", be2, true},
      {"eccentric reducer, pipe flow type", u"R-44 eccentric", be1, true},
      {"eccentric reducer, duct flow type", u"R-44 eccentric", be1DuctFlow, false},
      {"eccentric reducer, unrecognised flow type", u"R-44 eccentric", be1AnyFlow, false},
      {"eccentric reducer, duct flow type, ConvertBEBridge 2", u"R-44 eccentric",
       Settings{.targetCAD = 3, .convertBEBridge = 2, .flowElementType = 1}, true},
      {"concentric reducer, duct flow type", u"R-7", be1DuctFlow, true},
      {"concentric reducer exported as a duct", u"R-33", be1PipeAsDuct, true},
      {"eccentric reducer exported as a duct", u"R-34 eccentric", be1PipeAsDuct, false},
      {"eccentric reducer in a duct-word group, ExportPipeAsDuct off", u"R-34 eccentric", be1, true},
      {"unknown kind", u"U-100", be2, false},
      {"plane", u"PL-101", be2, false},
      {"steel custom", u"M1", be2, false},
      {"steel H section", u"H-200x100", be2, false},
      {"steel round pipe", u"RP-1", be2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CVIfcBuilderParameters parameters = MakeParameters(row.settings);
    // Asks the gate directly, without building a table, so an element that passes but has no
    // standard record still counts as true.
    EXPECT_EQ(CVIfcProperty(&parameters).IsBEBridgeElement(ThePlant().Get(row.element)), row.expected);
  }
}

// ---- Faults -------------------------------------------------------------------------------

namespace {

// An element that claims a kind whose class it is not.
class Impostor : public VxmPrimitiveElement {
public:
  // Hands the claimed kind to the base class while the object stays an Impostor. Code that picks a
  // class by the kind and converts with a dynamic_cast to a reference then gets std::bad_cast; an
  // unchecked static_cast would read members that do not exist.
  explicit Impostor(PrimitiveKind kind) : VxmPrimitiveElement(kind) {}
};

}  // namespace

TEST(BuildPropertySets, ElementOfTheWrongClassRaisesBadCast) {
  struct Row {
    const char* name;
    PrimitiveKind kind;
    Settings settings;
  };
  // The rows send the mismatch through the Revit, ArchiCAD and product sets in turn, and use one
  // kind code each from steel and ducts and two from pipes.
  const Row rows[] = {
      {"cylinder code, Revit sets", PRIMITIVE_CYLINDER, kRevit},
      {"cylinder code, product sets", PRIMITIVE_CYLINDER, kProduct},
      {"steel code, ArchiCAD sets", PRIMITIVE_STEEL_ANGLE, kArchiCAD},
      {"duct code, product sets", PRIMITIVE_DUCT_HOPPER, kProduct},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built on its own, outside the plant, so it belongs to no group. The settings used here leave
    // ExportPipeAsDuct off.
    const Impostor impostor(row.kind);
    const CVIfcBuilderParameters parameters = MakeParameters(row.settings);
    // Needs exactly this exception type or one derived from it; a different exception, or a table
    // returned without one, fails the row.
    EXPECT_THROW(CVIfcProperty(&parameters).BuildPropertySets(&impostor), std::bad_cast);
  }
}

TEST(BuildPropertySets, NullElementGivesAnEmptyTable) {
  // Revit with ConvertBEBridge 2 and the default ConvertVXPset 1 switches on style, product and
  // BE-Bridge sets together. An empty result therefore shows that none of the three adds anything,
  // or reads the element, when it is null.
  const CVIfcBuilderParameters parameters = MakeParameters(Settings{.targetCAD = 1, .convertBEBridge = 2});
  EXPECT_TRUE(CVIfcProperty(&parameters).BuildPropertySets(nullptr).empty());
}
