#pragma once
// IfcBuilder: turns the primitive models read from one primitive XML file into one IFC data
// set and saves it. Initialize makes the design and its header; Write settles the run's
// configuration, reads the model library when BE-Bridge sets can occur, builds the project
// structure, converts every steel member and every pipe and duct element, and saves the file
// with the program's own header comment.
//
// Ownership: the builder owns the one design (and through it every IFC instance), the
// parameters and the value caches; the model set belongs to the caller and must outlive it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bimexport/cvifcbuilderparameters.h"
#include "bimexport/cvifcvalueelementarray.h"
#include "bimexport/ifcutil.h"
#include "bimexport/shapedata/cvifcshapefacetedbrep.h"

class CVIfcLayer;
class RoseOutputStream;

namespace vxbase {
class VxmFiles;
class VxmPrimitiveElement;
class VxmPrimitiveElementSteel;
class VxmPrimitiveGroup;
class VxmPrimitiveModel;
}  // namespace vxbase

// The property sets of one element or member (the run's property-set builder).
using PropertySetSource = std::function<PropertySetTable(const vxbase::VxmPrimitiveElement*)>;

class IfcBuilder {
public:
  // The maker's name, web address and the program's name, written into the header.
  static constexpr const char* kMakerName = "Corvane Co. Ltd.";
  static constexpr const char* kMakerWebAddress = "www.corvane.co.jp";
  static constexpr const char* kProgramName = "Model Exporter";
  // Design names of the two sub-contexts.
  static constexpr const char* kBodySubContextDesignName = "__CONSTANT_SUB_CONTEXTS_BODY";
  static constexpr const char* kBrepSubContextDesignName = "__CONSTANT_SUB_CONTEXTS_BREP";

  // The model set is not owned.
  explicit IfcBuilder(const vxbase::VxmFiles* files);
  // Deletes the design, then shuts the toolkit down; never throws.
  ~IfcBuilder();
  IfcBuilder(const IfcBuilder&) = delete;
  IfcBuilder& operator=(const IfcBuilder&) = delete;

  // Makes the design with its header and installs the header-comment hook.
  void Initialize();
  // Converts the model set and saves it under the output path. Returns 0, or 12 when a needed
  // model library cannot be read. Throws std::runtime_error when the file cannot be saved.
  int32_t Write(const std::string& outputPath, const CVIfcArgumentParameter& arguments, int32_t debugLevel);

  // A library read from the model library files when BE-Bridge sets can occur (result code 12
  // in the configuration when that fails), with the configuration's size tolerances.
  CVIfcModelLibrary BuildModelLibrary(const CVIfcArgumentParameter& arguments, CVIfcOutputConfig& config) const;

  // ---- Project structure
  IfcSite* CreateSite();
  IfcBuilding* CreateBuilding();
  IfcBuildingStorey* CreateBuildingStorey();
  // A new placement at the point, relative to nothing.
  IfcLocalPlacement* CreateLocalPlacement(double x, double y, double z);
  // The "Model" context: 3 dimensions, precision 1e-6, world system at the origin.
  IfcGeometricRepresentationContext* CreateRepresentationContext();
  // The one sub-context "Body" or "Brep" of the design, made on first use; null (with a
  // source-position record) for any other identifier.
  IfcGeometricRepresentationSubContext* GetRepresentationSubContext(IfcGeometricRepresentationContext* context,
                                                                    const std::string& identifier);

  // ---- Elements
  // The element's shape (faceted B-rep or swept solid) in its sub-context, or null.
  IfcShapeRepresentation* CreateShapeRepresentation(const vxbase::VxmPrimitiveElement* element,
                                                    IfcGeometricRepresentationContext* context);
  // The member's beam with shape, layer and property sets, or null when it has no shape.
  IfcBeam* ConvertSteelMember(const vxbase::VxmPrimitiveElementSteel* member,
                              IfcGeometricRepresentationContext* context, const PropertySetSource& properties,
                              const CVIfcLayer& layer);
  IfcBeam* CreateBeam(const vxbase::VxmPrimitiveElementSteel* member);
  IfcLocalPlacement* CreateSteelPlacement(const vxbase::VxmPrimitiveElementSteel* member);
  // The group's system serving the building with its products, contained in the storey; null
  // (and nothing made) when no element of the group yields a product.
  IfcRelAssignsToGroup* ConvertPrimitiveGroup(const vxbase::VxmPrimitiveGroup* group, IfcBuilding* building,
                                              IfcBuildingStorey* storey, IfcGeometricRepresentationContext* context,
                                              const PropertySetSource& properties, const CVIfcLayer& layer);
  // The group's system, its assignment (returned) and its service relation to the building.
  IfcRelAssignsToGroup* CreateSystem(const vxbase::VxmPrimitiveGroup* group, IfcBuilding* building);
  // The element's product with shape, type object, layer and property sets, or null.
  IfcProduct* ConvertPrimitiveElement(const vxbase::VxmPrimitiveElement* element,
                                      IfcGeometricRepresentationContext* context, const PropertySetSource& properties,
                                      const CVIfcLayer& layer);
  // The flow segment, fitting or controller of the element's kind, or null for other kinds.
  IfcProduct* CreateFlowElement(const vxbase::VxmPrimitiveElement* element);
  // A type object of the product's own, mapping the representation, or null for other kinds.
  IfcTypeProduct* CreateTypeObject(IfcProduct* product, IfcShapeRepresentation* representation,
                                   const vxbase::VxmPrimitiveElement* element);

  // ---- Saving
  // Stores the path and splits it into the output directory and file name.
  void SetOutputPath(const std::string& outputPath);
  const std::string& GetOutputDirectory() const { return m_outputDirectory; }
  const std::string& GetOutputFileName() const { return m_outputFileName; }
  // The file the design is saved as.
  std::string GetSavePath() const;
  // The file that a run given the output path saves (what GetSavePath answers after Write).
  static std::string SavePathOf(const std::string& outputPath);
  // Writer hook: records the stream's byte offset as the header-comment offset; returns 0.
  static int RecordHeaderCommentOffset(RoseOutputStream* out);
  static int32_t GetHeaderCommentOffset();
  // The program's comment, exactly as many bytes as the writer's banner region.
  static std::string BuildHeaderComment();
  // Writes the program's comment over the writer's banner in the saved file.
  void WriteHeaderComment() const;

  RoseDesign* GetDesign() const { return m_design; }
  const CVIfcBuilderParameters& GetParameters() const { return m_parameters; }

private:
  struct ProjectStructure;
  ProjectStructure BuildProjectStructure();
  PropertySetSource MakePropertySetSource() const;
  // The design's one owner history, looked up by name once and then kept (every root gets it).
  IfcOwnerHistory* OwnerHistory();
  // The run's configuration: the first model's target system, the debug level, then the
  // configuration file unless CVN_IFC_READ_CONFIG is "0".
  CVIfcOutputConfig ReadRunConfig(const std::vector<vxbase::VxmPrimitiveModel*>& models, int32_t debugLevel) const;
  // The passes of Write: the steel members as beams, then each leaf group of piping and ducts as
  // a system.
  void WriteSteelPass(const std::vector<vxbase::VxmPrimitiveModel*>& models, const ProjectStructure& structure,
                      const PropertySetSource& properties, CVIfcLayer& layer);
  void WritePipingPass(const std::vector<vxbase::VxmPrimitiveModel*>& models, const ProjectStructure& structure,
                       const PropertySetSource& properties, CVIfcLayer& layer);
  void AssignToLayer(IfcPresentationLayerAssignment* layer, IfcShapeRepresentation* representation);
  void AddPropertySets(const PropertySetSource& properties, const vxbase::VxmPrimitiveElement* element,
                       IfcObjectDefinition* object);
  IfcProductDefinitionShape* CreateProductShape(IfcProduct* product, IfcShapeRepresentation* representation);
  IfcAxis2Placement* CreatePlacementAt(IfcCartesianPoint* location, IfcDirection* axis, IfcDirection* refDirection);
  // The design's save settings (path, format, line width).
  void PrepareSave();
  // Opens the file and writes its header, so that finished instances can follow.
  void BeginSave();
  void Save();

  RoseDesign* m_design = nullptr;
  IfcOwnerHistory* m_ownerHistory = nullptr;  // of m_design, made in its kept pool
  CVIfcBuilderParameters m_parameters;
  CVIfcValueElementArray m_values;
  CVIfcFacetLookahead m_facetsAhead;
  std::string m_outputPath;
  std::string m_outputDirectory;
  std::string m_outputFileName;
  std::string m_outputExtension;  // the path's own ".ifc" in any case, else empty
  bool m_saveBegun = false;       // BeginSave opened the file
  const vxbase::VxmFiles* m_files;
};
