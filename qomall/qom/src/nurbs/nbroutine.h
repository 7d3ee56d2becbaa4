// What the C-style geometry routines share: the failure report (one error-stack entry under the
// routine's name, then its code) and checked block sizes for records whose counts come from outside.
#pragma once

#include "qomall/qom/src/nurbs/erstack.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace gtl {

// Pushes (routine, code, message) on the calling thread's error stack and returns the code.
inline int32_t NbFail(const char* acRoutine, int32_t iCode, const char* acMessage)
{
    erPush(acRoutine, iCode, acMessage);
    return iCode;
}

// As NbFail, with the message padded with blanks to nWidth characters (the texts of some
// routines are fixed-width).
int32_t NbFailPadded(const char* acRoutine, int32_t iCode, const char* acMessage, int32_t nWidth);

// Adds nCount items of nItemBytes bytes to nTotal; false for a negative count or a sum or
// product that does not fit in 64 bits (the block is then never requested).
inline bool NbAddBlockBytes(uint64_t& nTotal, int64_t nCount, uint64_t nItemBytes)
{
    if (nCount < 0) return false;
    uint64_t nBytes = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(nCount), nItemBytes, &nBytes)) return false;
    return !__builtin_add_overflow(nTotal, nBytes, &nTotal);
}

// A zero-filled C-heap block of nBytes, or null (also for sizes the address space cannot hold).
inline void* NbAllocZeroed(uint64_t nBytes)
{
    if (nBytes == 0 || nBytes > (uint64_t{1} << 40)) return nullptr;
    return std::calloc(1, static_cast<size_t>(nBytes));
}

// Byte offset from the start of an allocation to the item that follows nBytes, aligned to 8.
constexpr uint64_t NbAlign8(uint64_t nBytes)
{
    return (nBytes + 7u) & ~uint64_t{7};
}

// One kind of analytic record, for the copiers that all work alike.
struct NbAnalyticKind {
    int32_t type; // the record's type word
    size_t nSize; // bytes of the record
    const char* acRoutine; // the copier's name for its error-stack entries
    const char* acIllegal; // codes 1 (null) and 2 (other type word)
    const char* acNoMemory; // code 3
    ptrdiff_t nCurveOffset; // offset of the owned curve pointer (Nbs*), or -1
    const char* acNoCurve; // code 4: the record has no curve
    int32_t nPad; // width the messages are padded to (0: as they are)
};

// The entry of a kinds table (rows with a member `kind`) for a type word, or null.
template <class TRow, size_t N> const TRow* NbFindKind(const TRow (&aRows)[N], int32_t type)
{
    for (const TRow& row : aRows)
        if (row.kind.type == type) return &row;
    return nullptr;
}

// *out = null; copies a record of the kind (and its owned curve with nwCpyNbs, code 5
// "err in nwCpyNbs()"); a partial copy is freed.
int32_t NbCopyAnalytic(const NbAnalyticKind& kind, const void* org, void** out);

} // namespace gtl
