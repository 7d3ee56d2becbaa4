// One end of a 1-to-1 relation between two model objects, embedded in its owner.
//
// Both ends point at each other; every change notifies the owners of the hooks whose link
// changes (GtmObject::NotifyChanged). While paired, a hook with the holding rule Partner holds
// one counted reference to its partner's owner, a hook with the rule Own one to its own owner;
// the reference is taken when the pair is made (from either end, also when loading) and given
// back when it breaks (from either end). The hook is stored in the relation phases of a model archive as
// u8 0, or u8 1 and the partner hook's void-pointer tag; in a raw archive as u8 0, or u8 1, the
// partner's owner (object reference) and the i64 offset of the partner hook inside it. A pair
// whose partner travels with it (SerializeDelayedForElements) has the raw form in every archive.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruhpolicy.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

namespace gtl {

class GtmRUH1To1 {
public:
    explicit GtmRUH1To1(GtmObject* pOwner, GtmRUHHold eHold = GtmRUHHold::None,
                        const GtmRUHPolicy* pPolicy = &GtmRUHNullPolicy);
    // A paired hook unpairs; the partner's owner is notified.
    ~GtmRUH1To1();
    GtmRUH1To1(const GtmRUH1To1&) = delete;
    GtmRUH1To1& operator=(const GtmRUH1To1&) = delete;

    GtmObject* GetOwner() const { return m_pOwner; }
    GtmRUH1To1* GetPair() const { return m_pPair; }
    bool IsPaired() const { return m_pPair != nullptr; }
    // The partner's owner; null when unpaired.
    GtmSmartPtr<GtmObject> GetPairOwner() const;

    // Pairs with pPartner: nothing when it is the pair already. This owner, an old pair of this
    // hook, the partner's owner and an old pair of the partner are notified; the old pairs are
    // left unpaired. Null unpairs (both owners notified).
    void Attach(GtmRUH1To1* pPartner);
    // The same without notifications.
    void AttachWithoutNotify(GtmRUH1To1* pPartner);

    // Registers the hook in the collect pass (contents phase) and queues its serialiser.
    void SerializeDelayed(GtmArchive& ar);
    // Registers the hook in the collect pass; queues its serialiser only in a raw archive (in a
    // model archive the relation is not stored, and the record's hook count leaves it out).
    void SerializeDelayedRawOnly(GtmArchive& ar);
    // SerializeDelayed of the link to an object the owner owns through it (a scope, or the
    // geometry element of a B-rep topology element): the stored forms are SerializeDelayed's; in
    // the collect pass the partner's owner is also written (its record, when not yet written), so
    // that it travels with this owner.
    void SerializeDelayedScopeLink(GtmArchive& ar);
    // SerializeDelayed of a pair whose partner is an element reached only through the pair (used
    // at both ends): in the collect pass the partner's owner is also written, so that it travels
    // with this owner; in the relation phases the by-reference form in every archive: u8 0, or
    // u8 1, the partner's owner (object reference) and the i64 offset of the partner hook inside
    // it. Reading pairs without notification (nothing when the pair is there already).
    void SerializeDelayedForElements(GtmArchive& ar);
    // The serialiser: nothing in the contents phase; the stored forms in the relation phases.
    // Reading pairs with the partner read (unknown or null: unchanged); a tag other than 0 or 1
    // raises GtuRuntimeError "invalid tag".
    static void Serialize(void* pSubject, GtmArchive& ar);
    // Serialize, and in the collect pass of a store the partner's owner goes to the object writer.
    static void SerializeScopeLink(void* pSubject, GtmArchive& ar);
    // The serialiser of SerializeDelayedForElements.
    static void SerializeForElements(void* pSubject, GtmArchive& ar);

private:
    // In the collect pass of a store the partner's owner goes to the object writer; true then
    // (nothing else is done in that pass).
    bool WritePartnerInCollectPass(GtmArchive& ar) const;
    void Pair(GtmRUH1To1* pPartner, bool bNotify);
    void SetPair(GtmRUH1To1* pPair, GtmRUHReleaseList& zReleases);
    void Notify(GtmObject* pObject, bool bNotify) const;

    GtmObject* m_pOwner;
    GtmRUH1To1* m_pPair = nullptr;
    GtmRUHHold m_eHold;
    const GtmRUHPolicy* m_pPolicy;
};

// Whether the hook is unpaired or paired with exactly the hook pfnBack gives of a TOwner. A loaded
// archive pairs hooks by their kind only; the owners check their partners with this.
template <class TOwner> bool GtxIsUnpairedOrPairedWith(const GtmRUH1To1& zHook, GtmRUH1To1& (TOwner::*pfnBack)())
{
    if (!zHook.IsPaired()) return true;
    TOwner* pOwner = GtxDynamicCast<TOwner>(zHook.GetPair()->GetOwner());
    return pOwner != nullptr && &(pOwner->*pfnBack)() == zHook.GetPair();
}

// Raises GtmArchiveException badClass for the archive's file.
[[noreturn]] void GtxThrowHookPairedAcrossClasses(const GtmArchive& ar);

// Checked after a read (OnPostSerializePhases): the hook is unpaired or paired with one of the
// hooks the pfnBacks give; else badClass. A hook paired with one of another class would hold
// its partner, or be held, where nothing ever lets go.
template <class... TOwner>
void GtxCheckPairedWith(const GtmArchive& ar, const GtmRUH1To1& zHook, GtmRUH1To1& (TOwner::*... pfnBacks)())
{
    if (!(GtxIsUnpairedOrPairedWith(zHook, pfnBacks) || ...)) GtxThrowHookPairedAcrossClasses(ar);
}

} // namespace gtl
