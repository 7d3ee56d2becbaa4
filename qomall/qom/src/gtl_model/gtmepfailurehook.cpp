#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

namespace gtl {

GtmEpFailureHookFunction GtmEpFailureHook = nullptr;

namespace {
// While a task of GtxEpRunTasks runs on this thread: where its hook calls are counted.
thread_local uint32_t* t_pCountedCalls = nullptr;
} // namespace

void GtxCallEpFailureHook() noexcept
{
    if (t_pCountedCalls != nullptr) {
        ++*t_pCountedCalls;
        return;
    }
    try {
        if (GtmEpFailureHook != nullptr) GtmEpFailureHook();
    } catch (...) {
    }
}

size_t GtxEpRunTasks(size_t n, const std::vector<uint32_t>* pWaves, bool bParallel,
                     const std::function<bool(size_t)>& task)
{
    if (!bParallel || n < 2) {
        for (size_t i = 0; i < n; ++i) {
            if (!task(i)) return i;
        }
        return n;
    }
    struct Outcome {
        uint32_t nHookCalls = 0;
        bool bOk = false;
        std::exception_ptr pError;
    };
    std::vector<Outcome> outcomes(n);
    // the tasks of each wave, in task order
    std::vector<std::vector<size_t>> waves;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t w = pWaves != nullptr && i < pWaves->size() ? (*pWaves)[i] : 0;
        if (w >= waves.size()) waves.resize(static_cast<size_t>(w) + 1);
        waves[w].push_back(i);
    }
    size_t nFirstBad = n;
    for (const std::vector<size_t>& wave : waves) {
        // a task after the first failure is not needed: one thread would not have run it
        const int64_t iCount = std::lower_bound(wave.begin(), wave.end(), nFirstBad) - wave.begin();
#pragma omp parallel for schedule(dynamic, 1)
        for (int64_t k = 0; k < iCount; ++k) {
            const size_t i = wave[static_cast<size_t>(k)];
            Outcome& outcome = outcomes[i];
            uint32_t* pOuter = t_pCountedCalls;
            t_pCountedCalls = &outcome.nHookCalls;
            try {
                outcome.bOk = task(i);
            } catch (...) {
                outcome.pError = std::current_exception(); // no exception may leave a parallel region
            }
            t_pCountedCalls = pOuter;
        }
        for (int64_t k = 0; k < iCount; ++k) {
            const size_t i = wave[static_cast<size_t>(k)];
            if (!outcomes[i].bOk) {
                nFirstBad = std::min(nFirstBad, i);
                break;
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        for (uint32_t k = 0; k < outcomes[i].nHookCalls; ++k) GtxCallEpFailureHook();
        if (outcomes[i].pError) std::rethrow_exception(outcomes[i].pError);
        if (!outcomes[i].bOk) return i;
    }
    return n;
}

} // namespace gtl
