#include "platform/common/threadteam.h"

#include <system_error>
#include <thread>
#include <vector>

namespace platform {

void RunTeam(int threads, const std::function<void()>& lead, const std::function<void(int)>& follow) {
  std::vector<std::thread> followers;
  if (threads > 1) followers.reserve(static_cast<std::size_t>(threads - 1));  // no growth while threads run
  for (int k = 1; k < threads; ++k) {
    try {
      followers.emplace_back(follow, k);
    } catch (const std::system_error&) {
      break;  // fewer followers: the leader does their share
    }
  }
  lead();
  for (std::thread& follower : followers) follower.join();
}

}  // namespace platform
