#pragma once
// CVIfcLayer: finds or creates the presentation layers of a run. Steel members go to one beam
// layer; pipe and duct elements to layers chosen by the PipeLayer and DuctLayer settings
// (0 none, 1 one layer for all, 2 one layer per primitive group) and named as the target CAD
// expects. A layer is registered in the design under a fixed design name and found again by it.
// Every layer is made held open in the design (RoseDesign::HoldOpen), since elements are added
// to it as they are converted, until the run closes it (CloseLayer, CloseGroupLayers).

#include <map>
#include <string>

#include "bimexport/ifcschemarules.h"

class CVIfcOutputConfig;
class IfcPresentationLayerAssignment;
class RoseDesign;

namespace vxbase {
class VxmPrimitiveGroup;
}

class CVIfcLayer {
public:
  // Design names of the layers that exist once per design.
  static constexpr const char* kBeamLayerDesignName = "__CONSTANT_LAYER_BEAM";
  static constexpr const char* kPipeLayerDesignName = "__CONSTANT_LAYER_PIPE";
  static constexpr const char* kDuctLayerDesignName = "__CONSTANT_LAYER_DUCT";

  // Neither is owned; a null design is logged as a source-position record.
  CVIfcLayer(RoseDesign* design, const CVIfcOutputConfig* config);

  // The layer registered under designName, else a new one named name (UTF-8), registered. A
  // name too long for the schema's label is cut with a warning naming the owner (the text of
  // LabelOwner that `owner` makes then), or the layer when no owner is given.
  IfcPresentationLayerAssignment* GetPresentationLayer(const std::string& name, const std::string& designName,
                                                       const LabelOwnerText& owner = LabelOwnerText()) const;
  // Name of the beam layer for the target CAD.
  std::string GetBeamLayerName() const;
  // The layer of a piping element of this group, or null when PipeLayer asks for none.
  IfcPresentationLayerAssignment* GetPipeLayer(const vxbase::VxmPrimitiveGroup* group) const;
  // The layer of a duct element (or a pipe exported as a duct) of this group, or null.
  IfcPresentationLayerAssignment* GetDuctLayer(const vxbase::VxmPrimitiveGroup* group) const;
  // Layer names by mode and target CAD; empty for a mode without layers.
  std::string GetPipeLayerName(const vxbase::VxmPrimitiveGroup* group) const;
  std::string GetDuctLayerName(const vxbase::VxmPrimitiveGroup* group) const;

  // Closing: no element is added to a closed layer any more.
  // The layer registered under designName, if any, is closed.
  void CloseLayer(const std::string& designName) const;
  // Counts a group that will be converted: groups of one model with the same number share
  // their layers.
  void ExpectGroup(const vxbase::VxmPrimitiveGroup* group);
  // Called when the group is converted: once every group sharing its layers is, they are closed.
  void CloseGroupLayers(const vxbase::VxmPrimitiveGroup* group);

private:
  enum class Kind { Pipe, Duct };
  int LayerMode(Kind kind) const;
  // The layer registered under designName, or null (also without a design).
  IfcPresentationLayerAssignment* FindLayer(const char* designName) const;
  std::string GetLayerName(Kind kind, const vxbase::VxmPrimitiveGroup* group) const;
  IfcPresentationLayerAssignment* GetLayer(Kind kind, const vxbase::VxmPrimitiveGroup* group) const;
  // The design name of the group's layer of this kind. The names of the last model and group
  // number asked for are kept: a group's elements are converted one after another, and the
  // name is the same for every element.
  const std::string& GroupLayerDesignName(Kind kind, const vxbase::VxmPrimitiveGroup& group) const;

  RoseDesign* m_design;
  const CVIfcOutputConfig* m_config;
  std::map<std::string, int> m_groupsToConvert;  // by GroupDesignName without a prefix
  struct GroupLayerNames {
    const void* model = nullptr;
    int groupNumber = 0;
    std::string designNames[2];  // pipe, duct; empty before the first group
  };
  mutable GroupLayerNames m_lastGroupNames;
};
