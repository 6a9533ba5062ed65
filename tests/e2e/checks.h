#pragma once
// The checks of the whole-program drivers: each prints its outcome for the log, and the driver's
// exit status says whether any failed.

#include <cstdio>

namespace e2e {

inline int g_failures = 0;

inline void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++g_failures;
}

// Prints the count of failed checks; the driver's exit status, 0 when every check passed.
inline int CheckResult() {
    std::printf("%d check(s) failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}

}  // namespace e2e
