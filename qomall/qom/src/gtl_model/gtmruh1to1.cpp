/*
 * Keeps two hooks pointing at each other and moves the counted references that go with the link.
 * Attaching, detaching and loading all end in Pair, which notifies the owners and calls SetPair
 * once for each hook whose link changes; the destructor undoes a link by itself. References are
 * taken at once but given back through a release list, after both ends agree. The serialisers do
 * nothing to the links in the contents phase; in the relation phases they store the partner or
 * read it and pair with it.
 */
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

// A null policy becomes GtmRUHNullPolicy, so Notify can read m_pPolicy without a test.
GtmRUH1To1::GtmRUH1To1(GtmObject* pOwner, GtmRUHHold eHold, const GtmRUHPolicy* pPolicy)
    : m_pOwner(pOwner), m_eHold(eHold), m_pPolicy(pPolicy ? pPolicy : &GtmRUHNullPolicy)
{
}

GtmRUH1To1::~GtmRUH1To1()
{
    GTU_NOTHROW_BEGIN("GtmRUH1To1::~GtmRUH1To1")
        if (!m_pPair) return;
        GtmRUHReleaseList zReleases;
        GtmRUH1To1* pOther = m_pPair;
        pOther->m_pPair = nullptr; // a reference it held on this dying owner is moot
        // Two separate references can be due on the same object: with Partner here and Own at the
        // other end, the partner's owner is added twice, once for each hold taken in SetPair.
        if (m_eHold == GtmRUHHold::Partner) zReleases.Add(pOther->m_pOwner);
        if (pOther->m_eHold == GtmRUHHold::Own) zReleases.Add(pOther->m_pOwner);
        m_pPair = nullptr;
        Notify(pOther->m_pOwner, true);
    GTU_NOTHROW_END
}

GtmSmartPtr<GtmObject> GtmRUH1To1::GetPairOwner() const
{
    return GtmSmartPtr<GtmObject>(m_pPair ? m_pPair->m_pOwner : nullptr);
}

// bNotify governs NotifyChanged only; the policy's pre-change callback, if set, runs for
// AttachWithoutNotify too.
void GtmRUH1To1::Notify(GtmObject* pObject, bool bNotify) const
{
    if (!pObject) return;
    if (m_pPolicy->pfnOnPreChange) m_pPolicy->pfnOnPreChange(pObject);
    if (bNotify) pObject->NotifyChanged();
}

// Changes this end only, so the caller must set the other end as well. It reads the old m_pPair to
// find what to give back, which is why the pointer is overwritten last.
void GtmRUH1To1::SetPair(GtmRUH1To1* pPair, GtmRUHReleaseList& zReleases)
{
    if (m_eHold == GtmRUHHold::Partner) {
        if (m_pPair) zReleases.Add(m_pPair->m_pOwner);
        if (pPair) GtxRUHHoldObject(pPair->m_pOwner);
    }
    if (m_eHold == GtmRUHHold::Own) { // held once while paired, whoever the partner
        // Moving from one partner to another takes and gives back nothing here; only the steps
        // between paired and unpaired count.
        if (m_pPair && !pPair) zReleases.Add(m_pOwner);
        if (!m_pPair && pPair) GtxRUHHoldObject(m_pOwner);
    }
    m_pPair = pPair;
}

void GtmRUH1To1::Attach(GtmRUH1To1* pPartner)
{
    Pair(pPartner, true);
}
void GtmRUH1To1::AttachWithoutNotify(GtmRUH1To1* pPartner)
{
    Pair(pPartner, false);
}

void GtmRUH1To1::Pair(GtmRUH1To1* pPartner, bool bNotify)
{
    GTU_TRY_BEGIN("GtmRUH1To1::Attach")
        if (pPartner == m_pPair || pPartner == this) return;
        GtmRUHReleaseList zReleases; // given back after the links are whole
        if (!pPartner) {
            // Not null here: with no pair, a null pPartner equals m_pPair and has already returned
            // above.
            GtmRUH1To1* pOld = m_pPair;
            Notify(m_pOwner, bNotify);
            Notify(pOld->m_pOwner, bNotify);
            pOld->SetPair(nullptr, zReleases);
            SetPair(nullptr, zReleases);
            return;
        }
        Notify(m_pOwner, bNotify);
        // With A-B and C-D paired, A.Attach(C) clears B, points A at C, clears D and points C at
        // A. B and D end unpaired, and each SetPair still sees its own hook's former partner.
        if (m_pPair) {
            Notify(m_pPair->m_pOwner, bNotify);
            m_pPair->SetPair(nullptr, zReleases);
        }
        SetPair(pPartner, zReleases);
        Notify(pPartner->m_pOwner, bNotify);
        if (pPartner->m_pPair) {
            Notify(pPartner->m_pPair->m_pOwner, bNotify);
            pPartner->m_pPair->SetPair(nullptr, zReleases);
        }
        pPartner->SetPair(this, zReleases);
    GTU_TRY_END
}

void GtmRUH1To1::SerializeDelayed(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1To1::SerializeDelayed")
        GtxRUHSerializeDelayed(ar, this, IsPaired(), GTM_RUH_KIND_1TO1, &GtmRUH1To1::Serialize);
    GTU_TRY_END
}

void GtmRUH1To1::SerializeDelayedRawOnly(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1To1::SerializeDelayedRawOnly")
        GtxRUHSerializeDelayed(ar, this, IsPaired(), GTM_RUH_KIND_1TO1, &GtmRUH1To1::Serialize, ar.IsRaw());
    GTU_TRY_END
}

void GtmRUH1To1::SerializeDelayedScopeLink(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1To1::SerializeDelayedScopeLink")
        GtxRUHSerializeDelayed(ar, this, IsPaired(), GTM_RUH_KIND_1TO1, &GtmRUH1To1::SerializeScopeLink);
    GTU_TRY_END
}

void GtmRUH1To1::SerializeDelayedForElements(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1To1::SerializeDelayedForElements")
        GtxRUHSerializeDelayed(ar, this, IsPaired(), GTM_RUH_KIND_1TO1, &GtmRUH1To1::SerializeForElements);
    GTU_TRY_END
}

// Returns true for an unpaired hook too, since the pass is then finished for it; loading returns
// false.
bool GtmRUH1To1::WritePartnerInCollectPass(GtmArchive& ar) const
{
    if (!ar.IsSerializeContentsPhase() || !ar.IsStoring()) return false;
    if (m_pPair) ar.WriteObjectPtr(GtmSmartPtr<GtmObject>(m_pPair->m_pOwner));
    return true;
}

void GtmRUH1To1::SerializeScopeLink(void* pSubject, GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1To1::SerializeScopeLink")
        if (static_cast<GtmRUH1To1*>(pSubject)->WritePartnerInCollectPass(ar)) return;
        Serialize(pSubject, ar);
    GTU_TRY_END
}

void GtmRUH1To1::SerializeForElements(void* pSubject, GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1To1::SerializeForElements")
        auto* pHook = static_cast<GtmRUH1To1*>(pSubject);
        if (pHook->WritePartnerInCollectPass(ar) || ar.IsSerializeContentsPhase()) return;
        if (ar.IsStoring()) {
            const GtmRUH1To1* pPair = pHook->m_pPair;
            ar << static_cast<uint8_t>(pPair ? 1 : 0);
            if (pPair) GtxRUHWriteRawHook(ar, pPair->m_pOwner, pPair);
            return;
        }
        if (!GtxRUHReadTag(ar)) return;
        auto* pPartner = static_cast<GtmRUH1To1*>(GtxRUHReadRawHook(ar, sizeof(GtmRUH1To1), GTM_RUH_KIND_1TO1));
        // When both ends are stored, the second one read finds the pair already made, and Pair
        // returns at once.
        if (pPartner) pHook->AttachWithoutNotify(pPartner);
    GTU_TRY_END
}

void GtmRUH1To1::Serialize(void* pSubject, GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1To1::Serialize")
        auto* pHook = static_cast<GtmRUH1To1*>(pSubject);
        if (ar.IsSerializeContentsPhase()) return;
        if (ar.IsStoring()) {
            GtmRUH1To1* pPair = pHook->m_pPair;
            if (ar.IsRaw()) {
                ar << static_cast<uint8_t>(pPair ? 1 : 0);
                if (!pPair) return;
                GtxRUHWriteRawHook(ar, pPair->m_pOwner, pPair);
                return;
            }
            // The tag must match what follows: an unregistered partner gives 0 and no pointer, so
            // this end reads back without pairing.
            const bool bKnown = pPair && ar.GetVoidPointerIndex(pPair) != 0; // a partner never registered is left out
            ar << static_cast<uint8_t>(bKnown ? 1 : 0);
            if (bKnown) ar.WriteVoidPtr(pPair);
            return;
        }
        if (!GtxRUHReadTag(ar)) return;
        GtmRUH1To1* pPartner = nullptr;
        if (ar.IsRaw()) {
            pPartner = static_cast<GtmRUH1To1*>(GtxRUHReadRawHook(ar, sizeof(GtmRUH1To1), GTM_RUH_KIND_1TO1));
        } else {
            pPartner = static_cast<GtmRUH1To1*>(GtxRUHCheckedHook(ar, ar.ReadVoidPtr(), GTM_RUH_KIND_1TO1));
        }
        // Attach also links the partner's end and takes the references, so a pair is whole once
        // either end is read.
        if (pPartner) pHook->Attach(pPartner);
    GTU_TRY_END
}

// Reached from GtxCheckPairedWith when a paired hook matches none of the allowed back hooks.
void GtxThrowHookPairedAcrossClasses(const GtmArchive& ar)
{
    GtxThrowArchiveException(GTM_ARCHIVE_BAD_CLASS, ar.GetFilePath());
}

} // namespace gtl
