/*
 * Answers which presentation layer an element belongs to, creating it the first time it is asked
 * for. The layer settings select a mode, the mode selects a design name, and the design is
 * searched for that name before a visible layer name is built. A new layer is registered and held
 * open so that later elements can join it. ExpectGroup must have counted the groups before they
 * are converted, because CloseGroupLayers uses those counts to tell when the last group sharing a
 * layer is done.
 */
#include "bimexport/cvifclayer.h"

#include <cstdio>

#include "bimexport/cvifclog.h"
#include "bimexport/cvifcoutputconfig.h"
#include "bimexport/ifcschemarules.h"
#include "bimexport/ifcutil.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmprimitivegroup.h"

namespace {

// Layer names of one target CAD for the beam layer and the one-for-all pipe and duct layers.
struct CadLayerNames {
  int targetCAD;
  const char* beam;
  // An empty entry still makes a layer in mode 1; only its visible name is empty.
  const char* pipeByFlowElementType[3];  // FlowElementType 0, 1, any other (-1)
  const char* duct;
};

constexpr CadLayerNames kCadLayerNames[] = {
    {1, "S-BEAM-____-OTLN", {"M-HVAC-PIPE-OTLN", "M-HVAC-DUCT-OTLN", ""}, "M-HVAC-DUCT-OTLN"},
    {2, "Beam", {"MEP", "MEP", "MEP"}, "MEP"},
    {3, "Beam", {"SOA", "SOA", "SOA"}, "SOA"},
};
// General, Rebro and any other target CAD.
constexpr CadLayerNames kOtherCadLayerNames = {-1, "Beam", {"MEP", "MEP", "MEP"}, "MEP"};

const CadLayerNames& NamesOf(int targetCAD) {
  // A target without a row falls through to the shared default below, so callers get a usable row
  // for any number.
  for (const CadLayerNames& names : kCadLayerNames)
    if (names.targetCAD == targetCAD) return names;
  return kOtherCadLayerNames;
}

// Keeps the index inside the three-entry array: 0 and 1 map to themselves, and -1 or 5 both map to
// 2.
int FlowElementTypeIndex(int flowElementType) { return flowElementType == 0 ? 0 : (flowElementType == 1 ? 1 : 2); }

// Prefixes of the design names of the per-group layers.
constexpr const char* kPipeGroupLayerPrefix = "__PIPE_LAYER_";
constexpr const char* kDuctGroupLayerPrefix = "__DUCT_LAYER_";

// "<prefix><model address in hex>_<group number>": unique within the run, never written.
std::string GroupDesignName(const char* prefix, const vxbase::VxmPrimitiveGroup& group) {
  char model[32];
  // The model's address keeps equal group numbers of two models apart: group 7 of each gets its
  // own design name.
  std::snprintf(model, sizeof model, "%p", static_cast<const void*>(group.GetParentPrimitiveModel()));
  return prefix + std::string(model) + "_" + ConvertIntToString(group.GetGroupNumber());
}

}  // namespace

CVIfcLayer::CVIfcLayer(RoseDesign* design, const CVIfcOutputConfig* config) : m_design(design), m_config(config) {
  if (m_design == nullptr) CVIFC_LOG_SOURCE_POSITION();
}

IfcPresentationLayerAssignment* CVIfcLayer::FindLayer(const char* designName) const {
  return m_design ? RoseCast<IfcPresentationLayerAssignment>(m_design->FindByName(designName)) : nullptr;
}

IfcPresentationLayerAssignment* CVIfcLayer::GetPresentationLayer(const std::string& name, const std::string& designName,
                                                                 const LabelOwnerText& owner) const {
  if (m_design == nullptr) return nullptr;
  // The design name alone decides identity. A layer found here keeps the visible name it was
  // created with, and the name passed in is ignored.
  if (auto* found = FindLayer(designName.c_str())) return found;
  const RosePoolScope kept(m_design, RoseArena::kKept);  // found again by its name
  IfcPresentationLayerAssignment* layer = IfcPresentationLayerAssignment::NewInDesign(m_design);
  // The fallback captures the name by reference, which holds because the text is wanted only while
  // this call runs.
  const LabelOwnerText ownerText = owner ? owner : LabelOwnerText([&name] { return "layer \"" + name + "\""; });
  layer->Name(FitLabel(m_design, name, ownerText, "Layer name"));
  layer->MarkModified();
  // Without this registration FindLayer would miss the layer and each further element would create
  // another one.
  m_design->AddName(designName.c_str(), layer);
  m_design->HoldOpen(layer);
  return layer;
}

void CVIfcLayer::CloseLayer(const std::string& designName) const {
  if (m_design == nullptr) return;
  if (RoseObject* layer = m_design->FindByName(designName.c_str())) m_design->Close(layer);
}

void CVIfcLayer::ExpectGroup(const vxbase::VxmPrimitiveGroup* group) {
  // The key has no prefix, so one counter covers both the pipe and the duct layer of the group.
  if (group != nullptr) ++m_groupsToConvert[GroupDesignName("", *group)];
}

void CVIfcLayer::CloseGroupLayers(const vxbase::VxmPrimitiveGroup* group) {
  if (group == nullptr) return;
  const auto found = m_groupsToConvert.find(GroupDesignName("", *group));
  // The test itself counts down. With two groups sharing a key, the first call goes from 2 to 1
  // and returns, the second reaches 0 and closes. A group that was never counted is closed at
  // once.
  if (found != m_groupsToConvert.end() && --found->second > 0) return;
  if (found != m_groupsToConvert.end()) m_groupsToConvert.erase(found);
  // Both kinds are closed without asking which exist, since CloseLayer does nothing for a name
  // that is not registered.
  CloseLayer(GroupDesignName(kPipeGroupLayerPrefix, *group));
  CloseLayer(GroupDesignName(kDuctGroupLayerPrefix, *group));
}

std::string CVIfcLayer::GetBeamLayerName() const { return NamesOf(m_config->m_targetCAD).beam; }

int CVIfcLayer::LayerMode(Kind kind) const {
  return kind == Kind::Pipe ? m_config->m_pipeLayer : m_config->m_ductLayer;
}

std::string CVIfcLayer::GetLayerName(Kind kind, const vxbase::VxmPrimitiveGroup* group) const {
  switch (LayerMode(kind)) {
    case 1: {
      const CadLayerNames& names = NamesOf(m_config->m_targetCAD);
      if (kind == Kind::Duct) return names.duct;
      return names.pipeByFlowElementType[FlowElementTypeIndex(m_config->m_flowElementType)];
    }
    case 2:
      if (group == nullptr) {
        CVIFC_LOG_SOURCE_POSITION();
        return std::string();
      }
      return ConvertWideToUtf8(group->GetName()) + " : " + ConvertIntToString(group->GetGroupNumber());
    default: return std::string();
  }
}

const std::string& CVIfcLayer::GroupLayerDesignName(Kind kind, const vxbase::VxmPrimitiveGroup& group) const {
  GroupLayerNames& last = m_lastGroupNames;
  // The empty first name marks an unused cache; without that test a group with a null model and
  // number 0 would match the initial values and get an empty design name.
  if (last.designNames[0].empty() || last.model != group.GetParentPrimitiveModel() ||
      last.groupNumber != group.GetGroupNumber()) {
    last.model = group.GetParentPrimitiveModel();
    last.groupNumber = group.GetGroupNumber();
    last.designNames[0] = GroupDesignName(kPipeGroupLayerPrefix, group);
    last.designNames[1] = GroupDesignName(kDuctGroupLayerPrefix, group);
  }
  // The reference points into the cache, so its text changes when a different group is asked for.
  // Use it before the next such call.
  return last.designNames[kind == Kind::Pipe ? 0 : 1];
}

IfcPresentationLayerAssignment* CVIfcLayer::GetLayer(Kind kind, const vxbase::VxmPrimitiveGroup* group) const {
  // The layer is made for the first element; the others find it by its design name before its
  // name (a text made from the group's) is needed.
  switch (LayerMode(kind)) {
    // One layer serves all groups here, so a null group is accepted, unlike in mode 2.
    case 1: {
      const char* designName = kind == Kind::Pipe ? kPipeLayerDesignName : kDuctLayerDesignName;
      if (auto* found = FindLayer(designName)) return found;
      return GetPresentationLayer(GetLayerName(kind, group), designName);
    }
    case 2: {
      if (group == nullptr) {
        CVIFC_LOG_SOURCE_POSITION();
        return nullptr;
      }
      const std::string& designName = GroupLayerDesignName(kind, *group);
      if (auto* found = FindLayer(designName.c_str())) return found;
      return GetPresentationLayer(GetLayerName(kind, group), designName, [group] { return LabelOwner(*group); });
    }
    default: return nullptr;
  }
}

IfcPresentationLayerAssignment* CVIfcLayer::GetPipeLayer(const vxbase::VxmPrimitiveGroup* group) const {
  return GetLayer(Kind::Pipe, group);
}

IfcPresentationLayerAssignment* CVIfcLayer::GetDuctLayer(const vxbase::VxmPrimitiveGroup* group) const {
  return GetLayer(Kind::Duct, group);
}

std::string CVIfcLayer::GetPipeLayerName(const vxbase::VxmPrimitiveGroup* group) const {
  return GetLayerName(Kind::Pipe, group);
}

std::string CVIfcLayer::GetDuctLayerName(const vxbase::VxmPrimitiveGroup* group) const {
  return GetLayerName(Kind::Duct, group);
}
