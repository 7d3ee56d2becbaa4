// The worker thread of a two-step pipeline.
#include "platform/common/serialworker.h"

#include <utility>

namespace platform {

void SerialWorker::WaitIdle(std::unique_lock<std::mutex>& lock) {
  idle_.wait(lock, [this] { return !busy_; });
}

void SerialWorker::Run(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitIdle(lock);
  // The exchange empties failure_, so an exception is thrown once and the next Run or Wait goes on
  // normally.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  // Finish leaves thread_ unjoinable, so a Run after it starts a new thread.
  if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  task_ = std::move(task);
  busy_ = true;
  work_.notify_one();
}

void SerialWorker::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitIdle(lock);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void SerialWorker::Finish() noexcept {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    stopping_ = true;
    failure_ = nullptr;
    work_.notify_one();
  }
  // Joined after the lock is released, because Loop needs the mutex to see stopping_ and return.
  if (thread_.joinable()) thread_.join();
  stopping_ = false;
}

void SerialWorker::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return busy_ || stopping_; });
    if (!busy_) return;
    std::function<void()> task = std::move(task_);
    lock.unlock();
    std::exception_ptr error;
    try {
      task();
    } catch (...) {
      error = std::current_exception();
    }
    task = nullptr;  // what the task holds goes on the worker's thread
    lock.lock();
    // Set under the same lock as busy_, so whoever leaves WaitIdle sees this task's outcome; null
    // when it returned normally.
    failure_ = error;
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace platform
