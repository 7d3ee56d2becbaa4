// Every shape of the case table written into an IFC file (IFC4 and IFC2X3), checked by the
// independent readers: ifc-check finds nothing, and web-ifc (ifc-dump) builds for each element a
// bounding box that matches the box computed from the element's own data within 0.01 mm.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "bimexport/ifcutil.h"
#include "tests/bimexport/shapedata/ifcreaders.h"
#include "tests/bimexport/shapedata/sweptsolidcases.h"
#include "tests/bimexport/shapedata/shapeconverterfixture.h"

namespace {

using namespace vxbase;

constexpr double kToleranceMm = 0.01;

// The name serves twice: as the suffix of the test's name and as the schema text that the dump
// must report. The version goes to IfclibSetSchemaVersion.
struct SchemaRow {
  const char* name;
  int version;
};
// GoogleTest finds this by argument-dependent lookup and prints the schema name for a parameter,
// where it would otherwise print the struct's raw bytes.
void PrintTo(const SchemaRow& row, std::ostream* out) { *out << row.name; }

// One test body runs once per schema. The order is BeginFile, then Convert and AddProduct for each
// element, then Save.
class SweptSolidFile : public SweptSolidFixture, public ::testing::WithParamInterface<SchemaRow> {
protected:
  // A project with its units and the model context, as a minimal file around the elements.
  void BeginFile() {
    IfclibInitialize();
    IfclibSetSchemaVersion(&design, GetParam().version);
    design.InitializeHeader();
    // The source has a fixed seed and is installed before the first SetGlobalId, so that the
    // project and the products all draw their ids from it.
    SetGuidSource(MakeSeededGuidSource(7));
    context = IfcGeometricRepresentationContext::NewInDesign(&design);
    context->ContextType("Model");
    context->CoordinateSpaceDimension(3);
    context->Precision(1e-5);
    context->WorldCoordinateSystem(Placement({0, 0, 0}));
    IfcProject* project = IfcProject::NewInDesign(&design);
    SetGlobalId(project);
    SetOwnerHistory(&design, project);
    project->Name("swept solids");
    project->RepresentationContexts()->AddUnique(context);
    project->UnitsInContext(CreateUnitAssignment(&design));
  }

  // Only the location is set. IFC then takes the default axes, so the placement moves a shape
  // without turning it, and the expected boxes need no rotation.
  IfcAxis2Placement* Placement(const readerbox::V3& at) {
    IfcAxis2Placement3D* axes = IfcAxis2Placement3D::NewInDesign(&design);
    axes->Location(values.GetCartesianPoint(3, at.x, at.y, at.z));
    IfcAxis2Placement* select = IfcAxis2Placement::NewInDesign(&design);
    select->_IfcAxis2Placement3D(axes);
    return select;
  }

  // A product holding the representation, placed where the builder places the element: at its
  // reference point, a straight duct at its reference point minus its half-vectors.
  void AddProduct(const std::string& name, const VxmPrimitiveElement& element, IfcShapeRepresentation* representation) {
    // For example, a straight duct at (100, 0, 0) with half-vectors (0, 20, 0) and (0, 0, 10) is
    // placed at (100, -20, -10), the corner of its section. Other elements keep their reference
    // point.
    readerbox::V3 at = sweptcases::ToV3(element.GetRefPoint());
    if (element.GetElementType() == PRIMITIVE_DUCT_STRAIGHT) {
      const auto& duct = static_cast<const VxmPrimitiveElementDuctStraight&>(element);
      at = at - sweptcases::ToV3(duct.GetVecW()) - sweptcases::ToV3(duct.GetVecH());
    }
    // No parent placement is set, so the location counts in world coordinates, as the expected box
    // does.
    IfcLocalPlacement* placement = IfcLocalPlacement::NewInDesign(&design);
    placement->RelativePlacement(Placement(at));
    // The representation is tied here to the context that BeginFile made, so BeginFile must have
    // run first.
    representation->ContextOfItems(context);
    IfcProductDefinitionShape* shape = IfcProductDefinitionShape::NewInDesign(&design);
    shape->Representations()->Append(representation);
    IfcProduct* product = nullptr;
    if (VxmPrimitiveElement::IsSteelType(element.GetElementType())) {
      product = IfcBeam::NewInDesign(&design);
    } else {
      product = IfcFlowSegment::NewInDesign(&design);
    }
    SetGlobalId(product);
    SetOwnerHistory(&design, product);
    product->Name(name);
    product->ObjectPlacement(placement);
    product->Representation(shape);
  }

  // Returns the path the design reports after saving, which the readers and the final removal use.
  // A failed save is recorded with EXPECT_TRUE because the ASSERT macros cannot be used in a
  // function that returns a value.
  std::string Save() {
    const std::string file = scratch.File("swept.ifc");
    design.SetPath(file.c_str());
    design.SetExtension("ifc");
    design.SetFormat("step");
    EXPECT_TRUE(design.Save()) << design.LastError();
    return design.GetSavePath();
  }

  // Null until BeginFile sets it; every product's representation then shares this one context.
  IfcGeometricRepresentationContext* context = nullptr;
};

TEST_P(SweptSolidFile, ReadersShowEveryShapeWhereTheElementIs) {
  BeginFile();
  group.SetGroupColor({0.2f, 0.4f, 0.6f});
  // Elements that get no shape: what their conversion leaves in the design must not make the
  // file invalid.
  EXPECT_EQ(Convert(group.AddChildPrimitiveElement<VxmPrimitiveElementSteelRoundPipe>(1, u"refused")), nullptr);
  EXPECT_EQ(Convert(group.AddChildPrimitiveElement<VxmPrimitiveElementSteelCustom>(2, u"no loop")), nullptr);
  // The tee has both axes and a main radius of 10, so the missing branch radius is what is left to
  // refuse.
  auto& tee = group.AddChildPrimitiveElement<VxmPrimitiveElementTee>(3, u"no branch radius");
  tee.SetAxis1({100, 0, 0});
  tee.SetRadius1(10);
  tee.SetAxis3({0, 50, 0});
  EXPECT_EQ(Convert(tee), nullptr);
  std::vector<sweptcases::ShapeCase> cases = sweptcases::PipeAndDuctCases();
  // The steel cases run in both modes. The row's flag goes to Convert and to ExpectedBox alike, so
  // shape and expectation follow the same mode.
  for (bool arbitrary : {false, true}) {
    for (auto& row : sweptcases::SteelCases(arbitrary)) cases.push_back(row);
  }
  // Keyed by case name, which is also the product's name in the file. Names must therefore be
  // unique across all the cases, or a later box would replace an earlier one.
  std::map<std::string, readerbox::Box> expected;
  for (const sweptcases::ShapeCase& row : cases) {
    const VxmPrimitiveElement& element = row.make(group);
    IfcShapeRepresentation* representation = Convert(element, row.arbitrarySteel);
    // Stops the test here, since AddProduct dereferences the representation.
    ASSERT_NE(representation, nullptr) << row.name;
    AddProduct(row.name, element, representation);
    expected[row.name] = sweptcases::ExpectedBox(element, row.arbitrarySteel);
  }
  const std::string file = Save();

  const ifcreaders::ToolRun check = ifcreaders::Check(file);
  // A finding here does not end the test, so the boxes are still compared. The dump below must
  // succeed, because its output is parsed as JSON.
  EXPECT_EQ(check.exitCode, 0) << check.out;
  const ifcreaders::ToolRun dump = ifcreaders::Dump(file);
  ASSERT_EQ(dump.exitCode, 0) << dump.out;
  const nlohmann::json report = nlohmann::json::parse(dump.out);
  EXPECT_EQ(report["schema"], GetParam().name);

  // The report lists products by id, so they are keyed again by name to meet the expected boxes.
  std::map<std::string, nlohmann::json> shown;
  for (const auto& [id, product] : report["products"].items()) shown[product["name"].get<std::string>()] = product;
  for (const auto& [name, box] : expected) {
    SCOPED_TRACE(name);
    ASSERT_EQ(shown.count(name), 1u);
    const nlohmann::json& product = shown.at(name);
    // A product can be listed and still have no mesh; this catches a shape that the reader could
    // not build.
    EXPECT_GT(product["triangles"].get<int>(), 0);
    // The first index picks the corner and the second the axis, matching the report's "min" and
    // "max" arrays in x, y, z order.
    const double want[2][3] = {{box.min.x, box.min.y, box.min.z}, {box.max.x, box.max.y, box.max.z}};
    const char* corner[2] = {"min", "max"};
    for (int c = 0; c < 2; ++c) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(product[corner[c]][k].get<double>(), want[c][k], kToleranceMm) << corner[c] << " "
                                                                                   << "xyz"[k];
      }
    }
  }
  std::filesystem::remove(file);
}

// The generator gives each run its schema name as suffix in place of an index; GoogleTest accepts
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Schemas, SweptSolidFile, ::testing::Values(SchemaRow{"IFC4", 1}, SchemaRow{"IFC2X3", 2}),
                         [](const ::testing::TestParamInfo<SchemaRow>& info) { return std::string(info.param.name); });

}  // namespace
