// A fuzz target's assertion: a broken property aborts, which libFuzzer reports
// as a finding, after naming the line that failed (the optimiser merges the
// aborts, so the stack alone does not tell them apart).
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tumo::fuzz {

// The built-ins, which GCC and Clang share, stand in for std::source_location,
// which Clang 14 lacks.
inline void check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (condition)
        return;
    std::fprintf(stderr, "%s:%d: check failed\n", file, line);
    std::abort();
}

} // namespace tumo::fuzz
