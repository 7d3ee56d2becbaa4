// The process-wide failure hook of the mesh, additional-data, out-of-core and point-cloud code.
//
// Every failed precondition of that code calls the hook (when one is installed) and then answers
// false, null, 0 or -1; it throws nothing of its own. Nothing in the programs installs a hook, so
// such failures are seen only through the results; tests install one to count them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace gtl {

using GtmEpFailureHookFunction = void (*)();

// The installed hook, or null (the default).
extern GtmEpFailureHookFunction GtmEpFailureHook;

// Calls the hook when one is installed; never throws (an exception from the hook is dropped).
void GtxCallEpFailureHook() noexcept;
// Calls the hook and answers false: `return GtxEpFail();` for a failed precondition.
inline bool GtxEpFail() noexcept
{
    GtxCallEpFailureHook();
    return false;
}

// Runs task(i) for every i below n, in that order, and answers the index of the first task that
// failed (n when none did). One thread (bParallel false) runs them in turn and stops at the first
// failure. With bParallel the tasks run on all threads, a wave at a time (waves[i], or one wave
// when waves is null; a task may use what tasks of earlier waves made), and a task after one that
// failed may still run; the failure-hook calls made inside the tasks are counted per task and made
// afterwards on the calling thread, in task order up to the first failed task, and an exception of
// a task is raised again at its place in that order: the hook sees what one thread would have
// shown it. Tasks of one wave must touch nothing that another task of it touches.
size_t GtxEpRunTasks(size_t n, const std::vector<uint32_t>* pWaves, bool bParallel,
                     const std::function<bool(size_t)>& task);

// The fewest points for which the point-cloud work (a build's steps, a cloud's commits and
// samples) runs on all threads: a smaller set is done on the calling thread in about the time
// that starting and waking the threads takes, whose work arrays would be fresh memory as well.
constexpr uint64_t GTM_EP_POINTS_FOR_ALL_THREADS = uint64_t{1} << 18;

} // namespace gtl
