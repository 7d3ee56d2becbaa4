// A B-rep shell of a volume: its face uses. Runtime class "GtmBrepShell", creatable, base GtmElement.
// Its own data, relations and archive form are not part of the kernel yet: it stores what its base
// stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"

namespace gtl {

class GtmBrepShell : public GtmElement {
    GTM_DECLARE_SERIAL(GtmBrepShell)

public:
    GtmBrepShell() : m_zBackNetRUH(this) {}
    ~GtmBrepShell() override = default;
    // No owner scope yet: the owner link comes with the class's relations.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Nothing owned yet.
    void OnDeleteElement() override {}

    // The member hook in a representation scope's back-net list of this kind (no counted
    // reference either way), and the back net it is linked into (null when none).
    GtmRUHNTo1& GetBackNetRUH() { return m_zBackNetRUH; }
    GtmCompRepBackNet* GetCompRepBackNet() const { return GtxGetCompRepBackNet(m_zBackNetRUH); }

private:
    GtmRUHNTo1 m_zBackNetRUH;
};

} // namespace gtl
