/*
 * Carries an object's life-cycle notices to observers and ends its life. The Fire methods differ
 * just in their code and meet in FireEvent, which finds the registry through the object's family
 * and session. Deletion runs event, OnFinalize, then delete, and the two delete methods differ in
 * the event alone. GtxDynamicCastImpl is the checked way down from GtmObjectBase.
 */
#include "qomall/qom/src/gtl_model/gtmobject.h"

#include "qomall/qom/src/gtl_model/gtmmodelsession.h"
#include "qomall/qom/src/gtl_model/gtmnotifiereventqueue.h"
#include "qomall/qom/src/gtl_model/gtmobjectfamily.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmObject, GtmObjectBase)

void GtxBroadcastObjectEvent(const GtmObjectObserverRegistry& zObservers, uint32_t nCode, GtmObject* pObject)
{
    GtmObjectEvent event{nCode, pObject};
    // Indexing with size() read anew each round keeps the loop in bounds when an observer leaves
    // the registry during its call; iterators would be invalidated.
    for (size_t i = 0; i < zObservers.size(); ++i) zObservers[i]->OnObjectEvent(event);
}

void GtmObject::FireEvent(uint32_t nCode)
{
    GtmModelSession* pSession = GetModelSession();
    if (pSession) GtxBroadcastObjectEvent(pSession->GetObserverRegistry(), nCode, this);
}

void GtmObject::FireChangedEvent()
{
    FireEvent(GTM_OBJECT_EVENT_CHANGED);
}
void GtmObject::FireDeleteEvent()
{
    FireEvent(GTM_OBJECT_EVENT_DELETED);
}
void GtmObject::FireDeleteBySmartPtrEvent()
{
    FireEvent(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR);
}
void GtmObject::FireShapeChangedEvent()
{
    FireEvent(GTM_OBJECT_EVENT_SHAPE_CHANGED);
}
void GtmObject::FirePostAttachEvent()
{
    FireEvent(GTM_OBJECT_EVENT_POST_ATTACH);
}
void GtmObject::FirePreDetachEvent()
{
    FireEvent(GTM_OBJECT_EVENT_PRE_DETACH);
}

void GtmObject::ClearNotifierEventQueue()
{
    GtmModelSession* pSession = GetModelSession();
    if (pSession && pSession->GetNotifierEventQueue()) pSession->GetNotifierEventQueue()->Clear();
}

void GtmObject::NotifyChanged()
{
    OnChanged();
    // The flag silences just the event: OnChanged has run by then, so derived classes react to
    // suppressed changes too.
    if (!m_bSuppressChangeEvent) FireChangedEvent();
}

void GtmObject::SerializeContents(GtmArchive&)
{
    GTU_TRY_BEGIN("GtmObject::SerializeContents")
    GTU_TRY_END
}

void GtmObject::OnPostLoadMemento(uint32_t nKind, GtmArchive& ar, const GtmObjectObserverRegistry& zObservers)
{
    GTU_TRY_BEGIN("GtmObject::OnPostLoadMemento")
        if (nKind == 3) FireShapeChangedEvent();
        // This goes to the caller's registry, while the shape-changed event above goes through the
        // object's own session. Kind 3 thus takes all three steps, and kind 4 only the last.
        if (nKind == 0 || nKind == 1 || nKind == 3) GtxBroadcastObjectEvent(zObservers, GTM_OBJECT_EVENT_CHANGED, this);
        if (nKind <= 4 && nKind != 2) OnPostSerialize(ar);
    GTU_TRY_END
}

void GtmObject::OnPreDeleteThisWithoutThrowEvent()
{
    GTU_TRY_BEGIN("GtmObject::OnPreDeleteThisWithoutThrowEvent")
        OnPreDeleteThis();
        FireShapeChangedEvent();
    GTU_TRY_END
}

GtmModelSession* GtmObject::GetModelSession() const
{
    return m_pzObjectFamily ? m_pzObjectFamily->GetModelSession() : nullptr;
}

GtuRefCountPtr<GtmModelSession> GtmObject::GetModelSessionPtr() const
{
    return GtuRefCountPtr<GtmModelSession>(GetModelSession());
}

GtmObjectPlugin* GtmObject::GetObjectPlugin() const
{
    GTU_TRY_BEGIN("GtmObject::GetObjectPlugin")
        GTU_REQUIRE(m_pzObjectFamily != nullptr, "pzObjectFamily != NULL");
        return m_pzObjectFamily->GetObjectPlugin(GetRuntimeClass());
    GTU_TRY_END
}

void GtmObject::DeleteThis()
{
    GTU_TRY_BEGIN("GtmObject::DeleteThis")
        FireDeleteEvent();
        OnFinalize();
        delete this;
    GTU_TRY_END
}

void GtmObject::DeleteThisBySmartPtr()
{
    GTU_TRY_BEGIN("GtmObject::DeleteThisBySmartPtr")
        FireDeleteBySmartPtrEvent();
        OnFinalize();
        delete this;
    GTU_TRY_END
}

GtmObject* GtxDynamicCastImpl(GtmObjectBase* pObject, const GtmRuntimeClass* pClass)
{
    GTU_TRY_BEGIN("GtxDynamicCastImpl")
        if (!pObject || !pObject->IsKindOf(GtmObject::GetRuntimeClassStatic()) || !pObject->IsKindOf(pClass))
            return nullptr;
        // The test against GtmObject makes this cast valid: with pClass naming GtmObjectBase, a
        // plain GtmObjectBase would pass the second test alone.
        return static_cast<GtmObject*>(pObject);
    GTU_TRY_END
}

} // namespace gtl
