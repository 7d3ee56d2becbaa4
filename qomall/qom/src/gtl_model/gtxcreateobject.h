// Creation of model objects by runtime class within an object family.
#pragma once

#include "qomall/qom/src/gtl_model/gtmobjectfamily.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

namespace gtl {

// Creates an object of the family's class nClassID: it gets the family, and either the given
// header (which then points at it) or a new header of count 0; the created event (0) goes to
// the family's session. The post-create hook is not called (the archive's reader uses this).
// Raises GtuRuntimeError "pzFamily != NULL", "!pzRuntimeClassTable.IsNull()", the table's
// errors and "pzObjectBase != NULL" (abstract class, failed or non-model create).
GtmObject* GtxCreateObjectWithoutThrowPostCreate(GtmObjectFamily* pzFamily, uint32_t nClassID,
                                                 GtmObjectHeader* pHeader);
// The same without header, wrapped in a counted pointer, then OnPostCreate once.
GtmSmartPtr<GtmObject> GtxCreateObjectByRuntimeClass(GtmObjectFamily* pzFamily, const GtmRuntimeClass* pClass);

// Sends the created event for pObject to the family's session (nothing without one).
void GtxFireCreatedEvent(GtmObjectFamily* pzFamily, GtmObject* pObject);

// A new T of the family (GtxCreateObjectByRuntimeClass with T's record).
template <class T> GtmSmartPtr<T> GtxCreateObject(GtmObjectFamily* pzFamily)
{
    GTU_TRY_BEGIN("GtxCreateObject")
        GtmSmartPtr<GtmObject> pzObject = GtxCreateObjectByRuntimeClass(pzFamily, T::GetRuntimeClassStatic());
        return GtmSmartPtr<T>(GtxDynamicCast<T>(pzObject.Get()));
    GTU_TRY_END
}

} // namespace gtl
