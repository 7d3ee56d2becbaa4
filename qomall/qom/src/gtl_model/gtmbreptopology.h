// What the ten B-rep topology classes share: the two scopes an element can name directly, the
// notifying detach of a member from its owner's list, the class-version test of their archive
// forms and the stored 32-bit values.
//
// Who holds whom (one counted reference per link, the same after loading as after an attach):
// the scope holds its child elements (volume, face, surface use, edge, vertex); a volume holds its
// shells, a shell its face uses, a face its loops, a loop its edge uses, an edge its two vertex
// uses and its curve, an edge use its UV geometry, a surface use its surface, a vertex its point.
// The referring links hold their targets: a face use its face, a face its surface use, an edge
// use its edge, a vertex use its vertex. The back-net lists and the surface use's edge-use list
// hold nothing.
#pragma once

// The seven kinds of the back net, complete: GtmCompRepBackNet::Detach is chosen among them.
#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreploop.h"
#include "qomall/qom/src/gtl_model/gtmbrepshell.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepvolume.h"
#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

#include <cstdint>

namespace gtl {

class GtmArchive;
class GtmCompRepScope;
class GtmRuntimeClass;

// The scope that owns the list a hook is linked into (a back-net list or a scope's child list);
// null when the hook is unlinked.
GtmSmartPtr<GtmCompRepScope> GtxScopeOfListHook(const GtmRUHNTo1& zHook);

// The search of the child kinds that other elements use (face, surface use, edge, vertex): the
// back net's scope; the owner scope; the first user of zUsers (list order) whose own search
// finds a scope. Null when none does.
template <class TUse>
GtmSmartPtr<GtmCompRepScope> GtxFindScopeThroughUses(const GtmRUHNTo1& zBackNetRUH, const GtmRUHNTo1& zOwnerScopeRUH,
                                                     const GtmRUH1ToN& zUsers)
{
    if (GtmSmartPtr<GtmCompRepScope> pzScope = GtxScopeOfListHook(zBackNetRUH); !pzScope.IsNull()) return pzScope;
    if (GtmSmartPtr<GtmCompRepScope> pzScope = GtxScopeOfListHook(zOwnerScopeRUH); !pzScope.IsNull()) return pzScope;
    for (const GtmSmartPtr<TUse>& pzUse : GtxCollectMembers<TUse>(zUsers)) {
        if (GtmSmartPtr<GtmCompRepScope> pzScope = pzUse->FindBelongingCompRepScope(); !pzScope.IsNull())
            return pzScope;
    }
    return {};
}

// The search of shells and loops: the back net's scope; else, when zParentRUH is linked into a
// TParent's list, that parent's result (final, even if null).
template <class TParent>
GtmSmartPtr<GtmCompRepScope> GtxFindScopeThroughParent(const GtmRUHNTo1& zBackNetRUH, const GtmRUHNTo1& zParentRUH)
{
    if (GtmSmartPtr<GtmCompRepScope> pzScope = GtxScopeOfListHook(zBackNetRUH); !pzScope.IsNull()) return pzScope;
    const GtmSmartPtr<TParent> pzParent = GtxHeadOwner<TParent>(zParentRUH);
    return pzParent.IsNull() ? GtmSmartPtr<GtmCompRepScope>() : pzParent->FindBelongingCompRepScope();
}

// The search of face uses and edge uses: in their owner's list (zOwnerRUH, a TOwner), the
// owner's result (final); else, when the element they refer to (zUsedRUH, a TUsed) is in a back
// net, that element's result, which its back net gives at once, so that a use and its element
// never search each other without end; else null.
template <class TOwner, class TUsed>
GtmSmartPtr<GtmCompRepScope> GtxFindScopeOfUse(const GtmRUHNTo1& zOwnerRUH, const GtmRUHNTo1& zUsedRUH)
{
    if (const GtmSmartPtr<TOwner> pzOwner = GtxHeadOwner<TOwner>(zOwnerRUH); !pzOwner.IsNull())
        return pzOwner->FindBelongingCompRepScope();
    const GtmSmartPtr<TUsed> pzUsed = GtxHeadOwner<TUsed>(zUsedRUH);
    if (!pzUsed.IsNull() && pzUsed->GetBackNetRUH().IsAttached()) return pzUsed->FindBelongingCompRepScope();
    return {};
}

// Hands a face's or surface use's plug-in data to its plug-in's ReleasePluginData and clears it;
// nothing for null. Never raises: a failure is traced under pszOperation as "unexpected
// exception" and ignored.
void GtxReleasePluginData(GtmObject* pOwner, void*& pPluginData, const char* pszOperation);

// Detaches a member from its owner's list with notifications: the member notified, the list's
// change step, count - 1, unlinked, then the pre-detach event (8) on the owner and on the member,
// and last the reference that the relation held is given back. Nothing when unlinked.
void GtxDetachMemberWithEvents(GtmRUHNTo1& zMember);

// Whether a field or relation that class version nSchema added is stored: always in raw
// archives, otherwise when the archive's schema of the class (bit 31 cleared) is at least nSchema.
bool GtxHasClassSchema(const GtmArchive& ar, const GtmRuntimeClass* pClass, uint32_t nSchema);

// A stored value as the archive's u32 (a signed -1 is FFFFFFFF).
void GtxSerializeStoredValue(GtmArchive& ar, int32_t& nValue);
void GtxSerializeStoredValue(GtmArchive& ar, uint32_t& nValue);

// The change step of the shape-changed policies: change notification, then the shape-changed
// event (6). Nothing for null.
void GtxShapeChangeStep(GtmObject* pObject);

// The class version from which the back-net hook of a B-rep element is stored in headed archives.
constexpr uint32_t GTM_BREP_SCHEMA_BACKNET = 50;

// After an element of the seven back-net kinds was loaded (its base step done): the object
// plug-in hears of it unless the archive has a header and a class schema below 50.
template <class T> void GtxNotifyPluginAfterLoad(T* pElement, const GtmArchive& ar)
{
    if (GtxHasClassSchema(ar, T::GetRuntimeClassStatic(), GTM_BREP_SCHEMA_BACKNET)) GtxNotifyPluginPostAttach(pElement);
}

// The back-net hook of an element in its relations: stored when the archive is raw or its class
// schema is 50 or more. Returns whether it was handed over.
bool GtxSerializeBackNetHook(GtmArchive& ar, const GtmRuntimeClass* pClass, GtmRUHNTo1& zBackNetRUH);

} // namespace gtl
