/*
 * Builds, fills, reads, copies and transforms NURBS volume records, each held in a single heap
 * block. The allocator checks the counts, sizes the block and sets the four array pointers into
 * it; the set-up and copy routines call it first and then fill the arrays. One shared helper lists
 * the arrays with their lengths in a fixed order, and the loops, error codes and messages follow
 * that order. The new record is handed to the caller as the last step, so a failed call hands out
 * no half-filled record.
 */
#include "qomall/qom/src/nurbs/nvvolume.h"

#include "qomall/qom/src/nurbs/bfmatrix.h"
#include "qomall/qom/src/nurbs/nbroutine.h"
#include "qomall/qom/src/nurbs/nwcurve.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace gtl {

static_assert(std::is_trivially_copyable_v<Nbv> && std::is_standard_layout_v<Nbv>, "volume records live on the C heap");

namespace {

constexpr int32_t st_MaxOrder = 25;

bool st_ValidDirection(int32_t ord, int32_t cpnt)
{
    // Order 1 passes here, while nvStNURB asks for at least 2. For example, order 4 with 3 control
    // points fails and order 4 with 4 passes.
    return ord >= 1 && cpnt >= 2 && cpnt >= ord;
}

// Code of the first direction whose counts break the invariants (first + 0, + 1, + 2), or 0.
int32_t st_CheckCounts(const Nbv* rec, int32_t iFirstCode)
{
    if (!st_ValidDirection(rec->uord, rec->ucpnt)) return iFirstCode;
    if (!st_ValidDirection(rec->vord, rec->vcpnt)) return iFirstCode + 1;
    if (!st_ValidDirection(rec->word, rec->wcpnt)) return iFirstCode + 2;
    return 0;
}

// Indexed by the code of st_CheckCounts minus its first code: with first code 2, a bad v direction
// gives code 3 and message 1.
const char* const st_acCountMessages[3]
    = {"illegal inputs ( uord or ucpnt )", "illegal inputs ( vord or vcpnt )", "illegal inputs ( word or wcpnt )"};

size_t st_PointDoubles(const Nbv* rec)
{
    // Each factor is widened before multiplying, so the product is not formed in 32 bits.
    return 4 * static_cast<size_t>(rec->ucpnt) * static_cast<size_t>(rec->vcpnt) * static_cast<size_t>(rec->wcpnt);
}
size_t st_Knots(int32_t ord, int32_t cpnt)
{
    return static_cast<size_t>(ord) + static_cast<size_t>(cpnt);
}

// The record's arrays with their lengths, in the order points, u, v, w knots.
struct NvArrays {
    double* ap[4];
    size_t an[4];
};
// Index i picks matching entries here and in the callers' tables of inputs, outputs and messages,
// so the order must change in all of them together. The pointers are writable even for a const
// record, which lets nvStNURB and nvCpyNbv fill a new record through them.
NvArrays st_Arrays(const Nbv* rec)
{
    return {{rec->cpnt, rec->uknot, rec->vknot, rec->wknot},
            {st_PointDoubles(rec), st_Knots(rec->uord, rec->ucpnt), st_Knots(rec->vord, rec->vcpnt),
             st_Knots(rec->word, rec->wcpnt)}};
}

} // namespace

int32_t nvAlcNbv(int32_t uord, int32_t vord, int32_t word, int32_t ucpnt, int32_t vcpnt, int32_t wcpnt, Nbv** out)
{
    const char* const acName = "nvAlcNbv";
    if (!out) return NbFail(acName, 1, "illegal inputs ( volpp == NULL )");
    *out = nullptr;
    // A temporary record lets the counts be checked before anything is allocated; it is later
    // copied into the block as its header, with null array pointers until they are set below.
    const Nbv counts{uord, vord, word, ucpnt, vcpnt, wcpnt, nullptr, nullptr, nullptr, nullptr};
    // Checked before use: an order below 1 would make a knot count wrong or negative.
    if (const int32_t iCode = st_CheckCounts(&counts, 2)) return NbFail(acName, iCode, st_acCountMessages[iCode - 2]);
    const uint64_t nHead = NbAlign8(sizeof(Nbv));
    uint64_t nBlock = nHead;
    int64_t nPoints = 0;
    // Two 32-bit counts always fit a 64-bit product, but the third factor can overflow it: three
    // counts of 2097152 give 2 to the power 63, one too many. The chain stops at the first size
    // that does not fit, and the call then ends with code 10 like a failed allocation.
    const bool bSized = !__builtin_mul_overflow(int64_t{ucpnt} * vcpnt, int64_t{wcpnt}, &nPoints)
        && NbAddBlockBytes(nBlock, nPoints, 4 * sizeof(double))
        && NbAddBlockBytes(nBlock, int64_t{uord} + ucpnt, sizeof(double))
        && NbAddBlockBytes(nBlock, int64_t{vord} + vcpnt, sizeof(double))
        && NbAddBlockBytes(nBlock, int64_t{word} + wcpnt, sizeof(double));
    auto* pBlock = bSized ? static_cast<char*>(NbAllocZeroed(nBlock)) : nullptr;
    if (!pBlock) return NbFail(acName, 10, "can't alloc volume data area");
    auto* pRec = reinterpret_cast<Nbv*>(pBlock);
    *pRec = counts;
    pRec->cpnt = reinterpret_cast<double*>(pBlock + nHead);
    // The arrays lie back to back, in the order in which their sizes were added above. With orders
    // and counts all 2, there are 8 points or 32 doubles, so the u knots start at double 32, the v
    // knots at 36 and the w knots at 40.
    pRec->uknot = pRec->cpnt + st_PointDoubles(pRec);
    pRec->vknot = pRec->uknot + st_Knots(uord, ucpnt);
    pRec->wknot = pRec->vknot + st_Knots(vord, vcpnt);
    *out = pRec;
    return 0;
}

int32_t nvStNURB(int32_t uord, int32_t vord, int32_t word, int32_t ucpnt, int32_t vcpnt, int32_t wcpnt,
                 const double* points, const double* uknots, const double* vknots, const double* wknots, Nbv** out)
{
    const char* const acName = "nvStNURB";
    // The caller's pointer must be null on entry, so a record it still holds is not overwritten
    // and lost.
    if (!out || *out) return NbFail(acName, 1, "illegal inputs ( *volpp == NULL )");
    const int32_t aiOrder[3] = {uord, vord, word};
    const int32_t aiCount[3] = {ucpnt, vcpnt, wcpnt};
    static const char* const s_acOrder[3] = {"invalid u-dir order", "invalid v-dir order", "invalid w-dir order"};
    static const char* const s_acCount[3] = {"number of u CPNT", "number of v CPNT", "number of w CPNT"};
    // Codes run in pairs per direction: 2 and 3 for the order and count of u, 4 and 5 for v, 6 and
    // 7 for w. The null inputs below continue with 8 to 11.
    for (int i = 0; i < 3; ++i) {
        if (aiOrder[i] < 2 || aiOrder[i] > st_MaxOrder) return NbFail(acName, 2 + 2 * i, s_acOrder[i]);
        if (aiCount[i] < aiOrder[i]) return NbFail(acName, 3 + 2 * i, s_acCount[i]);
    }
    const double* const apInput[4] = {points, uknots, vknots, wknots};
    static const char* const s_acInput[4] = {"illegal inputs ( cpnt == NULL )", "illegal inputs ( kntu == NULL )",
                                             "illegal inputs ( kntv == NULL )", "illegal inputs ( kntw == NULL )"};
    for (int i = 0; i < 4; ++i)
        if (!apInput[i]) return NbFail(acName, 8 + i, s_acInput[i]);
    Nbv* pRec = nullptr;
    if (nvAlcNbv(uord, vord, word, ucpnt, vcpnt, wcpnt, &pRec) != 0) return NbFail(acName, 20, "err in nvAlcNbv()");
    const NvArrays arrays = st_Arrays(pRec);
    // Inputs are copied as they come, so the caller keeps its arrays; knot values are not checked
    // for order.
    for (int i = 0; i < 4; ++i) std::memcpy(arrays.ap[i], apInput[i], arrays.an[i] * sizeof(double));
    *out = pRec;
    return 0;
}

int32_t nvGetInt(const Nbv* rec, int32_t* uord, int32_t* vord, int32_t* word, int32_t* ucpnt, int32_t* vcpnt,
                 int32_t* wcpnt)
{
    const char* const acName = "nvGetInt";
    if (!rec) return NbFail(acName, 1, "illegal inputs ( volp )");
    if (const int32_t iCode = st_CheckCounts(rec, 2)) return NbFail(acName, iCode, st_acCountMessages[iCode - 2]);
    int32_t* const apOut[6] = {uord, vord, word, ucpnt, vcpnt, wcpnt};
    const int32_t aiValue[6] = {rec->uord, rec->vord, rec->word, rec->ucpnt, rec->vcpnt, rec->wcpnt};
    // A null output means the caller does not want that value.
    for (int i = 0; i < 6; ++i)
        if (apOut[i]) *apOut[i] = aiValue[i];
    return 0;
}

int32_t nvGetDbl(const Nbv* rec, double* points, double* uknots, double* vknots, double* wknots)
{
    const char* const acName = "nvGetDbl";
    if (!rec) return NbFail(acName, 1, "illegal inputs ( volp )");
    if (const int32_t iCode = st_CheckCounts(rec, 2)) return NbFail(acName, iCode, st_acCountMessages[iCode - 2]);
    double* const apOut[4] = {points, uknots, vknots, wknots};
    static const char* const s_acMissing[4] = {"illegal inputs ( cpnt )", "illegal inputs ( uknot )",
                                               "illegal inputs ( vknot )", "illegal inputs ( wknot )"};
    const NvArrays arrays = st_Arrays(rec);
    for (int i = 0; i < 4; ++i) {
        // Unwanted arrays are skipped before the check for a missing one, so a record without w
        // knots can still deliver its points. The caller must provide room for the full lengths,
        // which follow from the counts given by nvGetInt.
        if (!apOut[i]) continue;
        if (!arrays.ap[i]) return NbFail(acName, 5 + i, s_acMissing[i]);
        std::memcpy(apOut[i], arrays.ap[i], arrays.an[i] * sizeof(double));
    }
    return 0;
}

int32_t nvCpyNbv(const Nbv* org, Nbv** out)
{
    const char* const acName = "nvCpyNbv";
    if (!org) return NbFail(acName, 1, "illegal inputs ( orgvolp )");
    if (!out) return NbFail(acName, 2, "illegal inputs ( cpyvolpp )");
    *out = nullptr;
    // Code 2 is taken by the output pointer here, so the count codes start at 3 and the message
    // index is the code minus 3.
    if (const int32_t iCode = st_CheckCounts(org, 3)) return NbFail(acName, iCode, st_acCountMessages[iCode - 3]);
    Nbv* pCopy = nullptr;
    if (nvAlcNbv(org->uord, org->vord, org->word, org->ucpnt, org->vcpnt, org->wcpnt, &pCopy) != 0)
        return NbFail(acName, 10, "err in nvAlcNbv()");
    static const char* const s_acMissing[4] = {"illegal inputs ( cpnt )", "illegal inputs ( uknot )",
                                               "illegal inputs ( vknot )", "illegal inputs ( wknot )"};
    const NvArrays from = st_Arrays(org);
    const NvArrays to = st_Arrays(pCopy);
    for (int i = 0; i < 4; ++i) {
        // The copy is one block, so a single bfFreMem drops it, and the caller's pointer stays
        // null.
        if (!from.ap[i]) {
            void* pBlock = pCopy;
            bfFreMem(&pBlock);
            return NbFail(acName, 11 + i, s_acMissing[i]);
        }
        std::memcpy(to.ap[i], from.ap[i], from.an[i] * sizeof(double));
    }
    *out = pCopy;
    return 0;
}

int32_t nvMtxNbv(const double tol[2], const double m[16], Nbv* volume)
{
    (void)tol;
    if (!volume || !m) return NbFail("nvMtxNbv", 1, "volp == NULL");
    for (int32_t u = 0; u < volume->ucpnt; ++u) {
        for (int32_t v = 0; v < volume->vcpnt; ++v) {
            for (int32_t w = 0; w < volume->wcpnt; ++w) {
                // The u index runs fastest. With ucpnt 3 and vcpnt 2, point (1, 1, 1) has index (1
                // * 2 + 1) * 3 + 1 = 10 and starts at double 40.
                const size_t nIndex
                    = (static_cast<size_t>(w) * static_cast<size_t>(volume->vcpnt) + static_cast<size_t>(v))
                        * static_cast<size_t>(volume->ucpnt)
                    + static_cast<size_t>(u);
                double* pPoint = volume->cpnt + 4 * nIndex;
                // The point is copied out first because the product is written over it while the
                // inputs are still needed. The result stays homogeneous, with no division by the
                // new weight.
                double adIn[4];
                std::memcpy(adIn, pPoint, sizeof adIn);
                bfMtxMul(4, 4, 1, m, adIn, pPoint);
            }
        }
    }
    return 0;
}

} // namespace gtl
