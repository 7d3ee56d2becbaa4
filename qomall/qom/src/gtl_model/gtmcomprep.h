// A representation of a component (runtime class "GtmCompRep", creatable, base GtmElementOwner).
//
// Ownership: the component scope's representation list holds one counted reference to it while
// it is a member; its equality hook holds the group it is a member of; the occurrence list holds
// nothing either way; the scope hook holds the representation scope while paired. Its element id
// is the representation number its component scope gives out.
//
// Archive form: contents: the element part, then the value (u32, 0xFFFFFFFF after construction).
// Relations: the element-owner part, then the component-scope hook, the equality hook, the
// occurrence list and the scope hook (whose collect pass also writes the scope). After loading, a
// representation without id in a component scope takes the scope's next number, then the
// object plug-in is told.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementowner.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include <cstdint>

namespace gtl {

class GtmCompRepScope;

class GtmCompRep : public GtmElementOwner {
    GTM_DECLARE_SERIAL(GtmCompRep)

public:
    // All hooks unlinked, no scope, value 0xFFFFFFFF, element id -1.
    GtmCompRep();
    // The occurrence list is dismantled (its occurrences notified while the scope is still
    // held), then the scope pair is released (the scope notified), then the equality hook and the
    // component-scope hook are dismantled.
    ~GtmCompRep() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a scope hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    void OnPostSerialize(GtmArchive& ar) override;
    // The component scope whose list holds the representation; null when none.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // ClearScope, then it leaves the component scope's list and its equality group, then its
    // generic relations go. The occurrence list is not touched.
    void OnDeleteElement() override;
    void OnGetChildScope(GtmSmartPtr<GtmElementOwnerScope>& rpzScope) const override;

    // The paired scope, created in the representation's family and paired (both notified) when
    // there is none. Never null.
    GtmSmartPtr<GtmCompRepScope> GetCompRepScope() const;
    // Deletes the scope's content and unpairs it (the scope goes when nothing else holds it).
    void ClearScope();

    uint32_t GetCompRepValue() const { return m_nCompRepValue; }
    void SetCompRepValue(uint32_t nValue) { m_nCompRepValue = nValue; }
    GtmRUHNTo1& GetComponentScopeRUH() { return m_zComponentScopeRUH; }
    GtmRUHNTo1& GetCompRepEqualityRUH() { return m_zCompRepEqualityRUH; }
    // The occurrences that show this representation.
    GtmRUH1ToN& GetOccurrenceList() { return m_zOccurrenceListRUH; }
    GtmRUH1To1& GetCompRepScopeRUH() { return m_zCompRepScopeRUH; }

private:
    GtmRUHNTo1 m_zComponentScopeRUH;
    GtmRUHNTo1 m_zCompRepEqualityRUH;
    GtmRUH1ToN m_zOccurrenceListRUH;
    mutable GtmRUH1To1 m_zCompRepScopeRUH;
    uint32_t m_nCompRepValue = 0xFFFFFFFFu;
};

} // namespace gtl
