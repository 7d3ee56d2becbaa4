/*
 * Supplies what relation hooks share: counted references on the hooked objects, and a form in
 * which a hook's address can be stored in an archive. A hook is written as its owner plus a byte
 * offset, and is found again by adding the offset to the owner that was read back. The kind check
 * on reading relies on hooks having registered with the archive during the contents phase.
 */
#include "qomall/qom/src/gtl_model/gtmruhpolicy.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmobjectheader.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <cstring>

namespace gtl {

const GtmRUHPolicy GtmRUHNullPolicy = {nullptr, nullptr, nullptr, nullptr};

void GtxRUHHoldObject(GtmObject* pObject)
{
    if (pObject) GtxGetOrMakeObjectHeader(pObject)->AddStrongRef();
}

// An object without a header has no count to give back, so it is left alone and no header is made
// for it.
void GtxRUHReleaseObject(GtmObject* pObject)
{
    if (pObject && pObject->GetObjectHeader()) pObject->GetObjectHeader()->ReleaseOwnedRef();
}

GtmRUHReleaseList::~GtmRUHReleaseList()
{
    // Each release has its own no-throw block, so an error in one does not keep the remaining
    // references from being given back.
    for (int i = 0; i < m_nCount; ++i) {
        GTU_NOTHROW_BEGIN("GtmRUHReleaseList::~GtmRUHReleaseList")
            GtxRUHReleaseObject(m_apObjects[i]);
        GTU_NOTHROW_END
    }
}

void GtmRUHReleaseList::Add(GtmObject* pObject)
{
    if (!pObject) return;
    if (m_nCount == 4) { // never more than four per operation; release at once rather than lose one
        GtxRUHReleaseObject(pObject);
        return;
    }
    m_apObjects[m_nCount++] = pObject;
}

int64_t GtxRUHOffsetInOwner(const GtmObject* pOwner, const void* pHook)
{
    // An owner at 0x1000 with a hook at 0x1028 gives 40. An address below the owner comes out
    // negative, which the reading side refuses.
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(pHook) - reinterpret_cast<uintptr_t>(pOwner));
}

void* GtxRUHHookAtOffset(GtmObject* pOwner, int64_t iOffset, uint64_t nHookSize)
{
    // The offset is compared with the object size before being subtracted from it, so the unsigned
    // difference cannot wrap. With an object of 96 bytes and a hook of 24, the last offset
    // accepted is 72.
    GTU_TRY_BEGIN("GtxRUHHookAtOffset")
        const uint64_t nObjectSize = pOwner->GetRuntimeClass()->m_nObjectSize;
        // Checked before use: a whole hook inside the owner, aligned, naming the owner.
        GTU_REQUIRE(iOffset > 0 && static_cast<uint64_t>(iOffset) <= nObjectSize
                        && nHookSize <= nObjectSize - static_cast<uint64_t>(iOffset)
                        && iOffset % static_cast<int64_t>(alignof(GtmObject*)) == 0,
                    "invalid hook offset");
        void* pHook = reinterpret_cast<char*>(pOwner) + iOffset;
        GtmObject* pNamed = nullptr;
        std::memcpy(&pNamed, pHook, sizeof pNamed); // every hook kind starts with its owner
        GTU_REQUIRE(pNamed == pOwner, "invalid hook offset");
        return pHook;
    GTU_TRY_END
}

void GtxRUHWriteRawHook(GtmArchive& ar, GtmObject* pOwner, const void* pHook)
{
    ar.WriteObjectPtr(GtmSmartPtr<GtmObject>(pOwner));
    ar << GtxRUHOffsetInOwner(pOwner, pHook);
}

void* GtxRUHReadRawHook(GtmArchive& ar, uint64_t nHookSize, uint32_t nKind)
{
    GTU_TRY_BEGIN("GtxRUHReadRawHook")
        GtmSmartPtr<GtmObject> pzOwner;
        ar.ReadObjectPtr(pzOwner);
        // The offset is read even when the owner is null, because the writer stores both in every
        // case; returning earlier would leave it in the stream for the next read.
        int64_t iOffset = 0;
        ar >> iOffset;
        if (pzOwner.IsNull()) return nullptr;
        void* pHook = GtxRUHHookAtOffset(pzOwner.Get(), iOffset, nHookSize);
        // Checked before use: a stream from a file names only hooks of the expected kind.
        if (!ar.IsRaw()) GtxRUHCheckedHook(ar, pHook, nKind);
        return pHook;
    GTU_TRY_END
}

void* GtxRUHCheckedHook(GtmArchive& ar, void* pPointer, uint32_t nKind)
{
    if (!pPointer || pPointer == GTM_UNKNOWN_POINTER) return nullptr;
    // Checked before use: only a hook of the expected kind is linked.
    if (!ar.IsRelationHookOfKind(pPointer, nKind)) GtxThrowArchiveException(GTM_ARCHIVE_BAD_INDEX, ar.GetFilePath());
    return pPointer;
}

void GtxRUHSerializeDelayed(GtmArchive& ar, void* pHook, bool bPaired, uint32_t nKind,
                            void (*pfnSerialize)(void*, GtmArchive&), bool bQueue)
{
    // Registration depends on the phase alone and queuing on bQueue alone, so a hook that is not
    // queued is still known to the later kind check.
    if (ar.IsSerializeContentsPhase()) ar.RegisterRelationHook(pHook, bPaired, nKind);
    if (bQueue) ar.AddDelayedSerialize(pHook, pfnSerialize);
}

uint64_t GtxRUHReadMemberCount(GtmArchive& ar, uint64_t nMinEntryBytes)
{
    const uint64_t nCount = ar.ReadCheckedInt64Count(nMinEntryBytes);
    // Dividing the bytes left avoids the overflow that multiplying a huge count could cause. With
    // 100 bytes left and entries of at least 12, a count of 8 passes and 9 raises. nMinEntryBytes
    // must not be zero.
    if (nCount > ar.GetBytesLeftInChunk() / nMinEntryBytes)
        GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, ar.GetFilePath());
    return nCount;
}

bool GtxRUHReadTag(GtmArchive& ar)
{
    uint8_t nTag = 0;
    ar >> nTag;
    GTU_REQUIRE(nTag <= 1, "invalid tag");
    return nTag == 1;
}

} // namespace gtl
