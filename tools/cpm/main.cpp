// tumo-cpm: runs a CP/M program (such as an instruction exerciser) on Tumo's
// processor, printing its console output, then the T-states and emulated MHz.
#include "CpmSystem.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tumo-cpm PROGRAM.COM\n");
        return 2;
    }
    tumo::CpmSystem system([](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    });
    std::string error;
    if (!system.loadFile(argv[1], error)) {
        std::fprintf(stderr, "tumo-cpm: %s\n", error.c_str());
        return 2;
    }
    uint64_t start = tumo::cycleCount;
    auto began = std::chrono::steady_clock::now();
    system.run();
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;
    uint64_t tstates = tumo::cycleCount - start;
    std::printf("\n");
    std::fprintf(stderr, "%llu T-states in %.2f s: %.0f emulated MHz\n", static_cast<unsigned long long>(tstates),
                 seconds.count(), seconds.count() > 0 ? static_cast<double>(tstates) / seconds.count() / 1e6 : 0.0);
    return 0;
}
