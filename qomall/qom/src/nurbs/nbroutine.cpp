/*
 * Holds the fixed-width failure report and the one copier behind the analytic record kinds. The
 * copier is driven by a descriptor: it checks the type word, duplicates the bytes, gives the copy
 * its own curve where the kind has one, and sets *out last, so a failed call leaves it null.
 */
#include "qomall/qom/src/nurbs/nbroutine.h"

#include "qomall/qom/src/nurbs/nwcurve.h"

#include <cstdio>
#include <cstring>

namespace gtl {

int32_t NbFailPadded(const char* acRoutine, int32_t iCode, const char* acMessage, int32_t nWidth)
{
    char acText[ER_COMMENT_SIZE];
    // Blanks are added on the right; width 0 adds none, and anything past 299 characters is cut.
    std::snprintf(acText, sizeof acText, "%-*s", static_cast<int>(nWidth), acMessage);
    return NbFail(acRoutine, iCode, acText);
}

int32_t NbCopyAnalytic(const NbAnalyticKind& kind, const void* org, void** out)
{
    if (out) *out = nullptr;
    if (!org || !out) return NbFailPadded(kind.acRoutine, 1, kind.acIllegal, kind.nPad);
    int32_t iTypeWord = 0;
    // Every record must begin with its 32-bit type word, since it is read before the record's type
    // is known.
    std::memcpy(&iTypeWord, org, sizeof iTypeWord);
    if (iTypeWord != kind.type) return NbFailPadded(kind.acRoutine, 2, kind.acIllegal, kind.nPad);
    void* pCopy = NbAllocZeroed(kind.nSize);
    if (!pCopy) return NbFailPadded(kind.acRoutine, 3, kind.acNoMemory, kind.nPad);
    std::memcpy(pCopy, org, kind.nSize);
    if (kind.nCurveOffset >= 0) {
        // The copy must own a curve of its own: the shared pointer is replaced before anything can fail.
        auto* ppCurve = reinterpret_cast<Nbs**>(static_cast<char*>(pCopy) + kind.nCurveOffset);
        const Nbs* pOrgCurve = *ppCurve;
        *ppCurve = nullptr;
        if (!pOrgCurve) {
            std::free(pCopy);
            return NbFailPadded(kind.acRoutine, 4, kind.acNoCurve, kind.nPad);
        }
        if (nwCpyNbs(pOrgCurve, ppCurve) != 0) {
            std::free(pCopy);
            return NbFailPadded(kind.acRoutine, 5, "err in nwCpyNbs()", kind.nPad);
        }
    }
    *out = pCopy;
    return 0;
}

} // namespace gtl
