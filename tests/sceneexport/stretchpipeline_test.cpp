// The stretch pipeline on counted work: every element made once, before its stretch is added and
// at most a stretch ahead; stretches added in order on the calling thread, each only when the nodes
// of the stretches before the last two are filled; every node filled once, after its stretch was added; a failure in
// any step thrown by Run, without hanging, and no stretch added after a failed adding or before its elements are all
// made.
#include "sceneexport/stretchpipeline.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets the OpenMP thread count for one test and restores it.
class Threads {
public:
  explicit Threads(int n) : saved_(omp_get_max_threads()) { omp_set_num_threads(n); }
  ~Threads() { omp_set_num_threads(saved_); }

private:
  int saved_;
};

// What the steps saw; the nodes of stretch s are (s % 3) per element (none for every third stretch).
struct Counted {
  std::size_t elements, stretch;
  std::unique_ptr<std::atomic<int>[]> made;
  std::vector<std::size_t> nodes;                           // per added stretch
  std::vector<std::unique_ptr<std::atomic<int>[]>> filled;  // per added stretch, per node
  std::vector<std::string> faults;                          // what broke a rule
  std::mutex faultsMutex;
  std::size_t nextStretch = 0;
  std::thread::id caller = std::this_thread::get_id();
  std::chrono::microseconds fillTime{0};  // how long each fill takes

  // Sized ahead: fill reads the entries of earlier stretches while later ones are added.
  Counted(std::size_t e, std::size_t s)
      : elements(e), stretch(s), made(new std::atomic<int>[e]()), nodes(Stretches()), filled(Stretches()) {}
  void Fault(const std::string& what) {
    const std::lock_guard<std::mutex> lock(faultsMutex);
    faults.push_back(what);
  }
  std::size_t Stretches() const { return (elements + stretch - 1) / stretch; }

  void Make(std::size_t i) {
    if (i >= elements) return Fault("element " + std::to_string(i) + " out of range");
    if (made[i]++ != 0) Fault("element " + std::to_string(i) + " made twice");
  }
  std::size_t Add(std::size_t s, std::size_t first, std::size_t last) {
    if (std::this_thread::get_id() != caller) Fault("stretch added on another thread");
    if (s != nextStretch++) Fault("stretch " + std::to_string(s) + " added out of order");
    if (first != s * stretch || last != std::min(elements, first + stretch)) Fault("stretch bounds");
    for (std::size_t i = first; i < last; ++i)
      if (made[i] != 1) Fault("element " + std::to_string(i) + " added before it was made");
    for (std::size_t i = std::min(elements, (s + 2) * stretch); i < elements; ++i)
      if (made[i] != 0) Fault("element " + std::to_string(i) + " made more than a stretch ahead");
    bool behind = false;
    for (std::size_t t = 0; t + 2 < s && !behind; ++t)
      for (std::size_t n = 0; n < nodes[t] && !behind; ++n) behind = filled[t][n] != 1;
    if (behind) Fault("stretch " + std::to_string(s) + " added with nodes unfilled before the last two stretches");
    const std::size_t n = (s % 3) * (last - first);
    filled[s].reset(new std::atomic<int>[n]());
    nodes[s] = n;
    return n;
  }
  // Reads only what Add wrote before it returned.
  void Fill(std::size_t s, std::size_t node) {
    if (s >= Stretches() || node >= (s % 3) * stretch) return Fault("fill out of range");
    if (filled[s][node]++ != 0) Fault("node filled twice");
    if (fillTime.count() > 0) std::this_thread::sleep_for(fillTime);
  }
};

void RunCounted(Counted& c) {
  StretchPipeline::Run(
      c.elements, c.stretch, [&](std::size_t i) { c.Make(i); },
      [&](std::size_t s, std::size_t first, std::size_t last) { return c.Add(s, first, last); },
      [&](std::size_t s, std::size_t node) { c.Fill(s, node); });
}

TEST(StretchPipeline, EveryStepRunsOnceInItsOrder) {
  struct Row {
    const char* name;
    std::size_t elements, stretch;
    int threads;
    int fillMicros = 0;
  };
  const Row rows[] = {
      {"no elements", 0, 4, 4},
      {"one element", 1, 4, 4},
      {"one thread", 50, 4, 1},
      {"stretch of one", 9, 1, 3},
      {"last stretch short", 1001, 64, 8},
      {"many stretches, few threads", 5000, 7, 2},
      {"claims across stretch ends", 300, 20, 8},
      {"fills slower than the adding", 400, 10, 4, 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Threads threads(row.threads);
    Counted c(row.elements, row.stretch);
    c.fillTime = std::chrono::microseconds(row.fillMicros);
    RunCounted(c);
    EXPECT_EQ(c.faults, std::vector<std::string>{});
    EXPECT_EQ(c.nextStretch, c.Stretches());
    for (std::size_t i = 0; i < row.elements; ++i) ASSERT_EQ(c.made[i], 1) << "element " << i;
    for (std::size_t s = 0; s < c.Stretches(); ++s)
      for (std::size_t n = 0; n < c.nodes[s]; ++n) ASSERT_EQ(c.filled[s][n], 1) << "stretch " << s << " node " << n;
  }
}

TEST(StretchPipeline, AFailureInAnyStepIsThrownAndStopsTheAdding) {
  enum Step { MakeStep, AddStep, FillStep };
  struct Row {
    const char* name;
    Step step;
    std::size_t at;  // element, stretch or node of stretch 1
    int threads;
  };
  const Row rows[] = {
      {"make, one thread", MakeStep, 37, 1}, {"make, eight threads", MakeStep, 37, 8},
      {"add, one thread", AddStep, 2, 1},    {"add, eight threads", AddStep, 2, 8},
      {"fill, one thread", FillStep, 5, 1},  {"fill, eight threads", FillStep, 5, 8},
  };
  constexpr std::size_t kElements = 400, kStretch = 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Threads threads(row.threads);
    Counted c(kElements, kStretch);
    std::atomic<std::size_t> addedAfterFailure{0};
    std::atomic<bool> failed{false};
    try {
      StretchPipeline::Run(
          kElements, kStretch,
          [&](std::size_t i) {
            if (row.step == MakeStep && i == row.at) {
              failed = true;
              throw std::runtime_error("make failed");
            }
            c.Make(i);
          },
          [&](std::size_t s, std::size_t first, std::size_t last) {
            if (row.step == MakeStep && first <= row.at && row.at < last)
              c.Fault("stretch of the failed element added");
            if (failed && row.step != MakeStep) ++addedAfterFailure;
            if (row.step == AddStep && s == row.at) {
              failed = true;
              throw std::runtime_error("add failed");
            }
            return c.Add(s, first, last);
          },
          [&](std::size_t s, std::size_t node) {
            if (row.step == FillStep && s == 1 && node == row.at) {
              failed = true;
              throw std::runtime_error("fill failed");
            }
            c.Fill(s, node);
          });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), row.step == MakeStep  ? "make failed"
                                       : row.step == AddStep ? "add failed"
                                                             : "fill failed");
    }
    EXPECT_EQ(c.faults, std::vector<std::string>{});
    if (row.step == AddStep) {
      EXPECT_EQ(addedAfterFailure, 0u);
    }
  }
}

}  // namespace
