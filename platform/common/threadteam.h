// The threads of one run of work: the calling thread leads and the others follow, each started
// for the run and joined at its end. Unlike the threads of an OpenMP region, a follower that
// waits for work sleeps on whatever the work waits on, and once the run is over no thread is
// left spinning in wait for the next one (on a busy machine such spinning took the cores from
// the threads that still worked).
#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// Work of fewer items than this (records, points, polygon corners) is done on the calling
// thread alone: waking other threads costs more than they give.
inline constexpr std::size_t kItemsWorthThreads = std::size_t{1} << 16;

// Runs lead() on this thread and follow(k) for k = 1 .. threads - 1 on threads of their own,
// and returns when all of them have returned. Where the system gives fewer threads, fewer
// followers run: lead must not depend on any of them. Neither may let an exception escape.
void RunTeam(int threads, const std::function<void()>& lead, const std::function<void(int)>& follow);

}  // namespace platform
