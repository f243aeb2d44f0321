// The threads that the PNG writer's batches and the stitcher's parts are
// worked on: a few jobs at a time, each a leaf (no job waits for another),
// handed to whichever thread is free. A thread is made only when a job
// finds none free, up to the most asked for, each with a small stack, so
// that a small picture makes few and an address-space limit costs little;
// where the system refuses one, the jobs go on with those there are, and
// with none at all they are done by whoever waits for them. Whatever the
// number of threads, a job's result is the same: only the time changes.
//
// The threads are made by the thread that owns the pool, after the
// command's set-up, so they take no signal sent from outside
// (command/ending_signals.h).
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace hollow::picture {

class WorkerThreads {
 public:
  // One job: its work, and once it is done, what it threw (nothing, most
  // often), rethrown by wait().
  class Job {
   public:
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

   private:
    friend class WorkerThreads;
    enum class State { kIdle, kQueued, kRunning, kDone };
    std::function<void()> work_;
    State state_ = State::kIdle;
    std::exception_ptr thrown_;
  };

  // At most `most` threads (0: every job is done by its waiter).
  explicit WorkerThreads(int most);
  // Waits for the running jobs and ends the threads; a job still queued
  // then is never run (settle() every job before its data goes).
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Queues `work` as `job` (idle or done before): last, or first when
  // `urgent` (the work that a thread of the command waits on next).
  void start(Job& job, std::function<void()> work, bool urgent = false);
  // Until `job` is done, doing it here if no thread has begun it (and with
  // no threads at all, the jobs queued before it); then rethrows what it
  // threw. Once for each start(): a job never started, or already waited
  // for or settled, is a logic_error.
  void wait(Job& job);
  // Whether `job` is done, without waiting.
  bool done(Job& job);
  // Takes `job` back if it has not begun, else waits for it, and forgets
  // what it threw: for a job whose data is about to go (as an exception
  // unwinds).
  void settle(Job& job);

  int most() const { return most_; }
  // The threads made so far.
  int made() const;

  // The address space each thread takes: its stack and the system's own.
  static long long threadAddressSpace();

  // The processors this process may run on (as taskset sets them), at most
  // `most`: how many threads the work can keep busy.
  static int processors(int most);

 private:
  static void* run(void* self);
  void runJob(Job& job, std::unique_lock<std::mutex>& lock);
  // Makes one more thread if the queue has a job no free thread will take.
  void grow();

  mutable std::mutex lock_;
  std::condition_variable queued_, finished_;
  std::deque<Job*> queue_;
  std::vector<pthread_t> threads_;
  int most_;
  int idle_ = 0;
  bool ending_ = false;
};

}  // namespace hollow::picture
