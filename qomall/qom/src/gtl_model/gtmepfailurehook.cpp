#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace gtl {

GtmEpFailureHookFunction GtmEpFailureHook = nullptr;

namespace {
// While a task of GtxEpRunTasks runs on this thread: where its hook calls are counted.
thread_local uint32_t* t_pCountedCalls = nullptr;

// The threads that run the tasks of GtxEpRunTasks: as many as OpenMP's thread count less the
// caller, started on first use; while OpenMP is asked for one thread, none of them is used. Between runs they sleep on
// a condition variable, so that a thread without work takes no processor time (a spinning wait would take it from the
// threads that still work). A run is open from its start until its caller has run out of tasks to take: a thread that
// wakes while it is open joins it, and the caller waits only for the threads that joined (on a busy machine a woken
// thread may get no processor for a while; a run does not wait for it when the others have done its share). One run
// at a time: a run asked for while another runs, or from inside a task, runs on its caller's thread alone.
class st_TaskThreads {
public:
    static st_TaskThreads& Get()
    {
        static st_TaskThreads threads;
        return threads;
    }

    ~st_TaskThreads()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_work.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }

    // Runs body(k) for every k below n on these threads and the caller's; false (nothing run) when
    // the run must stay on the caller's thread.
    template <class Body> bool Run(int64_t n, const Body& body)
    {
        if (m_threads.empty() || t_bInTask || omp_get_max_threads() <= 1) return false;
        const std::unique_lock<std::mutex> run(m_runMutex, std::try_to_lock);
        if (!run.owns_lock()) return false;
        const std::function<void(int64_t)> task = body;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_pTask = &task;
            m_nCount = n;
            m_nNext.store(0);
            m_bOpen = true;
            ++m_nGeneration;
        }
        m_work.notify_all();
        TakeTasks();
        // every task is taken: no thread joins any more, and those that joined finish theirs
        std::unique_lock<std::mutex> lock(m_mutex);
        m_bOpen = false;
        m_done.wait(lock, [this] { return m_nJoined == 0; });
        m_pTask = nullptr;
        return true;
    }

private:
    st_TaskThreads()
    {
        const int nThreads = omp_get_max_threads();
        for (int k = 1; k < nThreads; ++k) {
            try {
                m_threads.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
                break; // fewer threads: the caller's takes the rest
            }
        }
    }

    void Serve()
    {
        uint64_t nSeen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_work.wait(lock, [&] { return m_bStop || (m_bOpen && m_nGeneration != nSeen); });
                if (m_bStop) return;
                nSeen = m_nGeneration;
                ++m_nJoined;
            }
            TakeTasks();
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_nJoined == 0) m_done.notify_one();
        }
    }

    void TakeTasks()
    {
        t_bInTask = true;
        for (int64_t k = m_nNext.fetch_add(1); k < m_nCount; k = m_nNext.fetch_add(1)) (*m_pTask)(k);
        t_bInTask = false;
    }

    static thread_local bool t_bInTask;
    std::mutex m_runMutex; // held for a whole run
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    const std::function<void(int64_t)>* m_pTask = nullptr;
    int64_t m_nCount = 0;
    std::atomic<int64_t> m_nNext{0};
    bool m_bOpen = false; // threads may join the run
    size_t m_nJoined = 0; // threads in the run
    uint64_t m_nGeneration = 0;
    bool m_bStop = false;
    std::vector<std::thread> m_threads;
};

thread_local bool st_TaskThreads::t_bInTask = false;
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
        const auto runOne = [&](int64_t k) {
            const size_t i = wave[static_cast<size_t>(k)];
            Outcome& outcome = outcomes[i];
            uint32_t* pOuter = t_pCountedCalls;
            t_pCountedCalls = &outcome.nHookCalls;
            try {
                outcome.bOk = task(i);
            } catch (...) {
                outcome.pError = std::current_exception(); // no exception may leave a worker thread
            }
            t_pCountedCalls = pOuter;
        };
        if (iCount < 2 || !st_TaskThreads::Get().Run(iCount, runOne)) {
            for (int64_t k = 0; k < iCount; ++k) runOne(k);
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
