/*
 * Builds a model object in two stages: the family's class table makes the instance, which gets its
 * family and a header and is announced to the session's observers; then the post-create hook runs,
 * only on the path by runtime class. The unhooked creation returns a plain pointer, and the caller
 * must take the first counted reference.
 */
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

#include "qomall/qom/src/gtl_model/gtmmodelsession.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <memory>

namespace gtl {

void GtxFireCreatedEvent(GtmObjectFamily* pzFamily, GtmObject* pObject)
{
    GtmModelSession* pSession = pzFamily ? pzFamily->GetModelSession() : nullptr;
    if (pSession) GtxBroadcastObjectEvent(pSession->GetObserverRegistry(), GTM_OBJECT_EVENT_CREATED, pObject);
}

GtmObject* GtxCreateObjectWithoutThrowPostCreate(GtmObjectFamily* pzFamily, uint32_t nClassID, GtmObjectHeader* pHeader)
{
    GTU_TRY_BEGIN("GtxCreateObjectWithoutThrowPostCreate")
        GTU_REQUIRE(pzFamily != nullptr, "pzFamily != NULL");
        const GtuRefCountPtr<GtmRuntimeClassTable> pzRuntimeClassTable = pzFamily->GetRuntimeClassTable();
        GTU_REQUIRE(!pzRuntimeClassTable.IsNull(), "!pzRuntimeClassTable.IsNull()");
        const GtmRuntimeClass* pClass = pzRuntimeClassTable->GetRuntimeClass(nClassID);
        std::unique_ptr<GtmObjectBase> pzObjectBase(pClass->CreateObject());
        GtmObject* pObject = GtxDynamicCast(pzObjectBase.get());
        GTU_REQUIRE(pObject != nullptr, "pzObjectBase != NULL");
        // Until the cast has succeeded the owner frees the instance, so a class that yields no
        // model object leaves nothing behind.
        pzObjectBase.release();
        pObject->SetObjectFamily(pzFamily);
        if (pHeader) {
            pHeader->AttachObject(pObject);
        } else {
            new GtmObjectHeader(pObject);
        }
        // Sent once family and header are in place, but before any post-create hook has run.
        GtxFireCreatedEvent(pzFamily, pObject);
        return pObject;
    GTU_TRY_END
}

GtmSmartPtr<GtmObject> GtxCreateObjectByRuntimeClass(GtmObjectFamily* pzFamily, const GtmRuntimeClass* pClass)
{
    GTU_TRY_BEGIN("GtxCreateObjectByRuntimeClass")
        GTU_REQUIRE(pClass != nullptr, "pzRuntimeClass != NULL");
        // The counted pointer is taken before the hook, so the object already has a reference
        // while the hook runs.
        GtmSmartPtr<GtmObject> pzObject(GtxCreateObjectWithoutThrowPostCreate(pzFamily, pClass->m_nClassID, nullptr));
        pzObject->CallOnPostCreate();
        return pzObject;
    GTU_TRY_END
}

} // namespace gtl
