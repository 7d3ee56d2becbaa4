#include "sceneexport/stretchpipeline.h"

#include <omp.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/common/threadteam.h"

namespace {

// Elements made, or nodes filled, per claim of a thread.
constexpr std::size_t kClaim = 16;
// Added stretches whose nodes may be unfilled when the next one is added: the elements' draw points
// stay held until their nodes are filled, so the adding waits (and fills) rather than running ahead.
constexpr std::size_t kFillLag = 2;

class Pipeline {
public:
  Pipeline(std::size_t elements, std::size_t stretchElements, const StretchPipeline::Make& make,
           const StretchPipeline::Add& add, const StretchPipeline::Fill& fill)
      : elements_(elements),
        stretch_(std::max<std::size_t>(stretchElements, 1)),
        stretches_((elements + stretch_ - 1) / stretch_),
        make_(make),
        add_(add),
        fill_(fill),
        made_(stretches_, 0) {}

  // The calling thread: every stretch added in order, then the fills left helped with and waited for.
  void Lead() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::size_t s = 0; s < stretches_ && !stopped_; ++s) {
      adding_ = s;
      changed_.notify_all();  // the stretch after it may be made now
      while (!stopped_ && made_[s] < SizeOf(s))
        if (!DoOne(lock)) changed_.wait(lock);
      while (!stopped_ && s - filledStretches_ > kFillLag)
        if (!DoOne(lock)) changed_.wait(lock);
      if (stopped_) break;
      std::size_t nodes = 0;
      if (!Unlocked(lock, [&] { nodes = add_(s, s * stretch_, s * stretch_ + SizeOf(s)); })) break;
      nodes_.push_back(nodes);
      filled_.push_back(0);
      CountFilledStretches();
      changed_.notify_all();
    }
    added_ = true;
    changed_.notify_all();
    while (!stopped_ && (FillClaimable() || filling_ > 0))
      if (!DoOne(lock)) changed_.wait(lock);
    stopped_ = true;
    changed_.notify_all();
  }

  // The other threads: making and filling until nothing is left or the run stops.
  void Follow() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_) {
      if (DoOne(lock)) continue;
      if (added_ && !FillClaimable()) return;  // no more work will come
      changed_.wait(lock);
    }
  }

  void Rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

private:
  std::size_t SizeOf(std::size_t s) const { return std::min(stretch_, elements_ - s * stretch_); }

  // Whether a node of an added stretch is left to be claimed (moves the fill cursor past done stretches).
  bool FillClaimable() {
    while (fillStretch_ < nodes_.size() && fillNext_ >= nodes_[fillStretch_]) {
      ++fillStretch_;
      fillNext_ = 0;
    }
    return fillStretch_ < nodes_.size();
  }

  // Moves filledStretches_ past the stretches whose nodes are all filled; true when it moved.
  bool CountFilledStretches() {
    const std::size_t before = filledStretches_;
    while (filledStretches_ < nodes_.size() && filled_[filledStretches_] == nodes_[filledStretches_])
      ++filledStretches_;
    return filledStretches_ != before;
  }

  // Runs `work` with the lock released; a failure stops the run. False when it failed.
  template <typename Work>
  bool Unlocked(std::unique_lock<std::mutex>& lock, Work work) {
    std::exception_ptr failure;
    lock.unlock();
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (!failure) return true;
    if (!error_) error_ = failure;
    stopped_ = true;
    changed_.notify_all();
    return false;
  }

  // Claims and runs one piece of work (the lock held before and after): making the stretch being
  // added and the next one first, then filling. False when there is nothing to claim now.
  bool DoOne(std::unique_lock<std::mutex>& lock) {
    const std::size_t makeLimit = std::min(elements_, (adding_ + 2) * stretch_);
    if (nextMake_ < makeLimit) {
      const std::size_t first = nextMake_, s = first / stretch_;
      const std::size_t last = std::min({makeLimit, first + kClaim, (s + 1) * stretch_});
      nextMake_ = last;
      if (Unlocked(lock, [&] {
            for (std::size_t i = first; i < last; ++i) make_(i);
          })) {
        made_[s] += last - first;
        if (made_[s] == SizeOf(s)) changed_.notify_all();
      }
      return true;
    }
    if (FillClaimable()) {
      const std::size_t s = fillStretch_, first = fillNext_, last = std::min(nodes_[s], first + kClaim);
      fillNext_ = last;
      ++filling_;
      const bool filled = Unlocked(lock, [&] {
        for (std::size_t n = first; n < last; ++n) fill_(s, n);
      });
      --filling_;
      if (filled) filled_[s] += last - first;
      if ((filled && CountFilledStretches()) || (added_ && filling_ == 0)) changed_.notify_all();
      return true;
    }
    return false;
  }

  const std::size_t elements_, stretch_, stretches_;
  const StretchPipeline::Make& make_;
  const StretchPipeline::Add& add_;
  const StretchPipeline::Fill& fill_;
  std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::vector<std::size_t> made_;               // per stretch: elements made
  std::size_t nextMake_ = 0;                    // the next element to be claimed for making
  std::size_t adding_ = 0;                      // the stretch being added (or waited for)
  std::vector<std::size_t> nodes_;              // per added stretch: its nodes to fill
  std::size_t fillStretch_ = 0, fillNext_ = 0;  // the next node to be claimed for filling
  std::size_t filling_ = 0;                     // claims of nodes being filled
  std::vector<std::size_t> filled_;             // per added stretch: its nodes filled
  std::size_t filledStretches_ = 0;             // added stretches before this one are all filled
  bool added_ = false;                          // every stretch is added (or the adding stopped)
  bool stopped_ = false;
  std::exception_ptr error_;
};

}  // namespace

void StretchPipeline::Run(std::size_t elements, std::size_t stretchElements, const Make& make, const Add& add,
                          const Fill& fill) {
  if (elements == 0) return;
  Pipeline pipeline(elements, stretchElements, make, add, fill);
  platform::RunTeam(
      omp_get_max_threads(), [&] { pipeline.Lead(); }, [&](int) { pipeline.Follow(); });
  pipeline.Rethrow();
}
