// A B-rep vertex. Runtime class "GtmBrepVertex", creatable, base GtmCompRepChildElement. Its own data,
// relations and archive form are not part of the kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"

namespace gtl {

class GtmBrepVertex : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmBrepVertex)

public:
    GtmBrepVertex() : m_zBackNetRUH(this) {}
    ~GtmBrepVertex() override = default;

    // The member hook in a representation scope's back-net list of this kind (no counted
    // reference either way), and the back net it is linked into (null when none).
    GtmRUHNTo1& GetBackNetRUH() { return m_zBackNetRUH; }
    GtmCompRepBackNet* GetCompRepBackNet() const { return GtxGetCompRepBackNet(m_zBackNetRUH); }

private:
    GtmRUHNTo1 m_zBackNetRUH;
};

} // namespace gtl
