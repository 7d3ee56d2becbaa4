// Object events and the observers of a model session that receive them.
#pragma once

#include <cstdint>
#include <vector>

namespace gtl {

class GtmObject;

// Event codes.
enum GtmObjectEventCode : uint32_t {
    GTM_OBJECT_EVENT_CREATED = 0,
    GTM_OBJECT_EVENT_DELETED = 1,
    GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR = 2, // the last counted pointer went
    GTM_OBJECT_EVENT_CHANGED = 3,
    GTM_OBJECT_EVENT_SHAPE_CHANGED = 6,
    GTM_OBJECT_EVENT_POST_ATTACH = 7,
    GTM_OBJECT_EVENT_PRE_DETACH = 8,
};

struct GtmObjectEvent {
    uint32_t nCode;
    GtmObject* pObject;
};

// An observer receives each event through its first virtual operation.
class GtmObjectObserver {
public:
    virtual void OnObjectEvent(GtmObjectEvent& event) = 0;
    virtual ~GtmObjectObserver() = default;
};

// The observers of a session, called in this order; not owned.
using GtmObjectObserverRegistry = std::vector<GtmObjectObserver*>;

// Passes {nCode, pObject} to every observer of the registry, in order. An observer may leave the
// registry while it is called.
void GtxBroadcastObjectEvent(const GtmObjectObserverRegistry& zObservers, uint32_t nCode, GtmObject* pObject);

} // namespace gtl
