#include "ending_signals.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

namespace hollow::command {

namespace {

// The name of the temporary file while it exists. It is set and cleared under
// the lock, so that no file is made or renamed while the signal thread looks;
// a fault handler, which may take no lock, reads it as it stands.
std::mutex temporaryLock;
std::atomic<const char*> liveTemporary{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "a signal handler reads the temporary's name");

// Signals that end the process unless caught, as sent to the whole process
// (by kill, a terminal, a timer or a limit), and those of a fault in the
// thread that raised it; the real-time signals join the first.
constexpr int kSentSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

// The signal thread waits, takes a lock and removes a file: a small stack
// does, where the default (the stack limit, often 8 MiB) may not fit under a
// limit of the address space.
constexpr size_t kSignalThreadStack = 64 * 1024;

sigset_t sentSignals;

bool ignoredAtStart(int signal) {
  struct sigaction now;
  return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// A fault's handler: only async-signal-safe calls. The handler was reset to
// the default as it was entered, so the signal raised again ends the process.
void removeTemporaryAndRaise(int signal) {
  removeLiveTemporary();
  raise(signal);
}

void* waitForEndingSignal(void*) {
  int received = 0;
  while (sigwait(&sentSignals, &received) != 0) {
  }
  // The lock stays held: no new temporary can appear before the end.
  temporaryLock.lock();
  removeLiveTemporary();
  ::signal(received, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, received);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(received);
  return nullptr;
}

}  // namespace

void removeTemporaryOnEnding() {
  sigemptyset(&sentSignals);
  for (int signal : kSentSignals)
    if (!ignoredAtStart(signal)) sigaddset(&sentSignals, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    if (!ignoredAtStart(signal)) sigaddset(&sentSignals, signal);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &sentSignals, &before);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, PTHREAD_STACK_MIN + kSignalThreadStack);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, waitForEndingSignal, nullptr);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    // Without its thread a blocked signal would never end the process.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw std::bad_alloc();
  }

  struct sigaction fault = {};
  fault.sa_handler = removeTemporaryAndRaise;
  fault.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&fault.sa_mask);
  for (int signal : kFaultSignals)
    if (!ignoredAtStart(signal)) sigaction(signal, &fault, nullptr);
}

TemporaryChange::TemporaryChange() { temporaryLock.lock(); }

TemporaryChange::~TemporaryChange() { temporaryLock.unlock(); }

void TemporaryChange::now(const char* path) { liveTemporary = path; }

void TemporaryChange::none() { liveTemporary = nullptr; }

void removeLiveTemporary() {
  if (const char* name = liveTemporary.load()) unlink(name);
}

}  // namespace hollow::command
