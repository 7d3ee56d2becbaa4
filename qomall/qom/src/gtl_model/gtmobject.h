// The base of every model object of the kernel (runtime class "GtmObject": size 32, schema
// 0x8000003C, creatable, base GtmObjectBase).
//
// An object without header is owned by whoever made it. The first counted pointer (GtmSmartPtr)
// or creation through an object family gives it a GtmObjectHeader; from then on the header's
// count decides its life, and the last counted pointer deletes it (event 2). Raw pointers keep
// nothing alive. Events go to the observers of the model session reached through the object's
// family; an object without family (or whose family has no session) sends none.
// Objects, headers and counted pointers of one model belong to one thread at a time.
#pragma once

#include "qomall/qom/src/gtl_model/gtmobjectbase.h"
#include "qomall/qom/src/gtl_model/gtmobjectevent.h"
#include "qomall/qom/src/gtl_utility/gturefcountptr.h"

namespace gtl {

class GtmArchive;
class GtmModelSession;
class GtmObjectFamily;
class GtmObjectHeader;
class GtmObjectPlugin;

class GtmObject : public GtmObjectBase {
    GTM_DECLARE_SERIAL(GtmObject)

public:
    // Header, suppression flag and family null or false.
    GtmObject() = default;
    // Releases nothing: deletion goes through DeleteThis or the header.
    ~GtmObject() override = default;
    GtmObject(const GtmObject&) = delete;
    GtmObject& operator=(const GtmObject&) = delete;

    // Hooks and events, in the order of the class's virtual operations.
    virtual void OnChanged() { }
    virtual void FireChangedEvent();
    // Clears the notifier event queue of the object's session, when it has one.
    virtual void ClearNotifierEventQueue();
    virtual void OnPostCreate() { }
    virtual void FireDeleteEvent();
    virtual void FireDeleteBySmartPtrEvent();
    virtual void OnFinalize() { }
    virtual void OnPreDeleteThis() { }

    // The archive phases (when and in which order: the archive's object graph). The base has
    // no data of its own.
    virtual void SerializeContents(GtmArchive& ar);
    virtual void SerializeRelations(GtmArchive&) { }
    virtual void SerializeGenericRelations(GtmArchive&) { }
    virtual void SerializeSmartPtrs(GtmArchive&) { }
    virtual void SerializeContentsEx(GtmArchive&) { }
    virtual void SerializeRelationsEx(GtmArchive&) { }
    virtual void SerializeGenericRelationsEx(GtmArchive&) { }
    virtual void SerializeSmartPtrsEx(GtmArchive&) { }
    virtual void OnPostSerializeContents(GtmArchive&) { }
    // Called on every object after the relation phases of a top-level write or read, in both
    // directions. (The element model's descriptions call it OnPostSerializeRelations.)
    virtual void OnPostSerializePhases(GtmArchive&) { }
    virtual void OnPostSerialize(GtmArchive&) { }
    // After the object was restored from a memento of kind nKind: kind 3 fires the shape-changed
    // event; kinds 0, 1 and 3 send the changed event to zObservers; kinds 0, 1, 3 and 4 call
    // OnPostSerialize. Kind 2 and kinds 5 and up do nothing.
    virtual void OnPostLoadMemento(uint32_t nKind, GtmArchive& ar, const GtmObjectObserverRegistry& zObservers);
    // OnPreDeleteThis, then the shape-changed event.
    virtual void OnPreDeleteThisWithoutThrowEvent();
    virtual bool IsDeletedObject() const { return true; }
    virtual uint32_t ReservedQuery() const { return 0; }
    // The element model's type code; -1 for objects that are not elements.
    virtual int32_t GetElementTypeCode() const { return -1; }

    // OnChanged, then the changed event unless change events are suppressed.
    void NotifyChanged();
    void FireShapeChangedEvent();
    void FirePostAttachEvent();
    void FirePreDetachEvent();
    void CallOnPostCreate() { OnPostCreate(); }

    // The family's model session; null without a family or session.
    GtmModelSession* GetModelSession() const;
    GtuRefCountPtr<GtmModelSession> GetModelSessionPtr() const;
    // The plug-in of the object's class in its family. Raises GtuRuntimeError "pzObjectFamily != NULL"
    // and "pzPlugin != NULL".
    GtmObjectPlugin* GetObjectPlugin() const;

    // Event 1, OnFinalize, then destroys and frees the object.
    void DeleteThis();
    // Event 2, OnFinalize, then destroys and frees the object.
    void DeleteThisBySmartPtr();

    GtmObjectHeader* GetObjectHeader() const { return m_pObjectHeader; }
    bool IsChangeEventSuppressed() const { return m_bSuppressChangeEvent; }
    void SetChangeEventSuppressed(bool bSuppressed) { m_bSuppressChangeEvent = bSuppressed; }
    GtmObjectFamily* GetObjectFamily() const { return m_pzObjectFamily; }
    void SetObjectFamily(GtmObjectFamily* pFamily) { m_pzObjectFamily = pFamily; }

private:
    friend class GtmObjectHeader;
    void FireEvent(uint32_t nCode);

    GtmObjectHeader* m_pObjectHeader = nullptr;
    bool m_bSuppressChangeEvent = false;
    GtmObjectFamily* m_pzObjectFamily = nullptr;
};

// The object when it is a GtmObject, else null.
GtmObject* GtxDynamicCastImpl(GtmObjectBase* pObject, const GtmRuntimeClass* pClass);
inline GtmObject* GtxDynamicCast(GtmObjectBase* pObject)
{
    return GtxDynamicCastImpl(pObject, GtmObject::GetRuntimeClassStatic());
}
// The object as a T when it is kind of T's runtime class, else null.
template <class T> T* GtxDynamicCast(GtmObjectBase* pObject)
{
    return static_cast<T*>(GtxDynamicCastImpl(pObject, T::GetRuntimeClassStatic()));
}

} // namespace gtl
