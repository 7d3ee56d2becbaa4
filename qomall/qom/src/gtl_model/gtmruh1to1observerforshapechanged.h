// The observer policy of the 1-to-1 hooks of the four B-rep geometry kinds (surface, UV geometry,
// curve, point): before the pairing changes, the topology element at the other end (surface use,
// edge use, edge or vertex) is marked changed and fires its shape-changed event (6). The geometry
// element itself gets nothing from the policy. Static operations only; never instantiated.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruhpolicy.h"

namespace gtl {

class GtmObject;

class GtmRUH1To1ObserverForShapeChanged {
public:
    GtmRUH1To1ObserverForShapeChanged() = delete;
    // The hook policy: OnPreChange before every pairing change; nothing else.
    static const GtmRUHPolicy& GetPolicy();
    // NotifyChanged, then FireShapeChangedEvent on pObject, unless it is null or a geometry element.
    static void OnPreChange(GtmObject* pObject);
};

} // namespace gtl
