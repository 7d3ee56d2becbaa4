/*
 * Links one child occurrence under one parent occurrence and resolves properties through a chain
 * of base instances. Reads go down that chain: an own value or an own cancel mark ends the search,
 * and otherwise the base is asked. Writes go the other way: a property change configures the
 * instance, and configuring climbs through the parent occurrences. The recursive walks over links
 * share m_nWalks, where a separate mark for each kind of walk shows when links lead back to an
 * instance still being visited. Deletion takes the child and the derived instances along before
 * the instance leaves the lists that hold it.
 */
#include "qomall/qom/src/gtl_model/gtmoccinst.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmmodel.h"
#include "qomall/qom/src/gtl_model/gtmmodelsession.h"
#include "qomall/qom/src/gtl_model/gtmobjectplugin.h"
#include "qomall/qom/src/gtl_model/gtmocctree.h"
#include "qomall/qom/src/gtl_model/gtmocctreescope.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtmoccwalkguard.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmOccInst, GtmElement)

namespace {

// A cancel mark: the low byte of the type word is major 10.
bool st_IsCancelMark(const GtmPropertyValue* pValue)
{
    // Only the low byte counts, so a type word of 0x010A is a cancel mark too: 0x010A & 0xFF = 10.
    // Null gives false, which lets callers pass the result of a lookup straight in.
    return pValue && (pValue->GetPropertyType() & 0xFFu) == GTM_PROPTYPE_CANCELLED;
}

} // namespace

GtmOccInst::GtmOccInst()
    : m_zOccTreeScopeRUH(this), m_zParentOccurrenceRUH(this), m_zChildOccurrenceRUH(this, GtmRUHHold::Partner),
      m_zBaseOccInstRUH(this), m_zDerivedOccInstListRUH(this, GtmRUHHold::Members)
{
}

GtmOccInst::~GtmOccInst()
{
    // No exception may leave a destructor. The hooks are still alive in this body; they are
    // destroyed after it in reverse order of declaration, so the derived list goes first and the
    // scope hook last.
    GTU_NOTHROW_BEGIN("GtmOccInst::~GtmOccInst")
        GtmModelSession* pSession = GetModelSession();
        if (pSession) {
            const GtmSmartPtr<GtmModel> pzModel = pSession->GetModel();
            if (!pzModel.IsNull()) pzModel->RemoveAttachOccTreeData(this);
        }
    GTU_NOTHROW_END
}

GtmSmartPtr<GtmOccTreeScope> GtmOccInst::GetOccTreeScope() const
{
    return GtxHeadOwner<GtmOccTreeScope>(m_zOccTreeScopeRUH);
}

GtmSmartPtr<GtmElementOwnerScope> GtmOccInst::GetElementOwnerScope() const
{
    // The temporary smart pointer lives to the end of the full expression, so the raw pointer is
    // still held when the result takes its own reference.
    return GtmSmartPtr<GtmElementOwnerScope>(GetOccTreeScope().Get());
}

GtmSmartPtr<GtmOccTree> GtmOccInst::GetOccTree() const
{
    return GtxOccTreeOfScopeMember(m_zOccTreeScopeRUH);
}

GtmSmartPtr<GtmOccurrence> GtmOccInst::GetChildOccurrence() const
{
    // A pair is a hook, not an object, so the occurrence is reached through the hook's owner. The
    // cast gives null when that owner is of another class.
    return GtmSmartPtr<GtmOccurrence>(m_zChildOccurrenceRUH.IsPaired()
                                          ? GtxDynamicCast<GtmOccurrence>(m_zChildOccurrenceRUH.GetPair()->GetOwner())
                                          : nullptr);
}

GtmSmartPtr<GtmOccurrence> GtmOccInst::GetParentOccurrence() const
{
    return GtxHeadOwner<GtmOccurrence>(m_zParentOccurrenceRUH);
}

GtmSmartPtr<GtmOccInst> GtmOccInst::GetBaseOccInst() const
{
    return GtxHeadOwner<GtmOccInst>(m_zBaseOccInstRUH);
}

GtmSmartPtr<GtmOccInst> GtmOccInst::GetOriginalOccInst()
{
    // Recursive: with C based on B and B based on A, and only A configured, a call on C passes B
    // and returns A. With none configured it still returns A, because A has no base. Property
    // changes set the flag, so the instances passed over are those not yet configured by one.
    GTU_TRY_BEGIN("GtmOccInst::GetOriginalOccInst")
        if (m_bConfigured) return GtmSmartPtr<GtmOccInst>(this);
        const GtmSmartPtr<GtmOccInst> pzBase = GetBaseOccInst();
        if (pzBase.IsNull()) return GtmSmartPtr<GtmOccInst>(this);
        // Set only when the walk goes on to the base. The mark lasts until the recursive call has
        // returned, so base links that form a ring are noticed on coming back here.
        const GtmOccWalkGuard guard(m_nWalks, GTM_OCC_WALK_LOOKUP);
        guard.RequireFirstEntry();
        return pzBase->GetOriginalOccInst();
    GTU_TRY_END
}

GtmPropertyValue* GtmOccInst::OnGetProperty(uint32_t nCode)
{
    GTU_TRY_BEGIN("GtmOccInst::OnGetProperty")
        GtmPropertyValue* pOwn = GtmPropertyContainer::OnGetProperty(nCode);
        // An own cancel mark ends the search with null and the base is not asked; that is how it
        // hides an inherited value.
        if (pOwn) return st_IsCancelMark(pOwn) ? nullptr : pOwn;
        const GtmSmartPtr<GtmOccInst> pzBase = GetBaseOccInst();
        if (pzBase.IsNull()) return nullptr;
        const GtmOccWalkGuard guard(m_nWalks, GTM_OCC_WALK_LOOKUP);
        guard.RequireFirstEntry();
        // The entry returned may belong to a base instance, so changing it in place would change
        // what the base and its other derived instances show.
        return pzBase->OnGetProperty(nCode);
    GTU_TRY_END
}

bool GtmOccInst::IsCancelledProperty(uint32_t nCode)
{
    // Reads the stored entry directly: OnGetProperty reports a cancel mark as null, which looks
    // the same as a property that is absent.
    GTU_TRY_BEGIN("GtmOccInst::IsCancelledProperty")
        return st_IsCancelMark(GetStoredProperty(nCode));
    GTU_TRY_END
}

bool GtmOccInst::IsCancelledProperty(const std::string& strKey)
{
    GTU_TRY_BEGIN("GtmOccInst::IsCancelledProperty")
        return IsCancelledProperty(GetMeaningCode(strKey));
    GTU_TRY_END
}

void GtmOccInst::CancelProperty(uint32_t nCode)
{
    GTU_TRY_BEGIN("GtmOccInst::CancelProperty")
        SetProperty(nCode, GtmPropertyValue::MakeCancelled());
    GTU_TRY_END
}

bool GtmOccInst::OnRemoveProperty(uint32_t nCode)
{
    // Nothing visible means nothing to remove. This covers a property that is already cancelled:
    // its mark stays where it is and the result is false.
    GTU_TRY_BEGIN("GtmOccInst::OnRemoveProperty")
        if (!GetProperty(nCode)) return false;
        const bool bRemoved = GtmPropertyContainer::OnRemoveProperty(nCode);
        // The second lookup finds what the own entry was covering. An own 7 without a base value
        // is simply gone; an own 7 over a base 3 would now show 3, so a mark must follow. With
        // only the base 3, bRemoved is false and the mark is stored at once.
        if (bRemoved && !GetProperty(nCode)) return true;
        CancelProperty(nCode); // inherited, or the base still shows a value
        return true;
    GTU_TRY_END
}

bool GtmOccInst::IsCopiablePropertyFrom(const std::string& strKey, GtmPropertyContainer* pzSourceContainer)
{
    GTU_TRY_BEGIN("GtmOccInst::IsCopiablePropertyFrom")
        GTU_REQUIRE(pzSourceContainer != nullptr, "pzSourceContainer != NULL");
        // A cancel mark counts as copiable before the base rule is asked, so a copy can carry over
        // the hiding of a property as well as its values.
        if ((pzSourceContainer->GetPropertyType(strKey) & 0xFFu) == GTM_PROPTYPE_CANCELLED) return true;
        return GtmPropertyContainer::IsCopiablePropertyFrom(strKey, pzSourceContainer);
    GTU_TRY_END
}

void GtmOccInst::OnPropertyModified(uint32_t)
{
    // Which property changed does not matter: the flag stands for the whole instance.
    Configure();
}

void GtmOccInst::OnCollectAllPropertyKey(std::set<std::string>* pzCollectedKeys)
{
    // Merges own and inherited keys, then drops the cancelled ones. With A stored and B cancelled
    // here, and B and C coming from the base, the set grows to A, B, C and ends as A, C.
    GTU_TRY_BEGIN("GtmOccInst::OnCollectAllPropertyKey")
        GTU_REQUIRE(pzCollectedKeys != nullptr, "pzCollectedKeys != NULL");
        CollectAllStoredPropertyKey(pzCollectedKeys);
        const GtmSmartPtr<GtmOccInst> pzBase = GetBaseOccInst();
        if (!pzBase.IsNull()) {
            const GtmOccWalkGuard guard(m_nWalks, GTM_OCC_WALK_COLLECT);
            guard.RequireFirstEntry();
            // The base needs a set of its own, because its call erases every key it has cancelled
            // from the set it is given. If this instance stores A and the base cancels A, a shared
            // set would lose the A that is visible here.
            std::set<std::string> zInherited;
            pzBase->GetOriginalOccInst()->OnCollectAllPropertyKey(&zInherited);
            pzCollectedKeys->insert(zInherited.begin(), zInherited.end());
        }
        // Runs after the merge, since a mark here must also remove keys that came from the base.
        // erase returns the next valid iterator, which keeps the loop going after a removal.
        for (auto it = pzCollectedKeys->begin(); it != pzCollectedKeys->end();) {
            it = IsCancelledProperty(*it) ? pzCollectedKeys->erase(it) : std::next(it);
        }
    GTU_TRY_END
}

bool GtmOccInst::OnIsEmptyPropertyContainer()
{
    GTU_TRY_BEGIN("GtmOccInst::OnIsEmptyPropertyContainer")
        if (GetPropertyCount() > 0) {
            // One look at the first entry settles the common case: a real value there is visible,
            // so the container is not empty. A mark says nothing about the entries after it or
            // about the base, so then the full key set decides.
            if (!st_IsCancelMark(&GetPropertyAt(0))) return false;
            std::set<std::string> zKeys;
            OnCollectAllPropertyKey(&zKeys);
            return zKeys.empty();
        }
        const GtmSmartPtr<GtmOccInst> pzBase = GetBaseOccInst();
        if (pzBase.IsNull()) return true;
        const GtmOccWalkGuard guard(m_nWalks, GTM_OCC_WALK_EMPTY);
        guard.RequireFirstEntry();
        // Without own entries nothing can be hidden here, so the base's answer holds for this
        // instance too.
        return pzBase->OnIsEmptyPropertyContainer();
    GTU_TRY_END
}

void GtmOccInst::Configure()
{
    // An instance already configured ends the climb, so repeated property changes cost only this
    // test.
    GTU_TRY_BEGIN("GtmOccInst::Configure")
        if (m_bConfigured) return;
        const GtmSmartPtr<GtmOccurrence> pzParent = GetParentOccurrence();
        if (!pzParent.IsNull()) pzParent->Configure();
        NotifyChanged();
        // Set last: if configuring the parent or the notification throws, the flag stays clear and
        // the next call tries again.
        m_bConfigured = 1;
    GTU_TRY_END
}

void GtmOccInst::SetBaseInstanceForQomInternalUse(const GtmSmartPtr<GtmOccInst>& pNewBaseInst)
{
    GTU_TRY_BEGIN("GtmOccInst::SetBaseInstanceForQomInternalUse")
        GTU_REQUIRE(!pNewBaseInst.IsNull(), "!pNewBaseInst.IsNull()");
        const GtmSmartPtr<GtmOccInst> pzKeep(this); // the old list's reference may be the last one
        m_zBaseOccInstRUH.DetachAndNotify(); // the old list's reference goes
        pNewBaseInst->m_zDerivedOccInstListRUH.InsertAtEnd(&m_zBaseOccInstRUH); // the new list takes one
    GTU_TRY_END
}

void GtmOccInst::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmOccInst::OnDeleteElement")
        const GtmOccWalkGuard guard(m_nWalks, GTM_OCC_WALK_DELETE);
        if (guard.IsReentry()) return; // a cycle of links came back here: the outer deletion goes on
        const GtmSmartPtr<GtmOccurrence> pzChild = GetChildOccurrence();
        if (!pzChild.IsNull()) pzChild->DeleteElement();
        // Derived instances are deleted and not just unlinked, as they look up what they do not
        // store through this one.
        m_zDerivedOccInstListRUH.DeleteAllElements();
        m_zBaseOccInstRUH.DetachAndNotify(); // each list's reference goes with it
        m_zParentOccurrenceRUH.DetachAndNotify();
        m_zOccTreeScopeRUH.DetachAndNotify();
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmOccInst::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccInst::OnPostSerialize")
        GtmElement::OnPostSerialize(ar);
        const GtmSmartPtr<GtmOccTreeScope> pzScope = GetOccTreeScope();
        // Numbering comes before the plug-in call, so the plug-in sees the final id. An instance
        // in no scope keeps the id it was loaded with.
        if (!pzScope.IsNull()) pzScope->NumberLoadedElementForQomInternalUse(*this, GtmOccTreeScope::Counter::OccInst);
        GetObjectPlugin()->OnPostSerializeOccInst(this);
    GTU_TRY_END
}

void GtmOccInst::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccInst::SerializeContents")
        GtmElement::SerializeContents(ar);
        // Saving and loading both run through this function, so the order of the calls is the
        // archive format.
        GtxSerializeConfiguredFlag(ar, m_bConfigured);
    GTU_TRY_END
}

void GtmOccInst::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccInst::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        // These hooks must keep their order, because loading reads them back in the same sequence.
        m_zOccTreeScopeRUH.SerializeDelayed(ar);
        m_zParentOccurrenceRUH.SerializeDelayed(ar);
        m_zChildOccurrenceRUH.SerializeDelayed(ar);
        m_zBaseOccInstRUH.SerializeDelayed(ar); // bytes in raw archives only
        m_zDerivedOccInstListRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

void GtmOccInst::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccInst::OnPostSerializePhases")
        GtmElement::OnPostSerializePhases(ar);
        // Pairing while loading goes by the kind of hook only. The partner must be the
        // parent-instance hook of an occurrence, or GetChildOccurrence would find an owner of the
        // wrong class.
        GtxCheckPairedWith(ar, m_zChildOccurrenceRUH, &GtmOccurrence::GetParentOccInstRUH);
    GTU_TRY_END
}

} // namespace gtl
