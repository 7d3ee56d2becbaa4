/*
 * Records failures on the calling thread's stack and writes them out as text. Push, print and
 * clear produce their reports the same way: open a target, send lines through erOutputLine, which
 * serves both the callback and the stream, and close the target again. Those reports share one
 * named critical section, so output from different OpenMP threads does not interleave, while the
 * entries are handled outside any lock because each thread has its own block.
 */
#include "qomall/qom/src/nurbs/erstack.h"

#include "qomall/qom/src/nurbs/nhthreadcontext.h"

#include <omp.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace gtl {

namespace {

constexpr const char* st_HeaderLine = "Index RC     FunctionName                        Comment";

// Copies at most nSize - 2 characters for names and nSize - 1 for comments, always terminated.
void st_CopyCut(char* acTarget, size_t nKeep, const char* acSource)
{
    const char* acText = acSource ? acSource : "";
    // The scan stops after nKeep characters, so a longer source is cut. The target needs nKeep + 1
    // bytes for the terminator.
    const size_t nLength = ::strnlen(acText, nKeep);
    std::memcpy(acTarget, acText, nLength);
    acTarget[nLength] = '\0';
}

void st_OutputTimeLine(FILE* pOutput)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char acLine[96];
    std::snprintf(acLine, sizeof acLine, "%04d/%02d/%02d %02d:%02d:%02d printed in thread %03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, omp_get_thread_num());
    erOutputLine(pOutput, acLine);
}

void st_OutputEntry(FILE* pOutput, int32_t iIndex, const ErEntry& entry)
{
    // Room for two numbers of up to 11 characters, the 35-wide name column, a 299-character
    // comment and the separators: under 370 of the 400 bytes.
    char acLine[ER_NAME_SIZE + ER_COMMENT_SIZE + 64];
    std::snprintf(acLine, sizeof acLine, "%2ldth  %6ld  %-35s %s", static_cast<long>(iIndex),
                  static_cast<long>(entry.iReturnCode), entry.acFunction, entry.acComment);
    erOutputLine(pOutput, acLine);
}

} // namespace

int32_t erPush(const char* acFunction, int32_t iReturnCode, const char* acComment)
{
    ErStack* pStack = erGetStackArea();
    // A full stack keeps its oldest entries, so the first failure of a long chain survives. A
    // dropped push is not reported in immediate mode either.
    if (!pStack || pStack->nCount >= ER_MAX_ENTRIES) return 0;
    ErEntry& entry = pStack->aEntries[pStack->nCount];
    st_CopyCut(entry.acFunction, ER_NAME_SIZE - 2, acFunction);
    st_CopyCut(entry.acComment, ER_COMMENT_SIZE - 1, acComment);
    entry.iReturnCode = iReturnCode;
    ++pStack->nCount;
    if (pStack->iImmediate) {
#pragma omp critical(gtl_er_output)
        {
            FILE* pOutput = nullptr;
            erOpenFile(nullptr, &pOutput, "a");
            erOutputLine(pOutput, "erPush : ");
            st_OutputTimeLine(pOutput);
            erOutputLine(pOutput, st_HeaderLine);
            st_OutputEntry(pOutput, pStack->nCount - 1, entry);
            erCloseFile(&pOutput);
        }
    }
    return 0;
}

int32_t erPrint(const char* acPath)
{
    if (!erGetStackArea()) return 0;
#pragma omp critical(gtl_er_output)
    {
        FILE* pOutput = nullptr;
        erOpenFile(acPath, &pOutput, "a");
        erOutputLine(pOutput, "erPrint : ");
        st_OutputTimeLine(pOutput);
        erPrintEntries(pOutput, 0, -1);
        erCloseFile(&pOutput);
    }
    return 0;
}

int32_t erClear()
{
    ErStack* pStack = erGetStackArea();
    // An already empty stack returns here, so immediate mode does not report clears that change
    // nothing.
    if (!pStack || pStack->nCount == 0) return 0;
    // Resetting the count is enough: later pushes overwrite the old entries from index 0.
    pStack->nCount = 0;
    if (pStack->iImmediate) {
#pragma omp critical(gtl_er_output)
        {
            FILE* pOutput = nullptr;
            erOpenFile(nullptr, &pOutput, "a");
            erOutputLine(pOutput, "erClear : ");
            st_OutputTimeLine(pOutput);
            erCloseFile(&pOutput);
        }
    }
    return 0;
}

int32_t erGetStack(ErStack** ppStack, ErEntry** ppEntries, int32_t* piImmediate)
{
    ErStack* pStack = erGetStackArea();
    if (ppStack) *ppStack = pStack;
    if (ppEntries) *ppEntries = pStack ? pStack->aEntries : nullptr;
    if (piImmediate) *piImmediate = pStack ? pStack->iImmediate : 0;
    return 0;
}

ErStack* erGetStackArea()
{
    return NhGetErrorStack();
}

void erPrintEntries(FILE* pOutput, int32_t iFrom, int32_t iTo)
{
    const ErStack* pStack = erGetStackArea();
    if (!pStack) return;
    // On an empty stack this makes iTo -1, which passes the range test, so the header line is
    // written and the loop does not run.
    if (iTo == -1) iTo = pStack->nCount - 1;
    if (iFrom < 0 || iTo >= pStack->nCount) return;
    erOutputLine(pOutput, st_HeaderLine);
    for (int32_t i = iFrom; i <= iTo; ++i) st_OutputEntry(pOutput, i, pStack->aEntries[i]);
}

void erOpenFile(const char* acPath, FILE** ppOutput, const char* acMode)
{
    *ppOutput = nullptr;
    const ErStack* pStack = erGetStackArea();
    // The handle stays null here, which elsewhere means standard error; erOutputLine tests the
    // same switch, so nothing is written after all.
    if (pStack && !pStack->iOutputEnabled) return;
    const char* acOutFile = std::getenv("ER_OUTFILE");
    const char* acTarget = acOutFile ? acOutFile : acPath;
    if (!acTarget) return;
    const char* acAddMode = std::getenv("CVN_ER_STAT_ADD_MODE");
    if (acAddMode && std::atoi(acAddMode) >= 1) acMode = "a";
    *ppOutput = std::fopen(acTarget, acMode ? acMode : "a");
}

void erOutputLine(FILE* pOutput, const char* acLine)
{
    const ErStack* pStack = erGetStackArea();
    // The callback comes before the switch test, so it receives lines even with output disabled.
    // Push, print and clear call it inside the critical section, so it must not start such a
    // report itself.
    if (pStack && pStack->pfnLine) pStack->pfnLine(pStack->pUserData, acLine);
    if (pStack && !pStack->iOutputEnabled) return;
    FILE* pTarget = pOutput ? pOutput : stderr;
    std::fputs(acLine, pTarget);
    std::fputc('\n', pTarget);
}

void erCloseFile(FILE** ppOutput)
{
    if (ppOutput && *ppOutput) {
        std::fclose(*ppOutput);
        *ppOutput = nullptr;
    }
}

} // namespace gtl
