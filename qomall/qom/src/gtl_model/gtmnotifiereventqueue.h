// The model session's queue of pending notifications. The element model fills it (and sets the
// change-event suppression flag of each object whose change it queued); Clear empties it.
#pragma once

#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <set>

namespace gtl {

// A queued event object; owned by the queue and deleted through this destructor.
class GtmNotifierEvent {
public:
    virtual ~GtmNotifierEvent() = default;
};

class GtmNotifierEventQueue {
public:
    // Orders counted pointers by their header.
    struct HeaderLess {
        bool operator()(const GtmSmartPtr<GtmObject>& a, const GtmSmartPtr<GtmObject>& b) const
        {
            return std::less<const GtmObjectHeader*>()(a.GetObjectHeader(), b.GetObjectHeader());
        }
    };

    GtmNotifierEventQueue() = default;
    ~GtmNotifierEventQueue();
    GtmNotifierEventQueue(const GtmNotifierEventQueue&) = delete;
    GtmNotifierEventQueue& operator=(const GtmNotifierEventQueue&) = delete;

    // Deletes the events of both deques; clears the suppression flag of every queued object
    // (whose header still has one) and empties the map; releases every held pointer (an object
    // whose last pointer goes is deleted).
    void Clear();

    // Headers of objects with a queued change, with the queue's flags for each.
    std::map<GtmObjectHeader*, uint32_t> m_zQueuedObjects;
    std::deque<GtmNotifierEvent*> m_zEvents;
    std::deque<GtmNotifierEvent*> m_zPostEvents;
    std::list<GtmSmartPtr<GtmObject>> m_zHeldObjectList;
    std::set<GtmSmartPtr<GtmObject>, HeaderLess> m_zHeldObjectSet;
};

} // namespace gtl
