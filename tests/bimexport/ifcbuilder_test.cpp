// The document builder seen from outside: whole runs of bimexport on the builder fixture, the
// IFC file read back instance by instance and by the independent checker and web-ifc.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "bimexport/bimexportrun.h"
#include "bimexport/ifcbuilder.h"
#include "bimexport/ifcutil.h"
#include "fixtures/bimexport/logcapture.h"
#include "fixtures/scopedenv.h"
#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxmprimitiveelementsteel.h"
#include "platform/vxbase/vxuprojectfile.h"

namespace {

using namespace bimexporttest;

// One converted run of a fixture under a set of environment variables, made once per test program.
struct Converted {
  ProgramRun run;
  fs::path ifc;
  // Parsed from the output whatever the exit code was, so tests that depend on a good run check
  // run.exitCode themselves.
  std::unique_ptr<IfcFile> file;
};

// Results are remembered by key alone: on a hit the fixture and environment are ignored, so a
// different environment needs a key of its own. The key also names the output folder.
const Converted& ConvertOnce(const std::string& key, const std::string& fixture, const EnvList& env) {
  // Static so that the folder outlives every test. It is declared before the map and therefore
  // destroyed after the parsed files that came from it.
  static varnox::testing::ScopedTempDir root;
  static std::map<std::string, Converted> runs;
  auto found = runs.find(key);
  if (found != runs.end()) return found->second;
  // A std::map never moves its entries, so this reference, and the ones handed to tests, stay
  // valid while later runs are added.
  Converted& c = runs[key];
  const fs::path folder = root.path() / key;
  fs::create_directories(folder);
  c.run = Convert(fixture, folder, "out.ifc", env);
  c.ifc = folder / "out.ifc";
  c.file = std::make_unique<IfcFile>(c.ifc);
  return c;
}

// Without arguments this is the run with default settings, which most tests here read and none
// changes.
const Converted& Mixed(const std::string& key = "general", const EnvList& env = {}) {
  return ConvertOnce(key, "builder-mixed.xml", env);
}

// The product named so, and the entity / predefined type of its type object.
struct Typed {
  // Stays 0 when no product of that name has a type, which tests use as the sign that an element
  // was not converted.
  int product = 0;
  std::string productEntity;
  std::string typeEntity;
  // Kept as written in the file, with the dots of a STEP enumeration, such as ".BEND.".
  std::string predefined;
};

// Searches the type relations, not the products: argument 4 lists the related objects and argument
// 5 is the type. A product without a type relation, such as a beam, is therefore not found. If a
// name occurs twice, the later relation wins.
Typed TypedProduct(const IfcFile& f, const std::string& name) {
  Typed t;
  for (int rel : f.Of("IFCRELDEFINESBYTYPE")) {
    const std::vector<int> related = References(f.At(rel).args.at(4));
    // A relation over several products is passed over, since it would not give the product a type
    // of its own.
    if (related.size() != 1 || f.Text(related[0], 2) != name) continue;
    const int type = References(f.At(rel).args.at(5)).at(0);
    t.product = related[0];
    t.productEntity = f.At(related[0]).entity;
    t.typeEntity = f.At(type).entity;
    t.predefined = f.At(type).args.back();
  }
  return t;
}

// The representation of a product (its one shape representation).
int RepresentationOf(const IfcFile& f, int product) {
  // Argument 6 of a product is its definition shape, whose argument 2 lists the representations.
  // at() throws when a product has no shape, so a missing one ends the test instead of giving a
  // false number.
  const int shape = References(f.At(product).args.at(6)).at(0);
  return References(f.At(shape).args.at(2)).at(0);
}

// The layers whose assigned items hold the representation.
std::set<int> LayersOf(const IfcFile& f, int representation) {
  // Layers are matched on the shape representation itself, not on the geometry inside it. An empty
  // set means that no layer holds it.
  std::set<int> layers;
  for (int layer : f.Of("IFCPRESENTATIONLAYERASSIGNMENT")) {
    const std::vector<int> items = References(f.At(layer).args.at(2));
    if (std::count(items.begin(), items.end(), representation)) layers.insert(layer);
  }
  return layers;
}

// The point a product's local placement is located at.
int PlacementPoint(const IfcFile& f, int product) {
  // Follows product, local placement and axis placement to the point. The instance number is
  // returned, not the coordinates, so callers can tell a shared point from two equal ones.
  const int placement = References(f.At(product).args.at(5)).at(0);
  const int axes = References(f.At(placement).args.at(1)).at(0);
  return References(f.At(axes).args.at(0)).at(0);
}

TEST(IfcBuilderRun, BothSchemasPassTheCheckerWithoutFindings) {
  const struct {
    const char* name;
    EnvList env;
    const char* schema;
  } rows[] = {
      {"general", {}, "IFC2X3"},
      {"revit", {{"CVN_IFC_TARGET_CAD", "Revit"}}, "IFC4"},
      {"faceted", {{"CVN_IFC_PRIORITIZE_FACET_PIPE", "1"}, {"CVN_IFC_PRIORITIZE_FACET_DUCT", "1"}}, "IFC2X3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The row name is the run's key. The "general" row has no environment and so uses the same
    // conversion as Mixed() in the other tests.
    const Converted& c = Mixed(row.name, row.env);
    ASSERT_EQ(c.run.exitCode, 0) << c.run.output;
    const ProgramRun check = Check(c.ifc);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const nlohmann::json report = nlohmann::json::parse(check.output, nullptr, false);
    EXPECT_EQ(report["files"][0].value("schema", ""), row.schema) << check.output;
  }
}

TEST(IfcBuilderRun, ProjectStructureHasOneOfEachWithOneOwnerHistoryAndUnits) {
  const IfcFile& f = *Mixed().file;
  for (const char* entity : {"IFCPROJECT", "IFCSITE", "IFCBUILDING", "IFCBUILDINGSTOREY", "IFCOWNERHISTORY",
                             "IFCUNITASSIGNMENT", "IFCGEOMETRICREPRESENTATIONCONTEXT"}) {
    EXPECT_EQ(f.Count(entity), 1u) << entity;
  }
  // Project > site > building > storey, one related object each.
  const int project = f.Of("IFCPROJECT")[0], site = f.Of("IFCSITE")[0];
  const int building = f.Of("IFCBUILDING")[0], storey = f.Of("IFCBUILDINGSTOREY")[0];
  // Pairs of parent and child. Comparing sets leaves the order of the relations in the file free.
  std::set<std::pair<int, int>> aggregates;
  for (int rel : f.Of("IFCRELAGGREGATES")) {
    ASSERT_EQ(References(f.At(rel).args.at(5)).size(), 1u);
    aggregates.insert({References(f.At(rel).args.at(4))[0], References(f.At(rel).args.at(5))[0]});
  }
  EXPECT_EQ(aggregates, (std::set<std::pair<int, int>>{{project, site}, {site, building}, {building, storey}}));
  // Placement chain: storey relative to building, building to site, site to nothing.
  auto placement = [&](int id) { return References(f.At(id).args.at(5)).at(0); };
  // "$" is how STEP writes an unset value: the site is the root of the placement chain.
  EXPECT_EQ(f.At(placement(site)).args.at(0), "$");
  EXPECT_EQ(References(f.At(placement(building)).args.at(0)), std::vector<int>{placement(site)});
  EXPECT_EQ(References(f.At(placement(storey)).args.at(0)), std::vector<int>{placement(building)});
  // Every rooted instance shares the one owner history.
  const std::vector<int> history = f.Of("IFCOWNERHISTORY");
  // In each of these entities argument 1 is the owner history. The expected list holds exactly one
  // number because the count was checked above.
  for (const char* entity : {"IFCPROJECT",
                             "IFCSITE",
                             "IFCBUILDING",
                             "IFCBUILDINGSTOREY",
                             "IFCRELAGGREGATES",
                             "IFCBEAM",
                             "IFCFLOWSEGMENT",
                             "IFCFLOWFITTING",
                             "IFCFLOWCONTROLLER",
                             "IFCRELCONTAINEDINSPATIALSTRUCTURE",
                             "IFCSYSTEM",
                             "IFCRELASSIGNSTOGROUP",
                             "IFCRELSERVICESBUILDINGS",
                             "IFCRELDEFINESBYTYPE",
                             "IFCPIPESEGMENTTYPE",
                             "IFCPIPEFITTINGTYPE",
                             "IFCVALVETYPE",
                             "IFCDUCTSEGMENTTYPE",
                             "IFCDUCTFITTINGTYPE",
                             "IFCPROPERTYSET",
                             "IFCRELDEFINESBYPROPERTIES"}) {
    for (int id : f.Of(entity)) EXPECT_EQ(References(f.At(id).args.at(1)), history) << entity << " #" << id;
  }
  const int units = f.Of("IFCUNITASSIGNMENT")[0];
  EXPECT_EQ(References(f.At(units).args.at(0)).size(), 3u);
  // A project keeps its representation contexts in argument 7 and its units in argument 8.
  EXPECT_EQ(References(f.At(project).args.at(8)), std::vector<int>{units});
  const int context = f.Of("IFCGEOMETRICREPRESENTATIONCONTEXT")[0];
  EXPECT_EQ(f.Text(context, 1), "Model");
  EXPECT_EQ(References(f.At(project).args.at(7)), std::vector<int>{context});
}

TEST(IfcBuilderRun, SubContextsExistOncePerIdentifierAndHoldTheirShapes) {
  const IfcFile& f = *Mixed().file;
  std::map<std::string, int> subContexts;
  for (int id : f.Of("IFCGEOMETRICREPRESENTATIONSUBCONTEXT")) {
    // emplace refuses a name that is already there, so its second result turns false on a repeated
    // identifier.
    EXPECT_TRUE(subContexts.emplace(f.Text(id, 0), id).second) << "second sub-context " << f.Text(id, 0);
    EXPECT_EQ(f.Text(id, 1), "Model");
    // Argument 6 is the parent context. Comparing with the complete list works because the file
    // has just one such context.
    EXPECT_EQ(References(f.At(id).args.at(6)), f.Of("IFCGEOMETRICREPRESENTATIONCONTEXT"));
    EXPECT_EQ(f.At(id).args.at(8), ".MODEL_VIEW.");
  }
  ASSERT_EQ(subContexts.size(), 2u);  // the valve and reducer are faceted, the rest swept
  for (int rep : f.Of("IFCSHAPEREPRESENTATION")) {
    // Argument 0 of a representation is its sub-context, whose own argument 0 is the identifier. A
    // representation of type "Brep" must sit under "Brep" and every other type under "Body".
    const std::string identifier = f.Text(References(f.At(rep).args.at(0)).at(0), 0);
    EXPECT_EQ(identifier, f.Text(rep, 2) == "Brep" ? "Brep" : "Body") << "#" << rep;
  }
}

TEST(IfcBuilderRun, BeamsComeFirstAndEachHasItsOwnContainment) {
  const IfcFile& f = *Mixed().file;
  const std::vector<int> beams = f.Of("IFCBEAM");
  ASSERT_EQ(beams.size(), 2u);
  // Instance numbers serve as the measure of order. Starting at the largest value lets the first
  // flow product replace it.
  int firstFlow = INT32_MAX;
  for (const char* e : {"IFCFLOWSEGMENT", "IFCFLOWFITTING", "IFCFLOWCONTROLLER"}) {
    for (int id : f.Of(e)) firstFlow = std::min(firstFlow, id);
  }
  EXPECT_LT(beams.back(), firstFlow);

  const int storey = f.Of("IFCBUILDINGSTOREY")[0];
  std::map<int, int> containedBy;
  size_t relations = 0;
  for (int rel : f.Of("IFCRELCONTAINEDINSPATIALSTRUCTURE")) {
    ++relations;
    EXPECT_EQ(References(f.At(rel).args.at(5)), std::vector<int>{storey});
    for (int product : References(f.At(rel).args.at(4))) containedBy[product] = rel;
  }
  // operator[] gives 0 for a beam without containment, so two uncontained beams would compare
  // equal and fail here too.
  EXPECT_NE(containedBy[beams[0]], containedBy[beams[1]]);
  // One relation per beam and one per system.
  EXPECT_EQ(relations, beams.size() + f.Count("IFCSYSTEM"));
  // Every contained product must be placed relative to the storey that contains it, beams and
  // system members alike.
  const int storeyPlacement = References(f.At(storey).args.at(5)).at(0);
  for (const auto& [product, rel] : containedBy) {
    const int placement = References(f.At(product).args.at(5)).at(0);
    EXPECT_EQ(References(f.At(placement).args.at(0)), std::vector<int>{storeyPlacement}) << "#" << product;
  }
}

TEST(IfcBuilderRun, OnlyGroupsWithProductsBecomeSystems_EmptyAssignmentGuard) {
  const IfcFile& f = *Mixed().file;
  // System name to the numbers of its products, filled from the assignments. A system without an
  // assignment would not appear here, which is why the systems are also counted below.
  std::map<std::string, std::set<int>> members;
  for (int rel : f.Of("IFCRELASSIGNSTOGROUP")) {
    const int system = References(f.At(rel).args.at(6)).at(0);
    const std::vector<int> related = References(f.At(rel).args.at(4));
    EXPECT_FALSE(related.empty()) << f.Text(system, 2);
    members[f.Text(system, 2)] = std::set<int>(related.begin(), related.end());
  }
  std::set<std::string> names;
  for (const auto& [name, related] : members) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"Run", "Second fails", "Duct line", "Air"}));
  EXPECT_EQ(f.Count("IFCSYSTEM"), 4u);
  EXPECT_EQ(f.Count("IFCRELSERVICESBUILDINGS"), 4u);
  for (int rel : f.Of("IFCRELSERVICESBUILDINGS")) {
    EXPECT_EQ(References(f.At(rel).args.at(5)), std::vector<int>{f.Of("IFCBUILDING")[0]});
  }

  // The group whose second element fails: its two products in the system and in one containment.
  const std::set<int> expected = {TypedProduct(f, "P-20").product, TypedProduct(f, "P-22").product};
  EXPECT_EQ(members["Second fails"], expected);
  for (int rel : f.Of("IFCRELCONTAINEDINSPATIALSTRUCTURE")) {
    const std::vector<int> related = References(f.At(rel).args.at(4));
    // One of the two is enough to find the containment; the comparison inside then requires that
    // it holds both and nothing else.
    if (std::count(related.begin(), related.end(), *expected.begin())) {
      EXPECT_EQ(std::set<int>(related.begin(), related.end()), expected);
    }
  }
}

TEST(IfcBuilderRun, ElementsBesideChildGroupsGetTheirGroupsSystemAndLayerFirst_ElementsBesideSubgroupsGuard) {
  const Converted& c = ConvertOnce("beside", "beside-subgroups.xml", {});
  ASSERT_EQ(c.run.exitCode, 0) << c.run.output;
  const ProgramRun check = Check(c.ifc);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const IfcFile& f = *c.file;

  // Systems in the order of the walk: a group for its own elements before its child groups.
  std::vector<std::string> systems;
  std::map<std::string, std::set<std::string>> members;
  for (int rel : f.Of("IFCRELASSIGNSTOGROUP")) {
    const std::string system = f.Text(References(f.At(rel).args.at(6)).at(0), 2);
    systems.push_back(system);
    for (int product : References(f.At(rel).args.at(4))) members[system].insert(f.Text(product, 2));
  }
  EXPECT_EQ(systems, (std::vector<std::string>{"Main", "Branch", "Twig"}));
  EXPECT_EQ(members["Main"], (std::set<std::string>{"P-main-1", "P-main-2"}));
  EXPECT_EQ(members["Branch"], (std::set<std::string>{"P-branch"}));
  EXPECT_EQ(members["Twig"], (std::set<std::string>{"P-twig"}));

  std::vector<std::string> products;
  for (int id : f.Of("IFCFLOWSEGMENT")) products.push_back(f.Text(id, 2));
  // Flow segments in file order must follow the same walk: both elements of the parent group, then
  // each child group's.
  EXPECT_EQ(products, (std::vector<std::string>{"P-main-1", "P-main-2", "P-branch", "P-twig"}));

  // One layer per group, named after the group, holding exactly that group's own elements.
  std::vector<std::string> layers;
  for (int id : f.Of("IFCPRESENTATIONLAYERASSIGNMENT")) layers.push_back(f.Text(id, 0));
  // A layer is named after its group's name and number, joined by " : ".
  EXPECT_EQ(layers, (std::vector<std::string>{"Main : 10", "Branch : 11", "Twig : 12"}));
  const std::map<std::string, std::string> layerOf = {
      {"P-main-1", "Main : 10"}, {"P-main-2", "Main : 10"}, {"P-branch", "Branch : 11"}, {"P-twig", "Twig : 12"}};
  for (const auto& [product, layer] : layerOf) {
    SCOPED_TRACE(product);
    const std::set<int> found = LayersOf(f, RepresentationOf(f, TypedProduct(f, product).product));
    // Exactly one layer, so an element of a child group cannot also lie on its parent's layer.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(f.Text(*found.begin(), 0), layer);
  }
}

// Takes a string because one character can be several bytes in UTF-8; "配" is three.
std::string Repeat(const std::string& character, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += character;
  return text;
}

TEST(IfcBuilderRun, LabelsOverTheIfc4LimitAreCutThereAndKeptWholeInIfc2x3_LongLabelGuard) {
  // 300 characters; U+20BB7 takes two UTF-16 units, the measure of readers, so the first 254
  // characters fill the 255 units of an IFC4 label exactly.
  const std::string longName = Repeat("配", 253) + "\U00020BB7" + Repeat("管", 46);
  // 253 units plus the two of the last character make 255. A limit counted in characters instead
  // would let one "管" through.
  const std::string longNameCut = Repeat("配", 253) + "\U00020BB7";
  // Exactly at the limit with one unit per character, so it must stay whole and cause no warning.
  const std::string exactName = Repeat("継", 255);
  const std::string shortName = "\U00020BB7野家";
  const struct {
    const char* schema;
    const char* target;
    bool cut;
  } rows[] = {{"IFC4", "Revit", true}, {"IFC2X3", "General", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.schema);
    // The schema is part of the key because the same fixture is converted twice with different
    // targets.
    const Converted& c = ConvertOnce(std::string("labels-") + row.schema, "long-labels.xml",
                                     {{"CVN_IFC_TARGET_CAD", row.target}, {"CVN_IFC_DEBUG_LEVEL", "1"}});
    ASSERT_EQ(c.run.exitCode, 0) << c.run.output;
    const ProgramRun check = Check(c.ifc);
    EXPECT_EQ(check.exitCode, 0) << check.output;

    // web-ifc decodes every name exactly, the one above U+FFFF included.
    const nlohmann::json dump = Dump(c.ifc);
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(dump.value("schema", ""), row.schema);
    // A multiset, since a pipe and a beam both carry the long name and a set would hide the loss
    // of one of them.
    std::multiset<std::string> names;
    for (const auto& [id, product] : dump["products"].items()) names.insert(product.value("name", ""));
    const std::string fitted = row.cut ? longNameCut : longName;
    EXPECT_EQ(names, (std::multiset<std::string>{fitted, fitted, exactName, shortName}));

    // The system and layer of the group (U+7CFB 300 times), as escaped text in the file.
    const IfcFile& f = *c.file;
    // The group's character takes one UTF-16 unit, so here the limit cuts after 255 characters.
    const size_t groupCharacters = row.cut ? 255 : 300;
    ASSERT_EQ(f.Count("IFCSYSTEM"), 1u);
    EXPECT_EQ(f.Text(f.Of("IFCSYSTEM")[0], 2), "\\X2\\" + Repeat("7CFB", groupCharacters) + "\\X0\\");
    std::set<std::string> layers;
    for (int id : f.Of("IFCPRESENTATIONLAYERASSIGNMENT")) layers.insert(f.Text(id, 0));
    // With its number the layer name is 304 characters long. The cut at 255 takes the " : 7" along
    // with the last 45 characters of the name; uncut, the number follows the escaped part as plain
    // text.
    const std::string groupLayer = "\\X2\\" + Repeat("7CFB", groupCharacters) + "\\X0\\" + (row.cut ? "" : " : 7");
    EXPECT_EQ(layers.count(groupLayer), 1u);

    // One warning per cut label, naming its element or group; none for the others.
    std::vector<std::string> warnings;
    // The log lies beside the output under the same name with ".log" added.
    for (const std::string& line : ReadLines(c.ifc.string() + ".log")) {
      if (line.find("cut to 255 characters for IFC4") != std::string::npos) warnings.push_back(line);
    }
    if (!row.cut) {
      EXPECT_EQ(warnings, std::vector<std::string>{});
      continue;
    }
    const std::string warning = "[WARNING] : ";
    const std::string suffix = " cut to 255 characters for IFC4";
    const std::string group = "group (Name : \"" + Repeat("系", 300) + "\", Number : 7)";
    // Six warnings: two for each element with the long name and two for the group. Each quotes the
    // full name, not the cut one, so the source element can be found.
    for (const std::string& expected :
         {warning + "Name and ObjectType of element (Name : \"" + longName + "\", ID : 1, Type : Cylinder)" + suffix,
          warning + "Name and ObjectType of element (Name : \"" + longName + "\", ID : 101, Type : Steel Flat)" +
              suffix,
          warning + "Property \"VX_Pset_PrimitiveElement.Name\" of element (Name : \"" + longName +
              "\", ID : 1, Type : Cylinder)" + suffix,
          warning + "Property \"Pset_BeamCommon.Reference\" of element (Name : \"" + longName +
              "\", ID : 101, Type : Steel Flat)" + suffix,
          warning + "System name of " + group + suffix, warning + "Layer name of " + group + suffix}) {
      // Complete lines are compared, so each warning must appear exactly once and without
      // additions.
      EXPECT_EQ(std::count(warnings.begin(), warnings.end(), expected), 1) << expected;
    }
    for (const std::string& line : warnings) {
      // The closing quote ties the match to a complete name.
      EXPECT_EQ(line.find(exactName + "\""), std::string::npos) << line;
      // The long name contains the same first character as the short one but continues
      // differently, so its warnings do not match here.
      EXPECT_EQ(line.find(shortName), std::string::npos) << line;
    }
  }
}

struct TypeRow {
  const char* element;
  const char* product;
  const char* type;
  const char* predefined;
};

// For an element that was not converted the three strings are empty, so every comparison fails
// under the element's name.
void ExpectTypes(const IfcFile& f, const std::vector<TypeRow>& rows) {
  for (const TypeRow& row : rows) {
    SCOPED_TRACE(row.element);
    const Typed t = TypedProduct(f, row.element);
    EXPECT_EQ(t.productEntity, row.product);
    EXPECT_EQ(t.typeEntity, row.type);
    EXPECT_EQ(t.predefined, row.predefined);
  }
}

TEST(IfcBuilderRun, ProductAndTypeClassesFollowTheElementKind) {
  const IfcFile& f = *Mixed().file;
  // With default settings, duct fittings get ".BEND." while pipe types, duct segments and valves
  // stay ".NOTDEFINED.". The later tests change settings and compare against this table.
  ExpectTypes(f, {
                     {"P-1", "IFCFLOWSEGMENT", "IFCPIPESEGMENTTYPE", ".NOTDEFINED."},
                     {"FL-1", "IFCFLOWFITTING", "IFCPIPEFITTINGTYPE", ".NOTDEFINED."},
                     {"EL-1", "IFCFLOWFITTING", "IFCPIPEFITTINGTYPE", ".NOTDEFINED."},
                     {"TE-1", "IFCFLOWFITTING", "IFCPIPEFITTINGTYPE", ".NOTDEFINED."},
                     {"BX-1", "IFCFLOWFITTING", "IFCPIPEFITTINGTYPE", ".NOTDEFINED."},
                     {"RD-1", "IFCFLOWFITTING", "IFCPIPEFITTINGTYPE", ".NOTDEFINED."},
                     {"GV-1", "IFCFLOWCONTROLLER", "IFCVALVETYPE", ".NOTDEFINED."},
                     {"EL-40", "IFCFLOWFITTING", "IFCPIPEFITTINGTYPE", ".NOTDEFINED."},
                     {"D-50", "IFCFLOWSEGMENT", "IFCDUCTSEGMENTTYPE", ".NOTDEFINED."},
                     {"DE-51", "IFCFLOWFITTING", "IFCDUCTFITTINGTYPE", ".BEND."},
                     {"DH-52", "IFCFLOWFITTING", "IFCDUCTFITTINGTYPE", ".BEND."},
                     {"DS-53", "IFCFLOWFITTING", "IFCDUCTFITTINGTYPE", ".BEND."},
                     {"DC-54", "IFCFLOWFITTING", "IFCDUCTFITTINGTYPE", ".BEND."},
                 });
  // No product for the kinds outside the table, nothing from the model kind 1.
  for (const char* name : {"U-21", "U-30", "P-ignored"}) EXPECT_EQ(TypedProduct(f, name).product, 0) << name;
}

TEST(IfcBuilderRun, FlowElementTypeOneGivesPipeKindsDuctTypesButNotValves) {
  const IfcFile& f = *Mixed("flow1", {{"CVN_IFC_FLOW_ELEMENT_TYPE", "1"}}).file;
  // Only the type object changes: P-1 is still a flow segment but its type moves from pipe to
  // duct. Fittings also take over the ".BEND." of duct fittings.
  ExpectTypes(f, {
                     {"P-1", "IFCFLOWSEGMENT", "IFCDUCTSEGMENTTYPE", ".NOTDEFINED."},
                     {"EL-1", "IFCFLOWFITTING", "IFCDUCTFITTINGTYPE", ".BEND."},
                     {"RD-1", "IFCFLOWFITTING", "IFCDUCTFITTINGTYPE", ".BEND."},
                     {"GV-1", "IFCFLOWCONTROLLER", "IFCVALVETYPE", ".NOTDEFINED."},
                     {"D-50", "IFCFLOWSEGMENT", "IFCDUCTSEGMENTTYPE", ".NOTDEFINED."},
                 });
}

TEST(IfcBuilderRun, PipeInADuctNamedGroupBecomesADuctFittingOnTheDuctLayer) {
  const EnvList env = {{"CVN_IFC_EXPORT_PIPE_AS_DUCT", "1"}, {"CVN_IFC_PIPE_LAYER", "1"}, {"CVN_IFC_DUCT_LAYER", "1"}};
  const IfcFile& f = *Mixed("pipeasduct", env).file;
  // EL-40 has a pipe fitting type in the default run. EL-1 shows that pipes outside the duct group
  // are left alone.
  ExpectTypes(f, {
                     {"EL-40", "IFCFLOWFITTING", "IFCDUCTFITTINGTYPE", ".BEND."},
                     {"EL-1", "IFCFLOWFITTING", "IFCPIPEFITTINGTYPE", ".NOTDEFINED."},
                 });
  auto layers = [&](const char* name) { return LayersOf(f, RepresentationOf(f, TypedProduct(f, name).product)); };
  // Fixing the size first keeps the next comparison from passing on two empty sets.
  ASSERT_EQ(layers("EL-40").size(), 1u);
  EXPECT_EQ(layers("EL-40"), layers("D-50"));
  EXPECT_NE(layers("EL-40"), layers("EL-1"));
  EXPECT_EQ(layers("EL-1"), layers("P-1"));
}

TEST(IfcBuilderRun, EveryElementHasATypeOfItsOwnMappingItsRepresentation) {
  const IfcFile& f = *Mixed().file;
  const size_t products = f.Count("IFCFLOWSEGMENT") + f.Count("IFCFLOWFITTING") + f.Count("IFCFLOWCONTROLLER");
  // Flow products only. The two beams have no type relation, so the next line can require one
  // relation for each product counted here.
  EXPECT_EQ(products, 16u);
  EXPECT_EQ(f.Count("IFCRELDEFINESBYTYPE"), products);
  std::set<int> types;
  for (int rel : f.Of("IFCRELDEFINESBYTYPE")) {
    const std::vector<int> related = References(f.At(rel).args.at(4));
    ASSERT_EQ(related.size(), 1u);
    const int type = References(f.At(rel).args.at(5)).at(0);
    // insert reports false when an earlier product already used this type.
    EXPECT_TRUE(types.insert(type).second) << "type #" << type << " shared";
    const std::vector<int> maps = References(f.At(type).args.at(6));
    ASSERT_EQ(maps.size(), 1u);
    // Argument 1 of the map is the mapped representation. It must be the very instance the product
    // uses, not an equal copy.
    EXPECT_EQ(References(f.At(maps[0]).args.at(1)), std::vector<int>{RepresentationOf(f, related[0])});
  }
}

TEST(IfcBuilderRun, StraightDuctIsPlacedAtItsCornerAndEqualPointsAreShared) {
  const IfcFile& f = *Mixed().file;
  // Compared as written: STEP reals keep the decimal point and drop trailing zeros.
  EXPECT_EQ(f.At(PlacementPoint(f, TypedProduct(f, "D-50").product)).args.at(0), "(90.,0.,-20.)");
  // Both calls return instance numbers, so equality means that the two pipes refer to one point.
  EXPECT_EQ(PlacementPoint(f, TypedProduct(f, "P-1").product),
            PlacementPoint(f, TypedProduct(f, "P-2 same point").product));
  std::set<std::string> coordinates;
  // The written coordinates of all points are collected, so a repeated point anywhere in the file
  // fails, not just at placements.
  for (int id : f.Of("IFCCARTESIANPOINT")) {
    EXPECT_TRUE(coordinates.insert(f.At(id).args.at(0)).second) << "point " << f.At(id).args.at(0) << " twice";
  }
}

TEST(IfcBuilderRun, WebIfcSeesEveryConvertibleElementWithGeometry) {
  const nlohmann::json dump = Dump(Mixed().ifc);
  ASSERT_TRUE(dump.is_object());
  std::set<std::string> names;
  for (const auto& [id, product] : dump["products"].items()) {
    // A product without the field counts as having no triangles and fails.
    EXPECT_GT(product.value("triangles", 0), 0) << product.value("name", "");
    names.insert(product.value("name", ""));
  }
  // The 16 flow products and the two beams. Elements that could not be converted must be absent,
  // so the comparison is with the complete set.
  EXPECT_EQ(names,
            (std::set<std::string>{"P-1", "FL-1", "EL-1", "TE-1", "BX-1", "RD-1", "GV-1", "P-2 same point", "P-20",
                                   "P-22", "EL-40", "D-50", "DE-51", "DH-52", "DS-53", "DC-54", "FB-1", "L-1"}));
}

TEST(IfcBuilderRun, InputWithoutModelsGivesTheProjectStructureOnly) {
  const Converted& c = ConvertOnce("nomodel", "no-model.xml", {{"CVN_IFC_DEBUG_LEVEL", "1"}});
  ASSERT_EQ(c.run.exitCode, 0) << c.run.output;
  // A file without any product must still satisfy the checker.
  EXPECT_EQ(Check(c.ifc).exitCode, 0);
  const IfcFile& f = *c.file;
  EXPECT_EQ(f.Count("IFCBUILDINGSTOREY"), 1u);
  EXPECT_EQ(f.Count("IFCSHAPEREPRESENTATION"), 0u);
  EXPECT_EQ(f.Count("IFCRELCONTAINEDINSPATIALSTRUCTURE"), 0u);
  const std::string log = ReadText(c.ifc.string() + ".log");
  EXPECT_NE(log.find("[WARNING] : The input holds no primitive model"), std::string::npos) << log;
  EXPECT_NE(ReadText(c.ifc).find("FILE_SCHEMA(('IFC2X3'));"), std::string::npos);
}

TEST(IfcBuilderRun, SamplePlantConvertsEveryElementWithAShape) {
  vxbase::VxmFiles input;
  const std::string sample = std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant.xml";
  vxbase::VxuProjectFile::ReadPrimitiveXmlFile(std::u16string(sample.begin(), sample.end()), input);
  // The expected names are taken from the sample itself, so it can be extended without changing
  // this test. Names may repeat, hence the multiset.
  std::multiset<std::string> expected;
  for (const vxbase::VxmPrimitiveModel* model : input.GetPrimitiveModelArray()) {
    const int kind = model->GetModelKind();
    // Kind 2 keeps its members in the steel array, kinds 0 and 3 in the element array. Models of
    // other kinds add no expected names.
    if (kind == 2) {
      for (const auto* member : model->GetPrimitiveElementSteelArray())
        expected.insert(ConvertWideToUtf8(member->GetName()));
    } else if (kind == 0 || kind == 3) {
      for (const auto* element : model->GetPrimitiveElementArray())
        expected.insert(ConvertWideToUtf8(element->GetName()));
    }
  }
  // Without this, an unread sample and an empty conversion would agree with each other.
  ASSERT_FALSE(expected.empty());

  for (const char* target : {"General", "Revit"}) {
    SCOPED_TRACE(target);
    varnox::testing::ScopedTempDir folder;
    const ProgramRun run =
        RunProgram({Program(), sample, "plant.ifc"}, folder.path(), {{"CVN_IFC_TARGET_CAD", target}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const ProgramRun check = Check(folder.path() / "plant.ifc");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const nlohmann::json dump = Dump(folder.path() / "plant.ifc");
    ASSERT_TRUE(dump.is_object());
    std::multiset<std::string> names;
    for (const auto& [id, product] : dump["products"].items()) {
      // Products without triangles are left out, so an element that lost its shape shows up as a
      // missing name.
      if (product.value("triangles", 0) > 0) names.insert(product.value("name", ""));
    }
    EXPECT_EQ(names, expected);
  }
}

// The comment is written over the banner of a file already saved: when that fails (here the
// file is not there to open), the file stays as saved and the failure is logged as a warning.
TEST(IfcBuilderHeaderComment, AFailedPatchIsLoggedAsAWarning_UncheckedPatchGuard) {
  varnox::testing::ScopedTempDir dir;
  std::vector<std::string> lines;
  {
    // The capture lives only in this block; its lines are copied out before it ends.
    varnox::testing::LogCapture log;
    IfcBuilder builder(nullptr);
    builder.Initialize();
    // The folder "gone" is never created, so opening the file in it must fail.
    builder.GetDesign()->SetDirectory((dir.path() / "gone").string().c_str());
    builder.GetDesign()->SetPath("out.ifc");
    builder.GetDesign()->SetExtension("ifc");
    // The hook of an earlier save saw the banner at byte 12.
    FILE* banner = std::tmpfile();
    ASSERT_NE(banner, nullptr);
    // These 12 characters leave the stream at position 12, the offset to be recorded.
    std::fputs("ISO-10303-21", banner);
    RoseOutputStream stream(banner);
    // Called on the class, not on the builder, so the offset is kept outside any one builder. It
    // has to be recorded before the comment is written.
    IfcBuilder::RecordHeaderCommentOffset(&stream);
    ASSERT_EQ(IfcBuilder::GetHeaderCommentOffset(), 12);
    // The target is the path set on the design, not the temporary file, which served only to
    // supply the offset.
    builder.WriteHeaderComment();
    std::fclose(banner);
    lines = log.Lines();
  }
  const std::string wanted = "[WARNING] : The header comment could not be written into \"" +
                             (dir.path() / "gone" / "out.ifc").string() + "\": No such file or directory";
  // A substring search, so the logger may put text around the message.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(wanted) != std::string::npos;
  })) << wanted;
}

}  // namespace
