#include "driver_setup.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "driver_messages.h"
#include "shader_cache.h"

namespace hollow::driver {

namespace {

// The threads of the process each of the driver's threads is: one that
// rasterises and one of its compute pool.
constexpr int kThreadsEach = 2;

constexpr long long kKilobyte = 1024;

// A thread's stack as made by default: RLIMIT_STACK, or glibc's own where it
// is unlimited.
long long defaultStackBytes() {
  pthread_attr_t attributes;
  size_t bytes = 0;
  if (pthread_getattr_default_np(&attributes) != 0) return 8LL << 20;
  pthread_attr_getstacksize(&attributes, &bytes);
  pthread_attr_destroy(&attributes);
  return static_cast<long long>(bytes);
}

// Kilobytes, as ulimit -v counts them: rounded up.
std::string kilobytes(long long bytes) { return std::to_string((bytes + kKilobyte - 1) / kKilobyte); }

}  // namespace

int wantedThreads() {
  if (const std::optional<double> setting = command::settingValue(kThreadsSetting))
    return std::min(static_cast<int>(*setting), kMostDriverThreads);
  cpu_set_t processors;
  const int count = sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : 1;
  return std::min(count, kMostDriverThreads);
}

long long neededBytes(const Process& process, int threads) {
  const long long thread = process.stackBytes + kThreadBytes;
  return kDriverBytes + process.ownBytes + (process.ownThreads + kMesaThreads) * thread +
         static_cast<long long>(threads) * kThreadsEach * thread;
}

int threadsThatFit(long long limitBytes, const Process& process, int wanted) {
  const long long room = limitBytes - neededBytes(process, 0);
  if (room < 0) return -1;
  const long long each = kThreadsEach * (process.stackBytes + kThreadBytes);
  return static_cast<int>(std::min<long long>(wanted, room / each));
}

Fit fitToAddressSpace(long long ownBytes, int ownThreads) {
  const int wanted = wantedThreads();
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {wanted, ""};
  const Process process{ownBytes, ownThreads, defaultStackBytes()};
  const long long limitBytes = static_cast<long long>(limit.rlim_cur);
  const int threads = threadsThatFit(limitBytes, process, wanted);
  if (threads < 0) {
    const std::string needed = kilobytes(neededBytes(process, 0));
    throw AddressSpaceTooSmall(fill(kLimitTooLow, {kilobytes(limitBytes), needed, needed}));
  }
  mallopt(M_ARENA_MAX, 1);
  setenv(kThreadsSetting.name, std::to_string(threads).c_str(), 1);
  if (threads == wanted) return {threads, ""};
  const std::string fit = std::to_string(threads);
  return {threads, fill(kFewerThreads, {kilobytes(limitBytes), fit, std::to_string(wanted), fit})};
}

Setup setUpDriver(long long ownBytes, int ownThreads) {
  const Fit fit = fitToAddressSpace(ownBytes, ownThreads);
  Setup setup{fit.threads, {}};
  if (!fit.note.empty()) setup.notes.push_back(fit.note);
  if (std::string cache = keepCacheOnlyWhereItFits(); !cache.empty()) setup.notes.push_back(std::move(cache));
  return setup;
}

}  // namespace hollow::driver
