// Faceted shapes written into IFC4 and IFC2X3 files and read back by the independent readers:
// the schema check finds nothing, and web-ifc's box of every product agrees with the box of the
// element's ideal body and, for the kinds that also have one, with the box of the swept form.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "bimexport/cvifclog.h"
#include "bimexport/cvifcoutputconfig.h"
#include "bimexport/cvifcvalueelementarray.h"
#include "bimexport/ifcutil.h"
#include "bimexport/shapedata/cvifcshapefacetedbrep.h"
#include "bimexport/shapedata/cvifcshapesweptsolid.h"
#include "bimexport/shapedata/facetedcases.h"
#include "fixtures/scopedtempdir.h"
#include "tests/bimexport/shapedata/ifcreaders.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmprimitivemodel.h"

namespace {

// A design with a project, its units and one model context, to which products are added.
class MinimalFile {
public:
  // The steps depend on each other: SetGlobalId draws from the GUID source, and Placement() takes
  // its point from m_values, so the seeded source, the schema version and the value array's design
  // have to be in place before the project and context are built.
  explicit MinimalFile(int schemaVersion) {
    IfclibInitialize();
    // The fixed seed makes the GlobalIds repeatable from run to run. The source is set outside
    // this object, which is why the destructor resets it.
    SetGuidSource(MakeSeededGuidSource(8));
    IfclibSetSchemaVersion(&m_design, schemaVersion);
    m_design.InitializeHeader();
    m_values.Initialize();
    m_values.SetDesign(&m_design);
    IfcProject* project = IfcProject::NewInDesign(&m_design);
    SetGlobalId(project);
    SetOwnerHistory(&m_design, project);
    project->Name("faceted shapes");
    project->UnitsInContext(CreateUnitAssignment(&m_design));
    m_context = IfcGeometricRepresentationContext::NewInDesign(&m_design);
    m_context->ContextType("Model");
    m_context->CoordinateSpaceDimension(3);
    m_context->Precision(1e-5);
    m_context->WorldCoordinateSystem(Placement());
    project->RepresentationContexts()->AddUnique(m_context);
  }

  RoseDesign* Design() { return &m_design; }
  CVIfcValueElementArray* Values() { return &m_values; }

  // A flow segment named `name` at the origin with the representation as its body.
  void AddProduct(const char* name, IfcShapeRepresentation* representation) {
    // The converters are not given the model context, so it is attached here. This has to happen
    // for each representation before saving.
    representation->ContextOfItems(m_context);
    IfcProductDefinitionShape* shape = IfcProductDefinitionShape::NewInDesign(&m_design);
    shape->Representations()->Append(representation);
    IfcLocalPlacement* placement = IfcLocalPlacement::NewInDesign(&m_design);
    // An identity placement leaves the coordinates the reader reports equal to those in the
    // element's own frame, which is the frame the ideal boxes are given in.
    placement->RelativePlacement(Placement());
    IfcFlowSegment* segment = IfcFlowSegment::NewInDesign(&m_design);
    SetGlobalId(segment);
    SetOwnerHistory(&m_design, segment);
    segment->Name(name);
    segment->ObjectPlacement(placement);
    segment->Representation(shape);
  }

  bool Save(const std::string& directory, const std::string& name) {
    m_design.SetDirectory(directory.c_str());
    m_design.SetPath(name.c_str());
    m_design.SetExtension("ifc");
    m_design.SetFormat("step");
    return m_design.Save();
  }
  // Built by the design from the parts given to Save, so it is meaningful after that call. The
  // readers are handed this path.
  std::string SavePath() const { return m_design.GetSavePath(); }
  ~MinimalFile() { SetGuidSource(nullptr); }

private:
  // Makes a fresh placement on each call. Axis and reference direction stay unset, which IFC reads
  // as the z and x axes. The entity is wrapped in the select type because the attributes it is
  // assigned to take the select.
  IfcAxis2Placement* Placement() {
    IfcAxis2Placement3D* axes = IfcAxis2Placement3D::NewInDesign(&m_design);
    axes->Location(m_values.GetCartesianPoint(3, 0.0, 0.0, 0.0));
    IfcAxis2Placement* select = IfcAxis2Placement::NewInDesign(&m_design);
    select->_IfcAxis2Placement3D(axes);
    return select;
  }

  // Declared before m_values, which keeps a pointer to it, so the design is destroyed after the
  // array.
  RoseDesign m_design{"faceted"};
  CVIfcValueElementArray m_values;
  IfcGeometricRepresentationContext* m_context = nullptr;
};

// The members have no initial values; whoever creates a box has to fill all three axes.
struct ReadBox {
  std::array<double, 3> min, max;
};

// web-ifc's box of every product by name.
std::map<std::string, ReadBox> ProductBoxes(const nlohmann::json& dump) {
  std::map<std::string, ReadBox> boxes;
  for (const auto& [id, product] : dump.at("products").items()) {
    // A name may be null in the report, and get<std::string> would throw on it.
    if (!product.at("name").is_string()) continue;
    ReadBox box;
    for (int i = 0; i < 3; ++i) {
      box.min[i] = product.at("min").at(i).get<double>();
      box.max[i] = product.at("max").at(i).get<double>();
    }
    // Products with the same name would overwrite each other, so the test depends on distinct case
    // names and on the prefix from SweptName.
    boxes[product.at("name").get<std::string>()] = box;
  }
  return boxes;
}

// Within 2% of the ideal body's largest side.
void ExpectBoxNear(const ReadBox& read, const ReadBox& expected, const facetedcases::IdealBox& ideal) {
  // The margin scales with the body: the 20 x 20 x 100 cylinder gets 0.02 * 100 = 2 on every axis,
  // the short ones too. It leaves room for flat facets that cut inside a round surface.
  const double margin = 0.02 * ideal.LargestSide();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(read.min[i], expected.min[i], margin) << "axis " << i;
    EXPECT_NEAR(read.max[i], expected.max[i], margin) << "axis " << i;
  }
}

std::string SweptName(const char* name) { return std::string("swept ") + name; }

// Puts all shapes of one schema into a single file, so each reader runs once per schema and the
// results are matched back to the rows by product name.
TEST(FacetedBrepFile, ReadersAcceptEveryShapeAndAgreeOnItsBox) {
  const struct {
    const char* name;
    // The number goes to IfclibSetSchemaVersion, while the name is also what the reader must
    // report as the schema, so the two have to stay paired.
    int version;
  } schemas[] = {{"IFC4", 1}, {"IFC2X3", 2}};
  for (const auto& schema : schemas) {
    SCOPED_TRACE(schema.name);
    vxbase::VxmPrimitiveModel model(3, 0);
    vxbase::VxmPrimitiveGroup& group = model.AddRootPrimitiveGroup(1, u"line");
    group.SetGroupColor({0.2f, 0.4f, 0.6f});
    CVIfcOutputConfig config;
    MinimalFile file(schema.version);
    int id = 1;
    for (const facetedcases::ShapeCase& row : facetedcases::ShapeCases()) {
      const vxbase::VxmPrimitiveElement& element = row.make(group, id++);
      CVIfcShapeFacetedBrep converter(file.Design(), &config, file.Values(), &element);
      IfcShapeRepresentation* representation = converter.Convert();
      // Fatal, because AddProduct uses the pointer at once.
      ASSERT_NE(representation, nullptr) << row.name;
      file.AddProduct(row.name, representation);
      if (row.hasSweptForm) {
        // The swept form of the same element becomes a product of its own, so that the reader
        // reports a separate box for it.
        CVIfcShapeSweptSolid swept(file.Design(), &config, file.Values(), &element, false);
        IfcShapeRepresentation* sweptRepresentation = swept.Convert();
        ASSERT_NE(sweptRepresentation, nullptr) << row.name;
        file.AddProduct(SweptName(row.name).c_str(), sweptRepresentation);
      }
    }
    const varnox::testing::ScopedTempDir folder;
    ASSERT_TRUE(file.Save(folder.path().string(), std::string("faceted_") + schema.name));
    const std::string path = file.SavePath();

    const ifcreaders::ToolRun check = ifcreaders::Check(path);
    // Not fatal: the boxes are still compared when the schema check complains.
    EXPECT_EQ(check.exitCode, 0) << check.out;
    const ifcreaders::ToolRun dump = ifcreaders::Dump(path);
    // Fatal, because the output of a failed run need not be JSON to parse.
    ASSERT_EQ(dump.exitCode, 0) << dump.out;
    const nlohmann::json report = nlohmann::json::parse(dump.out);
    EXPECT_EQ(report.at("schema").get<std::string>(), schema.name);
    const std::map<std::string, ReadBox> boxes = ProductBoxes(report);
    for (const facetedcases::ShapeCase& row : facetedcases::ShapeCases()) {
      SCOPED_TRACE(row.name);
      const auto found = boxes.find(row.name);
      ASSERT_NE(found, boxes.end()) << "no geometry read";
      ExpectBoxNear(found->second, ReadBox{row.box.min, row.box.max}, row.box);
      if (row.hasSweptForm) {
        const auto swept = boxes.find(SweptName(row.name));
        ASSERT_NE(swept, boxes.end()) << "no swept geometry read";
        // Compares the two read boxes with each other, using the ideal box for the margin alone.
        // Both forms could lie within the margin of the ideal on opposite sides and still differ
        // too much here.
        ExpectBoxNear(found->second, swept->second, row.box);
      }
    }
    std::remove(path.c_str());
  }
}

}  // namespace
