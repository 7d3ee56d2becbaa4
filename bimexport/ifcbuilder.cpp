/*
 * Converts primitive models into an IFC design and writes the file while the conversion is still
 * running. Initialize makes the design and must come before Write, which settles the path,
 * configuration and schema, builds the spatial structure, begins the save and then runs the steel
 * pass and the piping pass. A member's or group's instances are made in a transient pool and go
 * out at a later Settle, so whatever must be reached after that is made in a kept pool or referred
 * to by number. Equal points and directions come from m_values, which makes new ones in the same
 * design. After the save, the writer's banner is overwritten in place at an offset that a writer
 * hook left in a file-level variable.
 */
#include "bimexport/ifcbuilder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <strings.h>
#include <utility>

#include "bimexport/cvifclayer.h"
#include "bimexport/cvifclog.h"
#include "bimexport/cvifcproperty.h"
#include "bimexport/cvifcmodellibraryreader.h"
#include "bimexport/ifcschemarules.h"
#include "bimexport/shapedata/cvifcshapefacetedbrep.h"
#include "bimexport/shapedata/cvifcshapesweptsolid.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxmprimitiveelements.h"

namespace {

// Byte offset of the writer's banner region in the file being saved; -1 until the hook ran.
int32_t g_headerCommentOffset = -1;

// The product and type classes of one element kind.
struct FlowElementClasses {
  // Both ends of the kind range belong to the row, so a row for a single kind repeats it.
  int32_t firstKind;
  int32_t lastKind;
  const RoseType* (*product)();
  const RoseType* (*type)();  // the type object normally
  // Name of the PredefinedType value stored in the type object when type is used; ductPredefined
  // is its counterpart for ductType.
  const char* predefined;
  const RoseType* (*ductType)();  // under FlowElementType 1 or for a pipe exported as a duct
  const char* ductPredefined;
};

// Ranges depend on the numeric order of the vxbase enumerators: a kind inserted between FLANGE and
// REDUCER becomes a fitting by itself. The search takes the first matching row, so the ranges must
// not overlap. A kind outside them gets no product.
constexpr FlowElementClasses kFlowElementClasses[] = {
    {vxbase::PRIMITIVE_CYLINDER, vxbase::PRIMITIVE_CYLINDER, IfcFlowSegment::Type, IfcPipeSegmentType::Type,
     "NOTDEFINED", IfcDuctSegmentType::Type, "NOTDEFINED"},
    {vxbase::PRIMITIVE_FLANGE, vxbase::PRIMITIVE_REDUCER, IfcFlowFitting::Type, IfcPipeFittingType::Type, "NOTDEFINED",
     IfcDuctFittingType::Type, "BEND"},
    {vxbase::PRIMITIVE_VALVE, vxbase::PRIMITIVE_VALVE, IfcFlowController::Type, IfcValveType::Type, "NOTDEFINED",
     IfcValveType::Type, "NOTDEFINED"},
    {vxbase::PRIMITIVE_DUCT_STRAIGHT, vxbase::PRIMITIVE_DUCT_STRAIGHT, IfcFlowSegment::Type, IfcDuctSegmentType::Type,
     "NOTDEFINED", IfcDuctSegmentType::Type, "NOTDEFINED"},
    {vxbase::PRIMITIVE_DUCT_ELBOW, vxbase::PRIMITIVE_DUCT_CONNECTION, IfcFlowFitting::Type, IfcDuctFittingType::Type,
     "BEND", IfcDuctFittingType::Type, "BEND"},
};

// Null means that the kind has no IFC classes here. The result points into the constant table and
// is not owned by the caller.
const FlowElementClasses* FindFlowElementClasses(int32_t kind) {
  for (const FlowElementClasses& row : kFlowElementClasses) {
    if (kind >= row.firstKind && kind <= row.lastKind) return &row;
  }
  return nullptr;
}

// Splits a path as the C runtime's _splitpath does (no drive here): directory up to the last
// separator, then the name up to its last ".", then the extension from that ".".
struct SplitPath {
  std::string directory;
  std::string name;
  std::string extension;
};

// "out/plant.v2.ifc" gives "out/", "plant.v2" and ".ifc". The dot is searched for after the last
// separator, so "a.b/plant" has no extension. Joining the three parts gives back the path
// unchanged.
SplitPath SplitOutputPath(const std::string& path) {
  SplitPath split;
  const size_t nameStart = path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1;
  split.directory = path.substr(0, nameStart);
  const std::string file = path.substr(nameStart);
  const size_t dot = file.find_last_of('.');
  split.name = dot == std::string::npos ? file : file.substr(0, dot);
  split.extension = dot == std::string::npos ? std::string() : file.substr(dot);
  return split;
}

// Where the IFC file of an output path is saved: its folder ("./" when it has none), its name and
// the path's own ".ifc" (any case), else no extension of its own. A path ending in ".ifc" is
// saved exactly there; the name keeps every other extension, which the toolkit then replaces by
// ".ifc".
struct SaveName {
  std::string directory;
  std::string fileName;
  std::string extension;
};

// "out/plant.v2" gives "out/", "plant.v2" and no extension, since ".v2" is put back on the name.
// "plant.IFC" gives "./", "plant" and ".IFC", with the case of the extension kept.
SaveName DecideSaveName(const std::string& outputPath) {
  const SplitPath split = SplitOutputPath(outputPath);
  const bool ifcExtension = strcasecmp(split.extension.c_str(), ".ifc") == 0;
  return {split.directory.empty() ? std::string("./") : split.directory,
          ifcExtension ? split.name : split.name + split.extension, ifcExtension ? split.extension : std::string()};
}

// Tells the design where it is saved. The toolkit replaces the text after the name's last "." by
// the extension; handing it the whole name with its own ".ifc" keeps a name such as "plant.v2"
// whole. A path is bytes here: the name and folder go to the toolkit as given, so that a name
// that is not UTF-8 is saved under its own bytes (only the texts in the file are made UTF-8).
void NameSave(RoseDesign& design, const SaveName& name) {
  design.SetPath((name.fileName + name.extension).c_str());
  design.SetDirectory(name.directory.c_str());
  // The toolkit takes the extension without its dot, so ".IFC" is passed as "IFC".
  design.SetExtension(name.extension.empty() ? "ifc" : name.extension.c_str() + 1);
}

// Kind 2 goes to the steel pass and kinds 0 and 3 to the piping pass. The two tests exclude each
// other, so no model is converted twice, and a model of another kind is skipped by both.
bool IsModelKindSteel(int32_t kind) { return kind == 2; }
bool IsModelKindPipingOrDuct(int32_t kind) { return kind == 0 || kind == 3; }

}  // namespace

// The spatial structure and context that the element passes attach to.
struct IfcBuilder::ProjectStructure {
  IfcProject* project = nullptr;
  IfcSite* site = nullptr;
  IfcBuilding* building = nullptr;
  IfcBuildingStorey* storey = nullptr;
  IfcGeometricRepresentationContext* context = nullptr;
};

// The files are kept by pointer and read in Write, so they must live until then. Null is accepted
// and counts as an input without models. The value cache has no design until Initialize.
IfcBuilder::IfcBuilder(const vxbase::VxmFiles* files) : m_files(files) { m_values.Initialize(); }

IfcBuilder::~IfcBuilder() {
  // The design is deleted while the toolkit is still up, and the cache drops its pointer to it
  // before the shutdown. An exception leaving a destructor would end the process, so it is logged
  // and stops here.
  try {
    delete m_design;
    m_design = nullptr;
    m_values.SetDesign(nullptr);
    RoseShutdown();
  } catch (...) {
    CVIFC_LOG_SOURCE_POSITION();
  }
}

void IfcBuilder::Initialize() {
  CVIfcLog::WriteStart("IfcBuilder::Initialize");
  IfclibInitialize();
  // The hook is a static function without access to a builder, which is why it passes its result
  // through g_headerCommentOffset. That variable is shared by every builder in the process.
  RoseP21Writer::SetPreBannerHook(&IfcBuilder::RecordHeaderCommentOffset);
  g_headerCommentOffset = -1;

  m_design = new RoseDesign("model");
  // The cached owner history belongs to one design. Clearing it makes OwnerHistory create a new
  // one in the design just made.
  m_ownerHistory = nullptr;
  // Needed before the first placement is made, because the cache creates its points in this
  // design.
  m_values.SetDesign(m_design);
  RoseP21Writer::SetProductIdentification(kMakerName, kMakerWebAddress, kProgramName);

  m_design->InitializeHeader();
  m_design->GetHeaderName()->originating_system("Varnox");
  // The header's description is a list that must hold at least one text, so an empty one is added.
  m_design->GetHeaderDescription()->description()->Append("");
  CVIfcLog::WriteEnd("IfcBuilder::Initialize");
}

// Returns the result code of the run configuration: 12 when the model libraries could not be read,
// in which case the file is still written. Throws std::logic_error before Initialize and
// std::runtime_error when the save fails. The path is set first because BeginSave needs both the
// location and the header's name.
int32_t IfcBuilder::Write(const std::string& outputPath, const CVIfcArgumentParameter& arguments, int32_t debugLevel) {
  CVIfcLog::WriteStart("IfcBuilder::Write");
  if (m_design == nullptr) throw std::logic_error("IfcBuilder::Write before IfcBuilder::Initialize");
  SetOutputPath(outputPath);

  static const std::vector<vxbase::VxmPrimitiveModel*> kNoModels;
  const std::vector<vxbase::VxmPrimitiveModel*>& models = m_files ? m_files->GetPrimitiveModelArray() : kNoModels;
  CVIfcOutputConfig config = ReadRunConfig(models, debugLevel);
  // The schema is chosen before BuildProjectStructure makes the project's instances. The Revit
  // target gets IFC4, and the other targets get IFC2x3.
  IfclibSetSchemaVersion(m_design,
                         config.m_targetCAD == CVIfcOutputConfig::TARGET_REVIT ? kRoseSchemaIfc4 : kRoseSchemaIfc2x3);
  // May set the result code in config, so it has to run before config is copied into m_parameters.
  // Copied earlier, a library failure would be missing from the value returned at the end.
  CVIfcModelLibrary library = BuildModelLibrary(arguments, config);
  m_parameters.m_argumentParameter = arguments;
  m_parameters.m_outputConfig = config;
  m_parameters.m_modelLibrary = std::move(library);

  const ProjectStructure structure = BuildProjectStructure();
  const PropertySetSource properties = MakePropertySetSource();
  // Given the address of the stored configuration, so it is made after m_parameters has been
  // filled.
  CVIfcLayer layer(m_design, &m_parameters.m_outputConfig);

  // The file is written as the conversion goes: after each member and each group, what is
  // finished goes out and the memory of its instances is used again. Each member's and
  // group's own instances are transient (nothing made later refers to them); the shared
  // values, the named instances and the structure above are kept.
  BeginSave();
  WriteSteelPass(models, structure, properties, layer);
  WritePipingPass(models, structure, properties, layer);

  // The shared-value caches and the lookahead are not needed for the save: their memory goes
  // back first.
  m_facetsAhead.Clear();
  m_values.Clear();
  // Prepares the inner maps again, as the constructor did, after the cache has been cleared.
  m_values.Initialize();
  Save();
  CVIfcLog::WriteEnd("IfcBuilder::Write");
  return m_parameters.m_outputConfig.m_resultCode;
}

// The target CAD of the first model applies to the whole run, so models for different targets
// cannot be mixed in one call. Without a first model the configuration's own default stays in
// place.
CVIfcOutputConfig IfcBuilder::ReadRunConfig(const std::vector<vxbase::VxmPrimitiveModel*>& models,
                                            int32_t debugLevel) const {
  CVIfcOutputConfig config;
  if (models.empty() || models.front() == nullptr) {
    CVIFC_LOG_SOURCE_POSITION();
    CVIfcLog::Write("The input holds no primitive model: only the project structure is written.",
                    CVIfcLog::LEVEL_WARNING);
  } else {
    config.m_targetCAD = models.front()->GetDefaultTargetCAD();
  }
  config.m_debugLevel = debugLevel;
  const char* readConfig = std::getenv("CVN_IFC_READ_CONFIG");
  // Setting the variable to exactly "0" turns the reading off. Unset, or with another text such as
  // "00", it leaves the reading on. Read comes last, after the target and debug level have been
  // set.
  if (readConfig == nullptr || std::strcmp(readConfig, "0") != 0) config.Read();
  return config;
}

// Every beam before the first flow element.
void IfcBuilder::WriteSteelPass(const std::vector<vxbase::VxmPrimitiveModel*>& models,
                                const ProjectStructure& structure, const PropertySetSource& properties,
                                CVIfcLayer& layer) {
  // The members of the steel models are gathered into one list, so that the settling below counts
  // across model borders.
  std::vector<const vxbase::VxmPrimitiveElementSteel*> members;
  for (const vxbase::VxmPrimitiveModel* model : models) {
    if (model == nullptr || !IsModelKindSteel(model->GetModelKind())) continue;
    const auto& steel = model->GetPrimitiveElementSteelArray();
    members.insert(members.end(), steel.begin(), steel.end());
  }
  // Settled every few members, as a group is: each batch handed to the writing thread costs the
  // two threads a wake-up.
  constexpr size_t kMembersPerSettle = 50;
  size_t converted = 0;
  for (const vxbase::VxmPrimitiveElementSteel* member : members) {
    if (member == nullptr) continue;
    {
      // The inner braces end this scope before Settle is called. The continue for a failed shape
      // leaves it as well, and such a member does not count towards the batch.
      const RosePoolScope transient(m_design, RoseArena::kTransient);
      IfcBeam* beam = ConvertSteelMember(member, structure.context, properties, layer);
      if (beam == nullptr) continue;
      CreateRelContainedInSpatialStructure(m_design, structure.storey, beam);
      // CreateBeam leaves the placement without a parent and it is tied to the storey here. The
      // cast result is used unchecked, so CreateBeam must go on giving each beam a local
      // placement.
      RoseCast<IfcLocalPlacement>(beam->ObjectPlacement())->PlacementRelTo(structure.storey->ObjectPlacement());
    }
    // With 120 converted members this settles after 50 and 100, and the Settle below the loop
    // takes the last 20.
    if (++converted % kMembersPerSettle == 0) m_design->Settle();
  }
  // Closed once the last beam has been added and before the final Settle, since the layer stays
  // open to new items until then.
  layer.CloseLayer(CVIfcLayer::kBeamLayerDesignName);
  m_design->Settle();
}

// One system per leaf group with elements.
void IfcBuilder::WritePipingPass(const std::vector<vxbase::VxmPrimitiveModel*>& models,
                                 const ProjectStructure& structure, const PropertySetSource& properties,
                                 CVIfcLayer& layer) {
  // The groups are collected before anything is converted, because both the layers and the
  // tessellation thread are told about the whole run in advance.
  std::vector<const vxbase::VxmPrimitiveGroup*> groupsToConvert;
  for (const vxbase::VxmPrimitiveModel* model : models) {
    if (model == nullptr || !IsModelKindPipingOrDuct(model->GetModelKind())) continue;
    vxbase::VxmPrimitiveModel::LeafPrimitiveGroupEnumerator groups(model, false);
    vxbase::VxmPrimitiveGroup* group = nullptr;
    while (groups.GetNext(group)) {
      if (group == nullptr || group->GetNumChildPrimitiveElement() == 0) continue;
      groupsToConvert.push_back(group);
      // Announces the group to the layers. CloseGroupLayers is called once for each announced
      // group after its conversion, so both loops must run over the same groups.
      layer.ExpectGroup(group);
    }
  }
  // The faceted elements are tessellated ahead, on a thread of their own, in the order of
  // their conversion.
  std::vector<const vxbase::VxmPrimitiveElement*> faceted;
  // Uses the same null check and the same GetShapeKind test as the conversion, and the same order
  // of groups and elements. If one side changes alone, the prepared list no longer matches what
  // the converters ask for.
  for (const vxbase::VxmPrimitiveGroup* group : groupsToConvert) {
    for (const vxbase::VxmPrimitiveElement* element : group->GetChildPrimitiveElementArray()) {
      if (element != nullptr &&
          m_parameters.m_outputConfig.GetShapeKind(element) == CVIfcOutputConfig::SHAPE_FACETED_BREP)
        faceted.push_back(element);
    }
  }
  m_facetsAhead.Begin(std::move(faceted));
  for (const vxbase::VxmPrimitiveGroup* group : groupsToConvert) {
    {
      // The scope ends before the layers are closed and the group is settled, so no transient pool
      // is open at that time.
      const RosePoolScope transient(m_design, RoseArena::kTransient);
      ConvertPrimitiveGroup(group, structure.building, structure.storey, structure.context, properties, layer);
    }
    layer.CloseGroupLayers(group);
    m_design->Settle();
  }
}

PropertySetSource IfcBuilder::MakePropertySetSource() const {
  // One property-set builder for the whole run, reading the run's parameters.
  auto builder = std::make_shared<const CVIfcProperty>(&m_parameters);
  // The lambda shares ownership of the property builder, which therefore lives as long as a copy
  // of the function does. The builder was given the address of m_parameters, so the function must
  // not outlive this object.
  return [builder](const vxbase::VxmPrimitiveElement* element) { return builder->BuildPropertySets(element); };
}

// The libraries are read for the bridge target alone; other targets get an empty library with the
// tolerances filled in. A failed read does not stop the run: it sets code 12 in config, which
// Write hands back at its end.
CVIfcModelLibrary IfcBuilder::BuildModelLibrary(const CVIfcArgumentParameter& arguments,
                                                CVIfcOutputConfig& config) const {
  CVIfcModelLibrary library;
  if (CVIfcProperty::IsBEBridgeTargetCAD(config)) {
    const CVIfcModelLibraryReader reader;
    if (!reader.Read(arguments.GetPipingModelLibPath(), arguments.GetDuctModelLibPath(), library)) {
      config.m_resultCode = 12;
    } else if (config.m_debugLevel > 1) {
      library.Dump();
    }
  }
  // Set after the reading and on every path, so the configured tolerances hold whether or not a
  // library was read.
  library.m_pipeSizeTolerance = config.m_pipeStandardSizeTolerance;
  library.m_ductSizeTolerance = config.m_ductStandardSizeTolerance;
  return library;
}

// ---------------------------------------------------------------- project structure

IfcOwnerHistory* IfcBuilder::OwnerHistory() {
  // Made at the first call, which BuildProjectStructure makes outside the transient pools. Later
  // members and groups use the same pointer, so the first call must not move into a transient
  // scope.
  if (m_ownerHistory == nullptr) m_ownerHistory = GetOwnerHistory(m_design);
  return m_ownerHistory;
}

// Has to run before the passes open their transient pools, since what it returns is referred to
// until the end of the run.
IfcBuilder::ProjectStructure IfcBuilder::BuildProjectStructure() {
  ProjectStructure s;
  s.project = IfcProject::NewInDesign(m_design);
  SetGlobalId(s.project);
  AssignOwnerHistory(s.project, OwnerHistory());
  s.project->Name("");

  s.site = CreateSite();
  s.building = CreateBuilding();
  s.storey = CreateBuildingStorey();
  s.project->UnitsInContext(CreateUnitAssignment(m_design));

  // Three relations form the chain from project to site, building and storey.
  CreateRelAggregates(m_design, s.project, s.site);
  CreateRelAggregates(m_design, s.site, s.building);
  CreateRelAggregates(m_design, s.building, s.storey);
  // The placements follow the same chain, with the site at its top and without a parent. As the
  // site, building and storey lie at (0, 0, 0), an element placed relative to the storey keeps its
  // model coordinates.
  RoseCast<IfcLocalPlacement>(s.building->ObjectPlacement())->PlacementRelTo(s.site->ObjectPlacement());
  RoseCast<IfcLocalPlacement>(s.storey->ObjectPlacement())->PlacementRelTo(s.building->ObjectPlacement());

  s.context = CreateRepresentationContext();
  s.project->RepresentationContexts()->AddUnique(s.context);
  return s;
}

namespace {

// GlobalId, owner history, empty name and description, ELEMENT composition, placement at the origin.
template <class Spatial>
Spatial* CreateSpatialElement(RoseDesign* design, IfcLocalPlacement* placement) {
  Spatial* element = Spatial::NewInDesign(design);
  SetGlobalId(element);
  SetOwnerHistory(design, element);
  element->Name("");
  element->Description("");
  element->CompositionType(IfcElementCompositionEnum::ELEMENT);
  element->ObjectPlacement(placement);
  return element;
}

}  // namespace

IfcSite* IfcBuilder::CreateSite() { return CreateSpatialElement<IfcSite>(m_design, CreateLocalPlacement(0, 0, 0)); }

IfcBuilding* IfcBuilder::CreateBuilding() {
  return CreateSpatialElement<IfcBuilding>(m_design, CreateLocalPlacement(0, 0, 0));
}

IfcBuildingStorey* IfcBuilder::CreateBuildingStorey() {
  return CreateSpatialElement<IfcBuildingStorey>(m_design, CreateLocalPlacement(0, 0, 0));
}

// Axis and refDirection are given together or both left null. When both are absent, IFC takes Z as
// (0, 0, 1) and X as (1, 0, 0). The placement is wrapped in the select type that the attributes
// using it expect.
IfcAxis2Placement* IfcBuilder::CreatePlacementAt(IfcCartesianPoint* location, IfcDirection* axis,
                                                 IfcDirection* refDirection) {
  IfcAxis2Placement3D* axes = IfcAxis2Placement3D::NewInDesign(m_design);
  axes->Location(location);
  if (axis != nullptr) axes->Axis(axis);
  if (refDirection != nullptr) axes->RefDirection(refDirection);
  IfcAxis2Placement* select = IfcAxis2Placement::NewInDesign(m_design);
  select->_IfcAxis2Placement3D(axes);
  return select;
}

// The point comes from the cache, so placements with equal coordinates share it: site, building
// and storey all refer to one (0, 0, 0). It must not be changed through a placement. The result
// has no parent placement until the caller sets one.
IfcLocalPlacement* IfcBuilder::CreateLocalPlacement(double x, double y, double z) {
  IfcAxis2Placement* relative = CreatePlacementAt(m_values.GetCartesianPoint(3, x, y, z), nullptr, nullptr);
  IfcLocalPlacement* placement = IfcLocalPlacement::NewInDesign(m_design);
  placement->RelativePlacement(relative);
  return placement;
}

IfcGeometricRepresentationContext* IfcBuilder::CreateRepresentationContext() {
  IfcGeometricRepresentationContext* context = IfcGeometricRepresentationContext::NewInDesign(m_design);
  context->ContextType("Model");
  context->CoordinateSpaceDimension(3);
  context->Precision(1e-6);
  context->WorldCoordinateSystem(CreatePlacementAt(m_values.GetCartesianPoint(3, 0.0, 0.0, 0.0), nullptr, nullptr));
  return context;
}

// Makes a sub-context at the first request for its identifier and finds it by name afterwards. An
// identifier other than "Body" or "Brep", or a null context, is logged and gives null.
IfcGeometricRepresentationSubContext* IfcBuilder::GetRepresentationSubContext(
    IfcGeometricRepresentationContext* context, const std::string& identifier) {
  const char* designName = identifier == "Body"   ? kBodySubContextDesignName
                           : identifier == "Brep" ? kBrepSubContextDesignName
                                                  : nullptr;
  if (designName == nullptr || context == nullptr) {
    CVIFC_LOG_SOURCE_POSITION();
    return nullptr;
  }
  if (auto* found = RoseCast<IfcGeometricRepresentationSubContext>(m_design->FindByName(designName))) return found;

  const RosePoolScope kept(m_design, RoseArena::kKept);  // found again by its name
  IfcGeometricRepresentationSubContext* sub = IfcGeometricRepresentationSubContext::NewInDesign(m_design);
  sub->ContextIdentifier(identifier);
  sub->ContextType(context->ContextType());
  sub->ParentContext(context);
  sub->TargetView(IfcGeometricProjectionEnum::MODEL_VIEW);
  // The lookup above depends on this name. Without it each shape would get a sub-context of its
  // own.
  m_design->AddName(designName, sub);
  return sub;
}

// ---------------------------------------------------------------- elements

IfcShapeRepresentation* IfcBuilder::CreateShapeRepresentation(const vxbase::VxmPrimitiveElement* element,
                                                              IfcGeometricRepresentationContext* context) {
  // Chooses between faceted and swept geometry and attaches the matching sub-context, "Brep" or
  // "Body". Null means that the shape could not be made, and the caller then drops the element.
  const CVIfcOutputConfig* config = &m_parameters.m_outputConfig;
  IfcShapeRepresentation* representation = nullptr;
  const char* subContext = "Body";
  if (config->GetShapeKind(element) == CVIfcOutputConfig::SHAPE_FACETED_BREP) {
    // Gets the lookahead filled by WritePipingPass, which lists the faceted elements in this order
    // of conversion.
    CVIfcShapeFacetedBrep converter(m_design, config, &m_values, element, &m_facetsAhead);
    representation = converter.Convert();
    subContext = "Brep";
  } else {
    // The type test must stay in front: the cast to a steel element is valid for steel kinds
    // alone, and && skips it for the others.
    const bool arbitrary = vxbase::VxmPrimitiveElement::IsSteelType(element->GetElementType()) &&
                           config->IsArbitrarySteel(static_cast<const vxbase::VxmPrimitiveElementSteel*>(element)) == 1;
    CVIfcShapeSweptSolid converter(m_design, config, &m_values, element, arbitrary);
    representation = converter.Convert();
  }
  if (representation == nullptr) return nullptr;
  representation->ContextOfItems(GetRepresentationSubContext(context, subContext));
  return representation;
}

// The representation must not be null; both callers test it first.
IfcProductDefinitionShape* IfcBuilder::CreateProductShape(IfcProduct* product, IfcShapeRepresentation* representation) {
  IfcProductDefinitionShape* shape = IfcProductDefinitionShape::NewInDesign(m_design);
  shape->Representations()->Append(representation);
  product->Representation(shape);
  return shape;
}

void IfcBuilder::AssignToLayer(IfcPresentationLayerAssignment* layer, IfcShapeRepresentation* representation) {
  // A null layer leaves the shape without a layer assignment and is not an error.
  if (layer == nullptr) return;
  // The layer is held open while the instances after it are written: it keeps the item by its
  // number, and what it holds is kept with it.
  const RosePoolScope kept(m_design, RoseArena::kKept);
  IfcLayeredItem* item = IfcLayeredItem::NewInDesign(m_design);
  // The representation is transient and its memory is used again after a Settle, while the layer
  // lives on. A direct pointer would then dangle, so the item holds a reference made from the
  // number and type.
  item->_IfcRepresentation(
      static_cast<IfcShapeRepresentation*>(m_design->Reference(representation->GetId(), representation->GetType())));
  layer->AssignedItems()->AddUnique(item);
}

void IfcBuilder::AddPropertySets(const PropertySetSource& properties, const vxbase::VxmPrimitiveElement* element,
                                 IfcObjectDefinition* object) {
  // An empty function means that the run writes no property sets.
  if (!properties) return;
  PropertySetTable table = properties(element);
  // The labels are fitted in the table before CreatePropertySet turns it into instances. The
  // lambda dereferences the element, hence the null test.
  if (element != nullptr) FitPropertyLabels(m_design, table, [element] { return LabelOwner(*element); });
  CreatePropertySet(&m_values, table, object);
}

IfcBeam* IfcBuilder::ConvertSteelMember(const vxbase::VxmPrimitiveElementSteel* member,
                                        IfcGeometricRepresentationContext* context, const PropertySetSource& properties,
                                        const CVIfcLayer& layer) {
  // Steel members go straight to the swept solid here, without asking GetShapeKind. The shape is
  // converted before the beam is made, so a failed member leaves no beam without geometry.
  const bool arbitrary = m_parameters.m_outputConfig.IsArbitrarySteel(member) == 1;
  CVIfcShapeSweptSolid converter(m_design, &m_parameters.m_outputConfig, &m_values, member, arbitrary);
  IfcShapeRepresentation* representation = converter.Convert();
  if (representation == nullptr) return nullptr;

  IfcBeam* beam = CreateBeam(member);
  CreateProductShape(beam, representation);
  representation->ContextOfItems(GetRepresentationSubContext(context, "Body"));
  AssignToLayer(layer.GetPresentationLayer(layer.GetBeamLayerName(), CVIfcLayer::kBeamLayerDesignName), representation);
  AddPropertySets(properties, member, beam);
  // The beam is not yet in the storey: WriteSteelPass adds the containment and the parent
  // placement.
  return beam;
}

IfcBeam* IfcBuilder::CreateBeam(const vxbase::VxmPrimitiveElementSteel* member) {
  IfcBeam* beam = IfcBeam::NewInDesign(m_design);
  SetGlobalId(beam);
  AssignOwnerHistory(beam, OwnerHistory());
  // Fitted once and used for both attributes, so Name and ObjectType stay equal. The last argument
  // names both of them.
  const std::string name = FitLabel(
      m_design, ConvertWideToUtf8(member->GetName()), [member] { return LabelOwner(*member); }, "Name and ObjectType");
  beam->Name(name);
  beam->ObjectType(name);
  beam->ObjectPlacement(CreateSteelPlacement(member));
  return beam;
}

// Carries the position alone. No axes are set, so the beam's direction has to come from its
// geometry.
IfcLocalPlacement* IfcBuilder::CreateSteelPlacement(const vxbase::VxmPrimitiveElementSteel* member) {
  const vxbase::VxbCoord3& p = member->GetRefPoint();
  return CreateLocalPlacement(p.x, p.y, p.z);
}

// A failed element is left out and the rest of the group goes on. The returned relation is
// transient in the piping pass, so it must not be used after the group's Settle.
IfcRelAssignsToGroup* IfcBuilder::ConvertPrimitiveGroup(const vxbase::VxmPrimitiveGroup* group, IfcBuilding* building,
                                                        IfcBuildingStorey* storey,
                                                        IfcGeometricRepresentationContext* context,
                                                        const PropertySetSource& properties, const CVIfcLayer& layer) {
  std::vector<IfcProduct*> products;
  for (const vxbase::VxmPrimitiveElement* element : group->GetChildPrimitiveElementArray()) {
    if (element == nullptr) continue;
    if (IfcProduct* product = ConvertPrimitiveElement(element, context, properties, layer)) products.push_back(product);
  }
  // A system must group at least one product; a group whose elements all fail gets none.
  if (products.empty()) return nullptr;

  IfcRelAssignsToGroup* assignment = CreateSystem(group, building);
  // One containment relation serves the whole group: the first product creates it and the others
  // join it. Three products give one relation with three related elements.
  IfcRelContainedInSpatialStructure* containment = nullptr;
  for (IfcProduct* product : products) {
    if (containment == nullptr) {
      containment = CreateRelContainedInSpatialStructure(m_design, storey, product);
    } else {
      containment->RelatedElements()->AddUnique(product);
    }
    assignment->RelatedObjects()->AddUnique(product);
    RoseCast<IfcLocalPlacement>(product->ObjectPlacement())->PlacementRelTo(storey->ObjectPlacement());
  }
  return assignment;
}

// Makes the system and ties it to the building through a relation of its own. The returned
// assignment has no related objects yet, so the caller must add at least one product.
IfcRelAssignsToGroup* IfcBuilder::CreateSystem(const vxbase::VxmPrimitiveGroup* group, IfcBuilding* building) {
  IfcRelAssignsToGroup* assignment = IfcRelAssignsToGroup::NewInDesign(m_design);
  SetGlobalId(assignment);
  AssignOwnerHistory(assignment, OwnerHistory());
  assignment->RelatedObjectsType(IfcObjectTypeEnum::PRODUCT);

  IfcSystem* system = IfcSystem::NewInDesign(m_design);
  SetGlobalId(system);
  AssignOwnerHistory(system, OwnerHistory());
  system->Name(FitLabel(
      m_design, ConvertWideToUtf8(group->GetName()), [group] { return LabelOwner(*group); }, "System name"));
  system->ObjectType("");

  IfcRelServicesBuildings* services = IfcRelServicesBuildings::NewInDesign(m_design);
  SetGlobalId(services);
  AssignOwnerHistory(services, OwnerHistory());
  services->RelatingSystem(system);
  services->RelatedBuildings()->AddUnique(building);

  assignment->RelatingGroup(system);
  return assignment;
}

// Returns null when the shape fails or the kind has no row in kFlowElementClasses; the group then
// goes on without the element. Containment and parent placement are left to ConvertPrimitiveGroup.
IfcProduct* IfcBuilder::ConvertPrimitiveElement(const vxbase::VxmPrimitiveElement* element,
                                                IfcGeometricRepresentationContext* context,
                                                const PropertySetSource& properties, const CVIfcLayer& layer) {
  IfcShapeRepresentation* representation = CreateShapeRepresentation(element, context);
  if (representation == nullptr) return nullptr;
  IfcProduct* product = CreateFlowElement(element);
  if (product == nullptr) return nullptr;
  CreateProductShape(product, representation);
  // The result is not needed: it is null only for a kind without classes, and CreateFlowElement
  // has already returned null for those.
  CreateTypeObject(product, representation, element);
  const std::string name = FitLabel(
      m_design, ConvertWideToUtf8(element->GetName()), [element] { return LabelOwner(*element); },
      "Name and ObjectType");
  // Replaces the unfitted name that CreateFlowElement stored.
  product->Name(name);
  product->ObjectType(name);

  const int32_t kind = element->GetElementType();
  const vxbase::VxmPrimitiveGroup* group = element->GetParentPrimitiveGroup();
  // The duct test comes first because a pipe exported as a duct still has a piping kind and would
  // otherwise land on the pipe layer. A kind that is neither gets no layer.
  if (vxbase::VxmPrimitiveElement::IsDuctType(kind) || m_parameters.m_outputConfig.IsPipeExportedAsDuct(element)) {
    AssignToLayer(layer.GetDuctLayer(group), representation);
  } else if (vxbase::VxmPrimitiveElement::IsPipingType(kind)) {
    AssignToLayer(layer.GetPipeLayer(group), representation);
  }
  AddPropertySets(properties, element, product);
  return product;
}

IfcProduct* IfcBuilder::CreateFlowElement(const vxbase::VxmPrimitiveElement* element) {
  const FlowElementClasses* classes = FindFlowElementClasses(element->GetElementType());
  if (classes == nullptr) return nullptr;
  // The cast relies on the table: its product entries are flow segment, fitting and controller,
  // which are IfcProduct classes. A new row must keep to that.
  auto* product = static_cast<IfcProduct*>(RoseObject::NewObject(m_design, classes->product()));
  SetGlobalId(product);
  AssignOwnerHistory(product, OwnerHistory());
  product->Name(ConvertWideToUtf8(element->GetName()));
  product->Description("");

  // The origin comes from the shape code and not from a rule of this class. Placement and geometry
  // must agree on it, or the element would appear shifted.
  const vxbase::VxbCoord3 p = CVIfcShapeData::ElementFrameOrigin(*element);
  product->ObjectPlacement(CreateLocalPlacement(p.x, p.y, p.z));
  return product;
}

IfcTypeProduct* IfcBuilder::CreateTypeObject(IfcProduct* product, IfcShapeRepresentation* representation,
                                             const vxbase::VxmPrimitiveElement* element) {
  const FlowElementClasses* classes = FindFlowElementClasses(element->GetElementType());
  if (classes == nullptr) return nullptr;
  const CVIfcOutputConfig& config = m_parameters.m_outputConfig;
  // Changes the type object but not the product. A flange is an IfcFlowFitting in both cases; its
  // type is IfcPipeFittingType with "NOTDEFINED" normally and IfcDuctFittingType with "BEND" as a
  // duct.
  const bool asDuct = config.m_flowElementType == 1 || config.IsPipeExportedAsDuct(element);
  auto* type =
      static_cast<IfcTypeProduct*>(RoseObject::NewObject(m_design, asDuct ? classes->ductType() : classes->type()));
  // The class is known only at run time, so the attribute and its value are set by name. The text
  // must be a value of that class's own enumeration.
  type->StoreEnum("PredefinedType", asDuct ? classes->ductPredefined : classes->predefined);
  SetGlobalId(type);
  AssignOwnerHistory(type, OwnerHistory());

  IfcRepresentationMap* map = IfcRepresentationMap::NewInDesign(m_design);
  // The type refers to the same representation as the product, so the geometry is stored once.
  map->MappedRepresentation(representation);
  // Z and X are written out here and give the identity frame, so the mapped shape is neither moved
  // nor turned.
  map->MappingOrigin(CreatePlacementAt(m_values.GetCartesianPoint(3, 0.0, 0.0, 0.0),
                                       m_values.GetDirection(3, 0.0, 0.0, 1.0),
                                       m_values.GetDirection(3, 1.0, 0.0, 0.0)));
  type->RepresentationMaps()->Append(map);

  // Types are not shared: each product gets its own type object and its own relation to it.
  IfcRelDefinesByType* defines = IfcRelDefinesByType::NewInDesign(m_design);
  SetGlobalId(defines);
  AssignOwnerHistory(defines, OwnerHistory());
  defines->RelatedObjects()->AddUnique(product);
  defines->RelatingType(type);
  return type;
}

// ---------------------------------------------------------------- saving

void IfcBuilder::SetOutputPath(const std::string& outputPath) {
  // Stores the parts for PrepareSave and does not touch the disk. It must run before BeginSave,
  // which writes the header holding the name.
  m_outputPath = outputPath;
  SaveName name = DecideSaveName(outputPath);
  m_outputFileName = std::move(name.fileName);
  m_outputExtension = std::move(name.extension);
  m_outputDirectory = std::move(name.directory);
  // The header gets the name as UTF-8 text and without ".ifc": "out/plant.ifc" is entered as
  // "plant". The stored name keeps its original bytes for the file system.
  if (m_design != nullptr) m_design->GetHeaderName()->name(ConvertAcpToUtf8(m_outputFileName.c_str()));
}

// Empty as long as there is no design.
std::string IfcBuilder::GetSavePath() const { return m_design ? m_design->GetSavePath() : std::string(); }

// Answers without a builder. A temporary design goes through the same naming steps as a real save,
// so the two cannot drift apart, and nothing is saved.
std::string IfcBuilder::SavePathOf(const std::string& outputPath) {
  RoseDesign design;
  NameSave(design, DecideSaveName(outputPath));
  return design.GetSavePath();
}

void IfcBuilder::PrepareSave() {
  NameSave(*m_design, {m_outputDirectory, m_outputFileName, m_outputExtension});
  m_design->SetFormat("step");
  RoseP21Writer::SetLineWidth(0);
  // Forgets the offset of an earlier save. If the hook does not run this time, no comment is
  // written at an old position.
  g_headerCommentOffset = -1;
}

void IfcBuilder::BeginSave() {
  PrepareSave();
  // False is not treated as an error: Save then prepares and writes the design from the start.
  m_saveBegun = m_design->BeginSave();
}

// PrepareSave must not run again after a begun save: it would reset the recorded offset to -1, and
// WriteHeaderComment would then do nothing.
void IfcBuilder::Save() {
  // A save begun early has written the header (and recorded its comment's offset) already.
  if (!m_saveBegun) PrepareSave();
  m_saveBegun = false;
  if (!m_design->Save()) {
    // The entry logs the exception's text, once.
    throw std::runtime_error("Failed to save the IFC file " + m_design->GetSavePath() + ": " + m_design->LastError());
  }
  // Reached only after a successful save, because the comment goes into the finished file.
  WriteHeaderComment();
}

int IfcBuilder::RecordHeaderCommentOffset(RoseOutputStream* out) {
  FILE* file = out ? out->GetFile() : nullptr;
  // Without a file the offset stays as it was, which after PrepareSave means -1 and no header
  // comment.
  if (file == nullptr) return 0;
  const long offset = std::ftell(file);
  // ftell gives -1 on failure. That, and a position too large for 32 bits, is stored as -1, so a
  // truncated offset is never used.
  g_headerCommentOffset = offset >= 0 && offset <= INT32_MAX ? static_cast<int32_t>(offset) : -1;
  return 0;
}

int32_t IfcBuilder::GetHeaderCommentOffset() { return g_headerCommentOffset; }

// The result is either exactly kBannerRegionBytes long or empty. Were the region 200 bytes and the
// text 150, the 4 bytes of the last line would leave 46 blanks: 150 + 46 + 4 = 200.
std::string IfcBuilder::BuildHeaderComment() {
  std::string comment = "\n/*" + std::string(20, ' ') + "\n * Created by " + kMakerName + "\n * " + kMakerWebAddress +
                        "\n * " + kProgramName;
  const std::string last = "\n */";
  // Fitted to the writer's banner region: blanks fill a shorter comment before its last line.
  const size_t room = RoseP21Writer::kBannerRegionBytes;
  // A longer comment would run over the data behind the region, and a cut one would lose its
  // closing mark, so none is given.
  if (comment.size() + last.size() > room) return std::string();
  comment.append(room - comment.size() - last.size(), ' ');
  return comment + last;
}

void IfcBuilder::WriteHeaderComment() const {
  // Covers -1 and also 0, since a STEP file begins with its "ISO-10303-21;" line and the banner
  // cannot stand at the very start.
  if (g_headerCommentOffset <= 0) return;
  const std::string comment = BuildHeaderComment();
  if (comment.empty()) return;
  // The file is saved already: a failure here leaves the writer's banner, and is logged.
  const std::string path = GetSavePath();
  // Opened for update, because "w" would empty the saved file. Binary mode keeps the recorded byte
  // offset and the comment's length exact.
  FILE* file = std::fopen(path.c_str(), "r+b");
  int error = file == nullptr ? errno : 0;
  if (file != nullptr) {
    // Cleared so that a value left by an earlier call is not reported. A failure that sets no
    // errno is reported as EIO.
    errno = 0;
    if (std::fseek(file, g_headerCommentOffset, SEEK_SET) != 0 ||
        std::fwrite(comment.data(), 1, comment.size(), file) != comment.size())
      error = errno != 0 ? errno : EIO;
    // The bytes may still be buffered, so a full disk can show up only at the close. An error
    // found earlier is kept, as it is nearer to the cause.
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  }
  // Logged as a warning without an exception, and the run's result code is not changed.
  if (error != 0) {
    CVIfcLog::Write("The header comment could not be written into \"" + path + "\": " + std::strerror(error),
                    CVIfcLog::LEVEL_WARNING);
  }
}
