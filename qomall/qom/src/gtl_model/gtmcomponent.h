// A component of a model (runtime class "GtmComponent", creatable, base GtmElementOwner; second
// base GtmSymbolDefinable, symbol type 0, postfix its component number).
//
// Ownership: the model's component list holds one counted reference to the component while its
// model hook is linked; the component's scope hook holds its component scope while paired (the
// scope's back hook holds nothing). A component lies in no scope. Deleting it deletes its scope's
// content, leaves the model list and numbers it -1.
//
// Archive form: contents: the element part, the pointer symbol of the symbol part, the kind (u32)
// and the component number (u32); loading makes the element id the component number. Relations:
// the element-owner part, the model hook, then the scope hook (always stored; its collect pass
// also writes the scope).
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementowner.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"
#include "qomall/qom/src/gtl_model/gtmsymboldefinable.h"

#include <cstdint>

namespace gtl {

class GtmCompRep;
class GtmComponentScope;
class GtmOccTree;

class GtmComponent : public GtmElementOwner, public GtmSymbolDefinable {
    GTM_DECLARE_SERIAL(GtmComponent)

public:
    // Unlinked, no scope, kind 0, component number -1.
    GtmComponent();
    // The scope pair is released and the model hook unlinked.
    ~GtmComponent() override = default;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a scope hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // True while the component number is negative.
    bool IsDeletedObject() const override { return m_nComponentNumber < 0; }
    // Always null: a component lies in no scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    void OnDeleteElement() override;
    bool IsComponent() const override { return true; }
    void OnGetChildScope(GtmSmartPtr<GtmElementOwnerScope>& rpzScope) const override;

    SymbolType GetSymbolType() const override { return Component; }
    GtuString MakeSymbolPostfix(int32_t iNumber) const override { return GtxMakeSymbolPostfix(iNumber); }
    GtuString OnGetSymbolPostfix() const override { return MakeSymbolPostfix(m_nComponentNumber); }

    // The paired scope, created in the component's family and paired (both notified) when there
    // is none. Never null.
    GtmSmartPtr<GtmComponentScope> GetComponentScope() const;
    // The scope's current tree / a new tree of the scope (GtmComponentScope).
    GtmSmartPtr<GtmOccTree> GetCurrentOccTree() const;
    GtmSmartPtr<GtmOccTree> CreateOccTree(const GtmSmartPtr<GtmCompRep>& pzRep) const;

    uint32_t GetComponentKind() const { return m_nComponentKind; }
    void SetComponentKindForQomInternalUse(uint32_t nKind) { m_nComponentKind = nKind; }
    int32_t GetComponentNumber() const { return m_nComponentNumber; }
    void SetComponentNumberForQomInternalUse(int32_t iNumber) { m_nComponentNumber = iNumber; }
    GtmRUHNTo1& GetModelRUH() { return m_zModelRUH; }
    GtmRUH1To1& GetComponentScopeRUH() { return m_zComponentScopeRUH; }

private:
    GtmRUHNTo1 m_zModelRUH;
    mutable GtmRUH1To1 m_zComponentScopeRUH;
    uint32_t m_nComponentKind = 0;
    int32_t m_nComponentNumber = -1;
};

} // namespace gtl
