// The families of what the process says about the GL driver's set-up.
#pragma once

#include "message.h"

namespace hollow::driver {

#define HOLLOW_DRIVER_MESSAGES(X)                                                                         \
  X(kFewerThreads,                                                                                        \
    "the address-space limit (ulimit -v {} KB) leaves room for {} of the {} threads the CPU driver would " \
    "run: it runs {}, more slowly; raise the limit for more")                                             \
  X(kLimitTooLow,                                                                                         \
    "the address-space limit (ulimit -v {} KB) is below the {} KB the GL driver needs here, even with "    \
    "none of its threads; raise it (ulimit -v {}) or leave it unset")                                    \
  X(kCacheTurnedOff,                                                                                      \
    "the shader cache's folder '{}' cannot take a new entry ({}); the driver runs without it, as with "    \
    "MESA_SHADER_CACHE_DISABLE=true, and compiles the program anew")

HOLLOW_DRIVER_MESSAGES(HOLLOW_MESSAGE_FORM)

}  // namespace hollow::driver
