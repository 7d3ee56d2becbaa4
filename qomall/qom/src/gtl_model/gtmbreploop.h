// A B-rep loop of a face: its edge uses. Runtime class "GtmBrepLoop", creatable, base GtmElement. Its
// own data, relations and archive form are not part of the kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"

namespace gtl {

class GtmBrepLoop : public GtmElement {
    GTM_DECLARE_SERIAL(GtmBrepLoop)

public:
    GtmBrepLoop() : m_zBackNetRUH(this) {}
    ~GtmBrepLoop() override = default;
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
