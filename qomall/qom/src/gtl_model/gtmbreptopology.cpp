/*
 * Gathers the steps that the topology classes share, so that detaching, change notices and version
 * tests behave alike in each. The element classes call these from their serialization, deletion
 * and scope code. The version helpers decide for storing and loading alike whether a field takes
 * part.
 */
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmobjectplugin.h"
#include "qomall/qom/src/gtl_model/gtmruhobserverforrukbacknet.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GtmSmartPtr<GtmCompRepScope> GtxScopeOfListHook(const GtmRUHNTo1& zHook)
{
    return GtxHeadOwner<GtmCompRepScope>(zHook);
}

void GtxDetachMemberWithEvents(GtmRUHNTo1& zMember)
{
    GTU_TRY_BEGIN("GtxDetachMemberWithEvents")
        if (!zMember.IsAttached()) return;
        // Both ends stay alive until the events are out: the release may be the last reference.
        const GtmSmartPtr<GtmObject> pzOwner = zMember.GetPairOwner();
        const GtmSmartPtr<GtmObject> pzMember(zMember.GetOwner());
        // The owner has to be fetched before this call, since an unlinked hook no longer leads to
        // it.
        zMember.DetachAndNotify();
        GtmRUHObserverForRukBackNet::OnPostDetach(pzOwner.Get());
        GtmRUHObserverForRukBackNet::OnPostDetach(pzMember.Get());
    GTU_TRY_END
}

// The pointer is cleared after the guarded block, so also when the plug-in fails; a second call
// then finds null and does not release the data twice.
void GtxReleasePluginData(GtmObject* pOwner, void*& pPluginData, const char* pszOperation)
{
    if (!pPluginData) return;
    GTU_NOTHROW_BEGIN(pszOperation)
        pOwner->GetObjectPlugin()->ReleasePluginData(pPluginData);
        GTU_NOTHROW_END_WITH("unexpected exception")
        pPluginData = nullptr;
}

void GtxShapeChangeStep(GtmObject* pObject)
{
    if (!pObject) return;
    pObject->NotifyChanged();
    pObject->FireShapeChangedEvent();
}

// Bit 31 would otherwise swamp the comparison: 80000031 hex is schema 49 once masked and fails a
// minimum of 50, but unmasked it would pass.
bool GtxHasClassSchema(const GtmArchive& ar, const GtmRuntimeClass* pClass, uint32_t nSchema)
{
    return ar.IsRaw() || (ar.GetObjectSchema(pClass) & ~GTM_SCHEMA_VERSIONABLE) >= nSchema;
}

bool GtxSerializeBackNetHook(GtmArchive& ar, const GtmRuntimeClass* pClass, GtmRUHNTo1& zBackNetRUH)
{
    if (!GtxHasClassSchema(ar, pClass, GTM_BREP_SCHEMA_BACKNET)) return false;
    zBackNetRUH.SerializeDelayed(ar);
    return true;
}

// Works on a copy in both directions: storing writes it and assigns the same value back, loading
// replaces it first.
void GtxSerializeStoredValue(GtmArchive& ar, int32_t& nValue)
{
    uint32_t nStored = static_cast<uint32_t>(nValue);
    GtxSerializeStoredValue(ar, nStored);
    nValue = static_cast<int32_t>(nStored);
}

void GtxSerializeStoredValue(GtmArchive& ar, uint32_t& nValue)
{
    if (ar.IsStoring()) {
        ar << nValue;
    } else {
        ar >> nValue;
    }
}

} // namespace gtl
