// A small design made only with the IFC helpers (project structure, owner history, units,
// property sets with a list value, shared points and styles, layers), saved in both schemas
// and read back by the independent checker and dumper.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bimexport/cvifclayer.h"
#include "bimexport/cvifcoutputconfig.h"
#include "bimexport/cvifcvalueelementarray.h"
#include "bimexport/ifcutil.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmprimitivemodel.h"

namespace {

// Status stays -1 when the pipe can't be opened or the command ends by a signal, so a caller that
// expects 0 fails in those cases too.
struct ToolRun {
  int status = -1;
  std::string output;
};

// Runs a command and collects its standard output and error.
ToolRun RunTool(const std::string& command) {
  ToolRun run;
  // The shell folds standard error into the same pipe, so a failed expectation can print the
  // tool's own messages with its normal output.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Reading goes on until fread returns 0. Appending by byte count keeps NUL bytes that a C-string
  // append would cut off.
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  // pclose waits for the command to end and gives a wait status, not an exit code, so the code has
  // to be unpacked from it. The pipe is read to the end first, so the command can't block on a
  // full pipe.
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// popen hands the command to a shell. The single quotes keep a path with spaces together as one
// argument.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Builds an unrotated placement moved by x along the X axis. The point and both directions come
// from the caches, so placements with equal values share instances. The instance counts expected
// at the end of the test depend on that.
IfcAxis2Placement* Placement(RoseDesign* design, CVIfcValueElementArray& caches, double x) {
  IfcAxis2Placement3D* axes = IfcAxis2Placement3D::NewInDesign(design);
  axes->Location(caches.GetCartesianPoint(3, x, 0.0, 0.0));
  axes->Axis(caches.GetDirection(3, 0, 0, 1));
  axes->RefDirection(caches.GetDirection(3, 1, 0, 0));
  IfcAxis2Placement* select = IfcAxis2Placement::NewInDesign(design);
  select->_IfcAxis2Placement3D(axes);
  return select;
}

// A tetrahedron of shared points, styled by colour, as one body representation.
IfcShapeRepresentation* Tetrahedron(RoseDesign* design, CVIfcValueElementArray& caches,
                                    IfcRepresentationContext* context, double size) {
  IfcCartesianPoint* p[4] = {caches.GetCartesianPoint(3, 0.0, 0.0, 0.0), caches.GetCartesianPoint(3, size, 0.0, 0.0),
                             caches.GetCartesianPoint(3, 0.0, size, 0.0), caches.GetCartesianPoint(3, 0.0, 0.0, size)};
  // Corners run anticlockwise seen from outside, so the face normals point outward. For example,
  // 0, 2, 1 goes from the origin to +Y and then +X, which gives a normal along -Z. Each edge is
  // used by two faces in opposite directions, which closes the shell.
  const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
  IfcClosedShell* shell = IfcClosedShell::NewInDesign(design);
  for (const auto& corners : faces) {
    IfcPolyLoop* loop = IfcPolyLoop::NewInDesign(design);
    for (int c : corners) loop->Polygon()->Append(p[c]);
    IfcFaceOuterBound* bound = IfcFaceOuterBound::NewInDesign(design);
    bound->Bound(loop);
    bound->Orientation(true);
    IfcFace* face = IfcFace::NewInDesign(design);
    face->Bounds()->AddUnique(bound);
    shell->CfsFaces()->AddUnique(face);
  }
  IfcFacetedBrep* brep = IfcFacetedBrep::NewInDesign(design);
  brep->Outer(shell);

  // The styled item points at the brep and not the other way round, so the brep alone goes into
  // the body's items.
  IfcStyledItem* styled = IfcStyledItem::NewInDesign(design);
  styled->Item(brep);
  IfcStyleAssignmentSelect* style = IfcStyleAssignmentSelect::NewInDesign(design);
  // Both products ask for the same colour, and the test expects a single surface style for the two
  // of them.
  style->_IfcPresentationStyleAssignment(caches.GetSurfaceStyle(0.2, 0.4, 0.6));
  styled->Styles()->AddUnique(style);

  IfcShapeRepresentation* body = IfcShapeRepresentation::NewInDesign(design);
  body->ContextOfItems(context);
  body->RepresentationIdentifier("Body");
  body->RepresentationType("Brep");
  body->Items()->AddUnique(brep);
  return body;
}

// Makes one product with its own placement, body and layer entry. The size is fixed at 100, so the
// two products use the same four corner points while each has its own brep.
template <class Product>
Product* PlacedProduct(RoseDesign* design, CVIfcValueElementArray& caches, IfcRepresentationContext* context,
                       IfcPresentationLayerAssignment* layer, const char* name, double x) {
  Product* product = Product::NewInDesign(design);
  SetGlobalId(product);
  SetOwnerHistory(design, product);
  product->Name(name);
  IfcLocalPlacement* placement = IfcLocalPlacement::NewInDesign(design);
  placement->RelativePlacement(Placement(design, caches, x));
  product->ObjectPlacement(placement);
  IfcShapeRepresentation* body = Tetrahedron(design, caches, context, 100.0);
  IfcProductDefinitionShape* shape = IfcProductDefinitionShape::NewInDesign(design);
  shape->Representations()->Append(body);
  product->Representation(shape);
  // The layer holds the shape representation, not the product, and reaches it through a select
  // instance.
  IfcLayeredItem* item = IfcLayeredItem::NewInDesign(design);
  item->_IfcRepresentation(body);
  layer->AssignedItems()->AddUnique(item);
  return product;
}

template <class Spatial>
Spatial* SpatialElement(RoseDesign* design, const char* name) {
  Spatial* element = Spatial::NewInDesign(design);
  SetGlobalId(element);
  SetOwnerHistory(design, element);
  element->Name(name);
  // IFC2X3 requires a composition type on spatial elements, while IFC4 makes it optional. Setting
  // it suits both schemas.
  element->CompositionType(IfcElementCompositionEnum::ELEMENT);
  return element;
}

// Builds the design in the schema version and saves it into the directory.
std::filesystem::path BuildAndSave(int schemaVersion, const std::filesystem::path& directory) {
  // Must come before the first SetGlobalId, so that the ids are drawn from the seeded sequence and
  // repeat from run to run.
  SetGuidSource(MakeSeededGuidSource(2024));
  RoseDesign design("helpers");
  // Version 1 is IFC4 and 2 is IFC2X3. It is set before the header and the first instance are
  // made.
  IfclibSetSchemaVersion(&design, schemaVersion);
  design.InitializeHeader();
  // Declared after the design, so the caches are destroyed before the design they point to.
  CVIfcValueElementArray caches;
  caches.Initialize();
  caches.SetDesign(&design);

  IfcProject* project = IfcProject::NewInDesign(&design);
  SetGlobalId(project);
  SetOwnerHistory(&design, project);
  project->Name("");
  project->UnitsInContext(CreateUnitAssignment(&design));
  IfcGeometricRepresentationContext* context = IfcGeometricRepresentationContext::NewInDesign(&design);
  context->ContextType("Model");
  context->CoordinateSpaceDimension(3);
  context->Precision(1e-5);
  context->WorldCoordinateSystem(Placement(&design, caches, 0.0));
  project->RepresentationContexts()->AddUnique(context);

  IfcSite* site = SpatialElement<IfcSite>(&design, "Site");
  IfcBuilding* building = SpatialElement<IfcBuilding>(&design, "Building");
  IfcBuildingStorey* storey = SpatialElement<IfcBuildingStorey>(&design, "Storey");
  // Project, site, building and storey form one chain of aggregation. The products are attached to
  // the storey by containment instead.
  CreateRelAggregates(&design, project, site);
  CreateRelAggregates(&design, site, building);
  CreateRelAggregates(&design, building, storey);

  // The group is a reference obtained from the model, so the model stays alive while the layers
  // use it. Its name mixes Japanese characters and quotes to exercise text encoding in the saved
  // file.
  vxbase::VxmPrimitiveModel model{0, 0};
  vxbase::VxmPrimitiveGroup& group = model.AddRootPrimitiveGroup(3, u"\u914d\u7ba1 'A'");
  CVIfcOutputConfig config;  // PipeLayer 2: one layer per group
  const CVIfcLayer layers(&design, &config);
  IfcPresentationLayerAssignment* beamLayer =
      layers.GetPresentationLayer(layers.GetBeamLayerName(), CVIfcLayer::kBeamLayerDesignName);

  IfcBeam* beam = PlacedProduct<IfcBeam>(&design, caches, context, beamLayer, "H-100", 0.0);
  IfcFlowSegment* pipe =
      PlacedProduct<IfcFlowSegment>(&design, caches, context, layers.GetPipeLayer(&group), "P-1", 500.0);
  // The relation starts with the beam and the pipe is added to it, so both products share one
  // containment relation.
  IfcRelContainedInSpatialStructure* contained = CreateRelContainedInSpatialStructure(&design, storey, beam);
  contained->RelatedElements()->AddUnique(pipe);

  // Port occurs three times and should become one list value, while the other names give single
  // values. The second set checks that non-ASCII text, quotes and a backslash survive saving and
  // reading.
  CreatePropertySet(&caches,
                    {{"Pset_Test", {{"Size", "25A"}, {"Material", "SGP"}, {"Port", "1"}, {"Port", "2"}, {"Port", "3"}}},
                     {"VX_Pset_PrimitiveElement", {{"Name", "\xe9\x85\x8d\xe7\xae\xa1 'A' \\"}}}},
                    beam);
  // Size 25A equals the beam's, so this adds a property set and a relation but should add no
  // single value.
  CreatePropertySet(&caches, {{"Pset_Test", {{"Size", "25A"}}}}, pipe);

  design.SetDirectory(directory.c_str());
  design.SetPath(schemaVersion == 1 ? "helpers_ifc4" : "helpers_ifc2x3");
  design.SetExtension("ifc");
  design.SetFormat("step");
  // A non-fatal check lets the GUID source be reset below even when saving fails. The caller then
  // stops if the file doesn't exist.
  EXPECT_TRUE(design.Save()) << design.LastError();
  SetGuidSource(nullptr);
  return design.GetSavePath();
}

// The test parameter is the schema version. Each case works in its own temporary directory.
class HelperDesignCheck : public ::testing::TestWithParam<int> {
protected:
  static void SetUpTestSuite() { IfclibInitialize(); }
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X characters in place, so it needs this writable string. An unset
    // or empty TMPDIR falls back to /tmp.
    std::string pattern = (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/ifcutil_check_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory); }
  std::filesystem::path directory;
};

}  // namespace

TEST_P(HelperDesignCheck, PassesIfcCheckAndReadsBack) {
  const std::filesystem::path file = BuildAndSave(GetParam(), directory);
  ASSERT_TRUE(std::filesystem::exists(file));

  const ToolRun check = RunTool(std::string(VARNOX_TOOLS) + "/ifc-check/ifc-check " + Quoted(file));
  EXPECT_EQ(check.status, 0) << check.output;
  // The comma after the schema name makes the match cover the whole name, not just its beginning.
  EXPECT_NE(check.output.find(GetParam() == 1 ? ": IFC4," : ": IFC2X3,"), std::string::npos) << check.output;

  const ToolRun dump = RunTool(std::string(VARNOX_TOOLS) + "/ifc-check/ifc-dump " + Quoted(file));
  ASSERT_EQ(dump.status, 0) << dump.output;
  // One owner history, shared single values, one list value, one style, two layers.
  for (const char* count :
       {"  IfcOwnerHistory 1\n", "  IfcPropertySingleValue 3\n", "  IfcPropertyListValue 1\n",
        "  IfcPresentationStyleAssignment 1\n", "  IfcSurfaceStyle 1\n", "  IfcPresentationLayerAssignment 2\n",
        "  IfcCartesianPoint 5\n", "  IfcDirection 2\n", "  IfcRelDefinesByProperties 3\n", "  IfcSIUnit 3\n"}) {
    // The newline in each text stops a count of 1 from matching 10 or more. The five points are
    // the origin, three corners at 100 and the pipe's location at 500. The three SI units are
    // length, area and the radian behind the degree. The three property relations are two for the
    // beam and one for the pipe.
    EXPECT_NE(dump.output.find(count), std::string::npos) << count << "\n" << dump.output;
  }
  // The dumper lists names in sorted order, shows the list as an array and doubles the backslash
  // as JSON does. The last text is the pipe's, since the beam's Pset_Test starts with Material.
  for (const char* values : {"\"Pset_Test\":{\"Material\":\"SGP\",\"Port\":[\"1\",\"2\",\"3\"],\"Size\":\"25A\"}",
                             "\"VX_Pset_PrimitiveElement\":{\"Name\":\"\xe9\x85\x8d\xe7\xae\xa1 'A' \\\\\"}",
                             "{\"Pset_Test\":{\"Size\":\"25A\"}}"}) {
    EXPECT_NE(dump.output.find(values), std::string::npos) << values << "\n" << dump.output;
  }
}

// Names the cases by schema, so test output shows IFC4 or IFC2X3 rather than an index.
INSTANTIATE_TEST_SUITE_P(Schemas, HelperDesignCheck, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "IFC4" : "IFC2X3"; });
