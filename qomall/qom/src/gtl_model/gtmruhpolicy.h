// What the three relation-hook kinds share: holding rules, observer policies, the counted
// references that holding relations take and give back, and the checks on hooks read back.
//
// Holding rules: a plain relation holds no counted reference. An owning 1-to-N head gives each
// member's object one counted reference while it is a member (a member moving between two owning
// heads keeps its one reference); a referring head gives the head's owner one reference per
// member. A holding 1-to-1 hook holds, while paired, one reference either to its partner's owner
// or to its own owner (the owner of the hook that attached); which hook attached, or read the
// pair back from an archive, does not matter. Only one end of a pair names a holding rule.
// Observer policies are tables of plain functions called with the hooked objects; a null entry
// (and the null policy) does nothing.
#pragma once

#include <cstdint>

namespace gtl {

class GtmArchive;
class GtmObject;

enum class GtmRUHHold : uint8_t {
    None, // plain: no counted reference
    Members, // 1-to-N: each member's object held while it is a member (owning)
    Owner, // 1-to-N: the head's owner held once per member (referring)
    Partner, // 1-to-1: the partner's owner held while paired
    Own, // 1-to-1: the hook's own owner held while paired
};

struct GtmRUHPolicy {
    // Before a link or unlink that changes the object (its owner's hook).
    void (*pfnOnPreChange)(GtmObject* pObject);
    // After a member was linked and counted (head's owner, member's owner).
    void (*pfnOnPostAttach)(GtmObject* pHeadOwner, GtmObject* pMemberOwner);
    // Before a notifying unlink, and after it.
    void (*pfnOnPreDetach)(GtmObject* pHeadOwner, GtmObject* pMemberOwner);
    void (*pfnOnPostDetach)(GtmObject* pHeadOwner, GtmObject* pMemberOwner);
};

// The policy that does nothing.
extern const GtmRUHPolicy GtmRUHNullPolicy;

// The kinds of hooks, as the archive records them while hooks register (a hook read back by
// reference must be of the kind its reader expects).
constexpr uint32_t GTM_RUH_KIND_1TO1 = 1;
constexpr uint32_t GTM_RUH_KIND_NTO1 = 2;
constexpr uint32_t GTM_RUH_KIND_1TON = 3;

// One counted reference more on the object (its header is made when it has none).
void GtxRUHHoldObject(GtmObject* pObject);
// Gives back a reference that a holding relation took; below 2 the object is deleted (event 1).
void GtxRUHReleaseObject(GtmObject* pObject);

// References to give back once an operation has finished linking (releasing may delete objects,
// hooks with them). Releases never throw: an error is traced as ignored.
class GtmRUHReleaseList {
public:
    GtmRUHReleaseList() = default;
    ~GtmRUHReleaseList();
    GtmRUHReleaseList(const GtmRUHReleaseList&) = delete;
    GtmRUHReleaseList& operator=(const GtmRUHReleaseList&) = delete;
    void Add(GtmObject* pObject);

private:
    GtmObject* m_apObjects[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_nCount = 0;
};

// The byte offset of a hook inside its owner (from the addresses, so from the real layout).
int64_t GtxRUHOffsetInOwner(const GtmObject* pOwner, const void* pHook);
// The hook at a stored offset inside an owner read from a raw archive. Checked before use: the
// offset must leave a whole hook of nHookSize bytes inside the owner's class (its object size),
// be aligned for a hook, and the hook there must name the owner; otherwise GtuRuntimeError
// "invalid hook offset".
void* GtxRUHHookAtOffset(GtmObject* pOwner, int64_t iOffset, uint64_t nHookSize);
// The by-reference form of a hook: its owner (object reference) and the i64 offset of the hook
// inside it. Reading gives null for a null owner; the offset is checked as above, and in an
// archive with header the hook must be one the archive registered as a hook of nKind
// (GtmArchiveException badIndex otherwise).
void GtxRUHWriteRawHook(GtmArchive& ar, GtmObject* pOwner, const void* pHook);
void* GtxRUHReadRawHook(GtmArchive& ar, uint64_t nHookSize, uint32_t nKind);
// The hook of a void-pointer reference read back; GTM_UNKNOWN_POINTER and null give null.
// Checked before use: a pointer that the archive did not register as a hook of nKind raises
// GtmArchiveException badIndex.
void* GtxRUHCheckedHook(GtmArchive& ar, void* pPointer, uint32_t nKind);
// What every hook's SerializeDelayed does: in the contents phase the hook registers (with its
// paired flag and kind); then, when bQueue, its serialiser is queued for the relation phases.
void GtxRUHSerializeDelayed(GtmArchive& ar, void* pHook, bool bPaired, uint32_t nKind,
                            void (*pfnSerialize)(void*, GtmArchive&), bool bQueue = true);
// Reads a hook's tag byte: 0 or 1; anything else raises GtuRuntimeError "invalid tag".
bool GtxRUHReadTag(GtmArchive& ar);
// Reads a head's i64 member count, checked before use: negative is GtmArchiveException generic;
// more entries of at least nMinEntryBytes each than what remains of the stream or of the size
// chunk being read is endOfFile.
uint64_t GtxRUHReadMemberCount(GtmArchive& ar, uint64_t nMinEntryBytes);

} // namespace gtl
