// Adds, reads and removes 100,000 files (or the count given as the first argument) of mixed sizes,
// 1 KiB to 1 MiB spread evenly on a log scale, in one container over a mapped file; at most 512
// files are alive at a time, the oldest is read back and removed. Then the same bytes are written
// with pwrite at the same offsets of one plain file and read back with pread in the same order.
// Target: the container within 1.5 times the plain file. Files go to $TMPDIR (else /tmp), or to
// the folder given as the second argument. A third argument "unmapped" runs the container over a
// plain file without a mapping.
#include "qomall/qom/src/gtl_utility/gtufastfilecontainer.h"
#include "qomall/qom/src/gtl_utility/gtuwinmappedfile.h"
#include "tests/fixtures/inplacefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace gtl;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kAlive = 512;
constexpr uint64_t kMaxSize = 1 << 20;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Step {
  uint64_t size;
  uint64_t offset;  // where the container put the content; the plain file uses the same
};

bool Check(const std::vector<uint8_t>& data, uint64_t size, uint64_t i) {
  uint64_t tag = 0;
  std::memcpy(&tag, data.data(), sizeof tag);
  return data.size() == size && tag == i;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 2 && *argv[2] ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
  const bool unmapped = argc > 3 && std::string(argv[3]) == "unmapped";
  const std::string path = folder + "/container-bench-" + std::to_string(::getpid());

  std::mt19937_64 gen(42);
  std::vector<uint8_t> source(kMaxSize);
  for (auto& c : source) c = static_cast<uint8_t>(gen());
  std::vector<Step> steps(count);
  uint64_t total = 0;
  for (auto& step : steps) {
    step.size = static_cast<uint64_t>(
        std::exp(std::log(1024.0) + std::log(1024.0) * std::uniform_real_distribution<>(0, 1)(gen)));
    step.size = std::min(std::max<uint64_t>(step.size, 1024), kMaxSize);
    total += step.size;
  }
  auto tagged = [&](uint64_t i) {
    std::memcpy(source.data(), &i, sizeof i);
    return source.data();
  };

  double add = 0, read = 0, remove = 0;
  bool sound = true;
  uint64_t bytesOnDisk = 0;
  {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::perror(path.c_str()), 1;
    std::unique_ptr<GtuWinFile> file = unmapped ? std::make_unique<GtuWinFile>(fd, path.c_str())
                                                : std::make_unique<GtuWinMappedFile>(fd, path.c_str());
    GtuFastFileContainer container(file.get(), nullptr, 20, GtuFastFileContainer::MODE_NEW);
    std::deque<std::pair<uint64_t, uint64_t>> alive;  // {step, index}
    std::vector<uint8_t> back;
    auto retire = [&] {
      const auto [i, index] = alive.front();
      alive.pop_front();
      auto start = Clock::now();
      container.ReadFileContent(index, back);
      read += Seconds(start);
      sound = sound && Check(back, steps[i].size, i);
      start = Clock::now();
      container.RemoveFile(index);
      remove += Seconds(start);
    };
    for (uint64_t i = 0; i < count; ++i) {
      kerneltest::InPlaceFile content(tagged(i), steps[i].size);
      const auto start = Clock::now();
      const uint64_t index = container.AddFile(&content);
      add += Seconds(start);
      steps[i].offset = index + 16;
      alive.emplace_back(i, index);
      if (alive.size() > kAlive) retire();
    }
    while (!alive.empty()) retire();
    sound = sound && container.OnIsValidStructure();
    bytesOnDisk = file->OnGetLength();
    std::printf("container: mapped %s, end %llu bytes, file %llu bytes\n", container.IsBaseMapped() ? "yes" : "no",
                static_cast<unsigned long long>(container.GetParameter().nEnd),
                static_cast<unsigned long long>(bytesOnDisk));
  }
  ::unlink(path.c_str());

  double plainWrite = 0, plainRead = 0;
  {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::perror(path.c_str()), 1;
    std::vector<uint8_t> back(kMaxSize);
    std::deque<uint64_t> alive;
    auto retire = [&] {
      const uint64_t i = alive.front();
      alive.pop_front();
      const auto start = Clock::now();
      sound = sound && ::pread(fd, back.data(), steps[i].size, static_cast<off_t>(steps[i].offset)) ==
                           static_cast<ssize_t>(steps[i].size);
      plainRead += Seconds(start);
      uint64_t tag = 0;
      std::memcpy(&tag, back.data(), sizeof tag);
      sound = sound && tag == i;
    };
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* data = tagged(i);
      const auto start = Clock::now();
      sound = sound && ::pwrite(fd, data, steps[i].size, static_cast<off_t>(steps[i].offset)) ==
                           static_cast<ssize_t>(steps[i].size);
      plainWrite += Seconds(start);
      alive.push_back(i);
      if (alive.size() > kAlive) retire();
    }
    while (!alive.empty()) retire();
    ::close(fd);
  }
  ::unlink(path.c_str());

  const double mb = static_cast<double>(total) / 1e6;
  const double container = add + read + remove;
  const double plain = plainWrite + plainRead;
  std::printf("%llu files, %.0f MB, at most %zu alive\n", static_cast<unsigned long long>(count), mb, kAlive);
  std::printf("container: add %.2f s (%.0f MB/s), read %.2f s (%.0f MB/s), remove %.3f s, total %.2f s\n", add,
              mb / add, read, mb / read, remove, container);
  std::printf("plain file: pwrite %.2f s (%.0f MB/s), pread %.2f s (%.0f MB/s), total %.2f s\n", plainWrite,
              mb / plainWrite, plainRead, mb / plainRead, plain);
  std::printf("ratio container / plain: %.2f (target 1.5)%s\n", container / plain, sound ? "" : "  CONTENT MISMATCH");
  return sound ? 0 : 1;
}
