// The scope that an element owner (component, representation, occurrence tree) owns: it holds the
// owner's attributes, aliases and imported elements, numbers the attributes it receives and the
// aliases it makes. Runtime class "GtmElementOwnerScope", not creatable, base GtmObject.
//
// The lists, the counters and the archive form are not part of the kernel yet; so far the scope
// answers who owns it (OnGetOwnerElement) and refuses to make aliases.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

#include <cstdint>

namespace gtl {

class GtmElementAlias;

class GtmElementOwnerScope : public GtmObject {
    GTM_DECLARE_DYNAMIC(GtmElementOwnerScope)

public:
    GtmElementOwnerScope() = default;
    ~GtmElementOwnerScope() override = default;

    // The element owner that owns the scope (null when none).
    virtual void OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const = 0;

    // A new alias of the element in this scope, with a new index / the given index (0: a new
    // one); the index becomes the element's alias id. Not available yet: raises
    // GtuNotSupportedException.
    void CreateElementAlias(GtmSmartPtr<GtmElementAlias>& rpzAlias, const GtmSmartPtr<GtmElement>& pzElement);
    void CreateElementAliasWithSpecifiedIndex(GtmSmartPtr<GtmElementAlias>& rpzAlias, int64_t iIndex,
                                              const GtmSmartPtr<GtmElement>& pzElement);
};

} // namespace gtl
