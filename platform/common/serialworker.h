// A thread of its own that runs the tasks handed to it one after the other, each while the
// caller goes on with its own work: a pipeline of two steps whose order stays the caller's.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class SerialWorker {
public:
  SerialWorker() = default;
  ~SerialWorker() { Finish(); }
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Waits until the task handed over before is done, then starts `task` on the worker's
  // thread (started on first use). An exception the task before threw is thrown here instead,
  // and `task` is not started.
  void Run(std::function<void()> task);
  // Waits until the task handed over is done; an exception it threw is thrown here.
  void Wait();
  // Waits until the task handed over is done and ends the thread; an exception is dropped.
  void Finish() noexcept;

private:
  void Loop();
  // Waits (with the lock held) until no task is in work.
  void WaitIdle(std::unique_lock<std::mutex>& lock);

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable work_;  // a task was handed over, or the thread is to end
  std::condition_variable idle_;  // the task is done
  std::function<void()> task_;
  bool busy_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace platform
