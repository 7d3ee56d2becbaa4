// The root object of one model (runtime class "GtmModel", creatable, base GtmObject), held by the
// model session. It owns the components (one counted reference each while in its list), the
// hatching-pattern container (by value; its owner is this model) and two maps between the
// occurrence trees attached by occurrence instances of the model's own assembly and those
// instances. The model component (component number 0, kind 4) stands for the model itself; the
// model's current occurrence tree is that component's.
//
// The maps key and hold object headers without counts; a header is only compared, never followed
// (headers go with their objects). They are never stored: loading rebuilds them.
//
// Archive form: contents: the model word (u32), then the hatching-pattern container; relations:
// the component list (saving its members' objects with the model). Loading appends each member at
// the end of the list, then rebuilds the maps.
#pragma once

#include "qomall/qom/src/gtl_model/gtmhatchingpatterncontainer.h"
#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include <cstdint>
#include <map>
#include <vector>

namespace gtl {

class GtmComponent;
class GtmObjectHeader;
class GtmOccInst;
class GtmOccTree;

class GtmModel : public GtmObject {
    GTM_DECLARE_SERIAL(GtmModel)

public:
    using HeaderMap = std::map<GtmObjectHeader*, GtmObjectHeader*>;

    // No components, model word 0, empty maps and container; the model is notified, then owns
    // the container.
    GtmModel();
    // Detaches every component (each notified and released), then the container goes.
    ~GtmModel() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Rebuilds the attach maps.
    void OnPostSerialize(GtmArchive& ar) override;
    // True exactly while the model has no component.
    bool IsDeletedObject() const override { return m_zComponentListRUH.GetCount() == 0; }

    // The operations the model adds, in the order of their virtual slots.
    // Appends a counted pointer to every component, in list order.
    virtual void GetAllComponent(std::vector<GtmSmartPtr<GtmComponent>>& rzComponents) const;
    // Detaches the components one by one from the front (model and component notified; the
    // list's reference goes). Raises GtuRuntimeError "pPairRUH != NULL" for a damaged list.
    virtual void DetachAllComponent();

    // The first component of the list with that component number; null when none.
    GtmSmartPtr<GtmComponent> LookupComponentByID(int32_t iNumber) const;
    // The model component (number 0), created on first demand with one representation and one
    // occurrence tree, at the front of the list.
    GtmSmartPtr<GtmComponent> GetModelComponentForQomInternalUse();
    // The model component's current tree. Raises GtuRuntimeError "!pzComp.IsNull()".
    GtmSmartPtr<GtmOccTree> GetCurrentOccTree();

    GtmHatchingPatternContainer& GetHatchingPatternContainer() { return m_zHatchingPatternContainer; }
    // Writes or reads the container (by the archive's direction).
    void SerializeHatchingPatterns(GtmArchive& ar);

    // Rebuilds both maps from the child instances of the current tree's root. Raises
    // GtuRuntimeError "!pzBaseOcc.IsNull()" / "pzBaseOcc->IsRoot()" for an assembly that breaks
    // the rule (the maps stay partly filled).
    void RecreateAttachOccTreeDataForQomInternalUse();
    // Drops the instance's entry and the tree entry of its tree (whichever instance that names).
    void RemoveAttachOccTreeData(const GtmOccInst* pInstance);
    const HeaderMap& GetOccTreeToOccInstMap() const { return m_zOccTreeToOccInstMap; }
    const HeaderMap& GetOccInstToOccTreeMap() const { return m_zOccInstToOccTreeMap; }

    uint32_t GetModelWord() const { return m_nModelWord; }
    GtmRUH1ToN& GetComponentList() { return m_zComponentListRUH; }

private:
    GtmRUH1ToN m_zComponentListRUH;
    uint32_t m_nModelWord = 0;
    HeaderMap m_zOccTreeToOccInstMap;
    HeaderMap m_zOccInstToOccTreeMap;
    GtmHatchingPatternContainer m_zHatchingPatternContainer;
};

} // namespace gtl
