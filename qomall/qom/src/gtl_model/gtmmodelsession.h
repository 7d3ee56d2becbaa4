// The model session of an object family, as far as the object core and the archive reach it:
// the observers that receive object events, the notifier event queue, new meaning codes and the
// model contents stored ahead of the first top-level object of a model archive.
//
// The session is counted in itself (GtuRefCountPtr). It owns neither its observers nor its queue.
// The element model derives the full session and supplies MakeNewMeaningCode and
// SerializeModelContents; here they raise GtuNotSupportedException.
#pragma once

#include "qomall/qom/src/gtl_model/gtmobjectevent.h"
#include "qomall/qom/src/gtl_utility/gturefcountpointeebase.h"

#include <cstdint>

namespace gtl {

class GtmArchive;
class GtmNotifierEventQueue;

class GtmModelSession : public GtuRefCountPointeeBase {
public:
    GtmModelSession() = default;
    ~GtmModelSession() override = default;

    const GtmObjectObserverRegistry& GetObserverRegistry() const { return m_zObservers; }
    // Adds an observer at the end (once) / removes it.
    void AddObserver(GtmObjectObserver* pObserver);
    void RemoveObserver(GtmObjectObserver* pObserver);

    // The session's queue of pending notifications; null when it has none.
    GtmNotifierEventQueue* GetNotifierEventQueue() const { return m_pNotifierEventQueue; }
    void SetNotifierEventQueue(GtmNotifierEventQueue* pQueue) { m_pNotifierEventQueue = pQueue; }

    // A new meaning code of the category (0 or 1) with an empty key.
    virtual uint32_t MakeNewMeaningCode(uint32_t eCategory);
    // Writes or reads the session's singletons, material colours and, with the flag, hatching
    // patterns (traced as "GtmModelSession::SerializeModelContents").
    virtual void SerializeModelContents(GtmArchive& ar, bool bWithHatchingPatterns);

private:
    GtmObjectObserverRegistry m_zObservers;
    GtmNotifierEventQueue* m_pNotifierEventQueue = nullptr;
};

} // namespace gtl
