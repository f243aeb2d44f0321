#include "worker_threads.h"

#include <limits.h>
#include <sched.h>

#include <algorithm>
#include <stdexcept>

namespace hollow::picture {

namespace {

// A job filters, compresses or inflates rows in buffers of its own, and
// libpng and zlib keep their state on the heap: a small stack does, where
// the default (the stack limit, often 8 MiB) would cost that much address
// space a thread.
constexpr size_t kStackBytes = 256 * 1024;
// What a thread costs besides its stack: its guard page and the system's
// own data, rounded up (as driver/driver_setup.h measures it).
constexpr long long kThreadBytes = 32 * 1024;

size_t stackBytes() { return PTHREAD_STACK_MIN + kStackBytes; }

}  // namespace

WorkerThreads::WorkerThreads(int most) : most_(std::max(most, 0)) { threads_.reserve(most_); }

WorkerThreads::~WorkerThreads() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  queued_.notify_all();
  for (pthread_t thread : threads_) pthread_join(thread, nullptr);
}

long long WorkerThreads::threadAddressSpace() { return static_cast<long long>(stackBytes()) + kThreadBytes; }

int WorkerThreads::processors(int most) {
  cpu_set_t set;
  const int count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(count, 1, std::max(most, 1));
}

int WorkerThreads::made() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(threads_.size());
}

void* WorkerThreads::run(void* self) {
  WorkerThreads& pool = *static_cast<WorkerThreads*>(self);
  std::unique_lock<std::mutex> lock(pool.lock_);
  for (;;) {
    while (!pool.ending_ && pool.queue_.empty()) {
      ++pool.idle_;
      pool.queued_.wait(lock);
      --pool.idle_;
    }
    if (pool.ending_) return nullptr;
    Job& job = *pool.queue_.front();
    pool.queue_.pop_front();
    pool.runJob(job, lock);
  }
}

void WorkerThreads::runJob(Job& job, std::unique_lock<std::mutex>& lock) {
  job.state_ = Job::State::kRunning;
  lock.unlock();
  std::exception_ptr thrown;
  try {
    job.work_();
  } catch (...) {
    thrown = std::current_exception();
  }
  lock.lock();
  job.thrown_ = thrown;
  job.state_ = Job::State::kDone;
  finished_.notify_all();
}

void WorkerThreads::grow() {
  if (static_cast<int>(threads_.size()) >= most_ || queue_.size() <= static_cast<size_t>(idle_)) return;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  pthread_attr_setstacksize(&attributes, stackBytes());
  pthread_t thread;
  const int made = pthread_create(&thread, &attributes, run, this);
  pthread_attr_destroy(&attributes);
  // Refused (no memory, no room, a limit on threads): the threads there are
  // do the work, or else whoever waits for it.
  if (made != 0) {
    most_ = static_cast<int>(threads_.size());
    return;
  }
  threads_.push_back(thread);
}

void WorkerThreads::start(Job& job, std::function<void()> work, bool urgent) {
  std::lock_guard<std::mutex> hold(lock_);
  if (urgent) queue_.push_front(&job);
  else queue_.push_back(&job);
  job.work_ = std::move(work);
  job.thrown_ = nullptr;
  job.state_ = Job::State::kQueued;
  grow();
  queued_.notify_one();
}

void WorkerThreads::wait(Job& job) {
  std::unique_lock<std::mutex> lock(lock_);
  // Nothing would ever end it.
  if (job.state_ == Job::State::kIdle) throw std::logic_error("a wait for a job not started");
  while (job.state_ != Job::State::kDone) {
    if (job.state_ == Job::State::kQueued) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
      runJob(job, lock);
    } else if (threads_.empty() && !queue_.empty()) {
      Job& other = *queue_.front();
      queue_.pop_front();
      runJob(other, lock);
    } else {
      finished_.wait(lock);
    }
  }
  job.state_ = Job::State::kIdle;
  if (std::exception_ptr thrown = std::exchange(job.thrown_, nullptr)) std::rethrow_exception(thrown);
}

bool WorkerThreads::done(Job& job) {
  std::lock_guard<std::mutex> hold(lock_);
  return job.state_ == Job::State::kDone;
}

void WorkerThreads::settle(Job& job) {
  std::unique_lock<std::mutex> lock(lock_);
  if (job.state_ == Job::State::kQueued) queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
  while (job.state_ == Job::State::kRunning) finished_.wait(lock);
  job.state_ = Job::State::kIdle;
  job.thrown_ = nullptr;
}

}  // namespace hollow::picture
