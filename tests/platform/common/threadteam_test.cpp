#include "platform/common/threadteam.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// A team of each size: the leader once on the calling thread, every follower number once on a
// thread of its own while the leader runs, and all of them done when the run returns.
TEST(ThreadTeam, LeaderOnTheCallerFollowersBesideItAllDoneOnReturn) {
  struct Row {
    const char* name;
    int threads;
    int followers;
  } rows[] = {{"no thread asked: the leader alone", 0, 0},
              {"one thread: the leader alone", 1, 0},
              {"two threads", 2, 1},
              {"eight threads", 8, 7}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable started;
    std::vector<int> numbers;
    std::set<std::thread::id> threads;
    int leads = 0, finished = 0;
    bool leaderOnCaller = false, allBesideTheLeader = false;
    platform::RunTeam(
        row.threads,
        [&] {
          std::unique_lock<std::mutex> lock(mutex);
          ++leads;
          leaderOnCaller = std::this_thread::get_id() == caller;
          // the followers run while the leader does: it sees every one of them start
          allBesideTheLeader = started.wait_for(lock, std::chrono::seconds(10),
                                                [&] { return static_cast<int>(numbers.size()) == row.followers; });
        },
        [&](int k) {
          {
            const std::lock_guard<std::mutex> lock(mutex);
            numbers.push_back(k);
            threads.insert(std::this_thread::get_id());
          }
          started.notify_all();
          std::this_thread::sleep_for(std::chrono::milliseconds(20));  // still at work when the leader is done
          const std::lock_guard<std::mutex> lock(mutex);
          ++finished;
        });
    EXPECT_EQ(leads, 1);
    EXPECT_TRUE(leaderOnCaller);
    EXPECT_TRUE(allBesideTheLeader);
    EXPECT_EQ(finished, row.followers);
    std::set<int> got(numbers.begin(), numbers.end()), want;
    for (int k = 1; k <= row.followers; ++k) want.insert(k);
    EXPECT_EQ(got, want);
    EXPECT_EQ(numbers.size(), want.size());
    EXPECT_EQ(threads.size(), want.size());
    EXPECT_EQ(threads.count(caller), 0u);
  }
}

}  // namespace
