/*
 * Empties the pending-notification queue, on request or at destruction, in a fixed order: events,
 * suppression flags, held pointers.
 */
#include "qomall/qom/src/gtl_model/gtmnotifiereventqueue.h"

#include <utility>

namespace gtl {

GtmNotifierEventQueue::~GtmNotifierEventQueue()
{
    GTU_NOTHROW_BEGIN("GtmNotifierEventQueue::~GtmNotifierEventQueue")
        Clear();
    GTU_NOTHROW_END
}

void GtmNotifierEventQueue::Clear()
{
    GTU_TRY_BEGIN("GtmNotifierEventQueue::Clear")
        for (std::deque<GtmNotifierEvent*>* pEvents : {&m_zEvents, &m_zPostEvents}) {
            std::deque<GtmNotifierEvent*> zEvents = std::exchange(*pEvents, {});
            for (GtmNotifierEvent* pEvent : zEvents) delete pEvent;
        }
        // Must come before the held pointers are released: the map keeps raw header addresses
        // without a count, and dropping the last counted pointer can free a header.
        for (const auto& [pHeader, nFlags] : std::exchange(m_zQueuedObjects, {})) {
            if (pHeader->GetObject()) pHeader->GetObject()->SetChangeEventSuppressed(false);
        }
        // Taken out first, so that a deletion that reaches the queue again finds it empty.
        std::exchange(m_zHeldObjectList, {}).clear();
        std::exchange(m_zHeldObjectSet, {}).clear();
    GTU_TRY_END
}

} // namespace gtl
