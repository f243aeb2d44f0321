// What a process tells Mesa's GL driver before the driver starts (before its
// first EGL or GLX call): how many threads the CPU driver, llvmpipe, runs,
// and whether it keeps its shader cache (shader_cache.h).
//
// Each of llvmpipe's threads is two threads of the process (one that
// rasterises, one of its compute pool), each with a stack of the default
// size (RLIMIT_STACK, 8 MB as a rule). With glibc's default, each thread
// that allocates gets a malloc arena of its own besides, whose heap reserves
// 64 MB of address space (128 MB while it is made): 15 threads need about
// 2.5 GB. Under an address-space limit (RLIMIT_AS, ulimit -v) that is what
// runs out, and where a thread's stack or heap cannot be had the driver
// crashes. So where there is a limit the process keeps one malloc arena
// (which costs the drawing no time that shows: the driver's threads hardly
// allocate; measured here at 960x540 on 15 threads), and the driver runs as
// many threads as fit, down to none (it then draws on the calling thread),
// or the process is refused before the driver starts.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "setting.h"

namespace hollow::driver {

// LP_NUM_THREADS, llvmpipe's own setting: 0 (no threads of its own) up to
// any processor count.
inline constexpr command::Setting kThreadsSetting{"LP_NUM_THREADS", "a whole number", 0, 8192, false};

// The most threads llvmpipe runs, whatever it is asked (Mesa 22.3 runs 32
// when asked for 64).
inline constexpr int kMostDriverThreads = 32;

// The threads the CPU driver runs where there is no limit: LP_NUM_THREADS
// where it is set, else one for each processor this process may run on (as
// llvmpipe counts them), at most kMostDriverThreads. Throws
// command::UsageError for an LP_NUM_THREADS that is not a whole number
// in its range.
int wantedThreads();

// What a process needs of address space besides the driver's threads.
struct Process {
  long long ownBytes = 0;      // its own data (a picture's bands, say)
  int ownThreads = 0;          // the threads it makes itself, besides the main one
  long long stackBytes = 0;    // a thread's stack
};

// The driver as measured here (Mesa 22.3.6, LLVM 15) with no thread of its
// own: 258 MB of libraries, compiled programs and the main heap, rounded up
// with room for another build of them.
inline constexpr long long kDriverBytes = 288LL << 20;
// The threads Mesa makes whatever the thread count (its shader cache's).
inline constexpr int kMesaThreads = 1;
// What a thread costs besides its stack (its guard page and its own data):
// measured about 10 KB here, rounded up.
inline constexpr long long kThreadBytes = 32LL << 10;

// The address space the process needs with `threads` of the driver's threads.
long long neededBytes(const Process& process, int threads);

// The most of `wanted` threads that fit in `limitBytes`: `wanted` where they
// all fit, else fewer, down to 0; -1 where not even 0 fits.
int threadsThatFit(long long limitBytes, const Process& process, int wanted);

// A limit in which the driver cannot start: the process is refused, before
// the driver starts, with words saying what to do.
struct AddressSpaceTooSmall : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Fit {
  int threads = 0;    // the driver's threads: what it will run
  std::string note;   // where fewer than wanted fit, a line saying so; else empty
};

// Fits the driver to the process's address-space limit, if it has one: keeps
// one malloc arena and sets LP_NUM_THREADS to the threads that fit. Call it
// before the driver starts and before any thread but the caller's own
// (`ownThreads` of them, made already or to come) allocates. Throws
// AddressSpaceTooSmall where not even none of the driver's threads fit,
// command::UsageError for a bad LP_NUM_THREADS.
Fit fitToAddressSpace(long long ownBytes, int ownThreads);

struct Setup {
  int threads = 0;                 // the driver's threads: what it will run
  std::vector<std::string> notes;  // what to say, once each: fewer threads, no shader cache
};

// Everything a process tells the driver before it starts: the fit to the
// address-space limit (fitToAddressSpace, whose exceptions it lets through),
// then the shader cache turned off where its folder cannot take a new entry
// (keepCacheOnlyWhereItFits).
Setup setUpDriver(long long ownBytes, int ownThreads);

}  // namespace hollow::driver
