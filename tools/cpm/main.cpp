// tumo-cpm: runs a CP/M program (such as an instruction exerciser) on Tumo's
// processor, printing its console output, then the T-states and emulated MHz;
// with --tstates N it stops after N T-states.
#include "CpmSystem.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    // --tstates N stops the program once N T-states have run, at the end of the
    // slice that reaches them (a short run for training a profile).
    uint64_t limit = 0;
    int arg = 1;
    if (argc == 4 && std::string_view(argv[1]) == "--tstates") {
        const char* text = argv[2];
        auto [end, error] = std::from_chars(text, text + std::strlen(text), limit);
        if (error != std::errc() || *end != '\0' || limit == 0) {
            std::fprintf(stderr, "tumo-cpm: --tstates takes a positive number, not '%s'\n", text);
            return 2;
        }
        arg = 3;
    }
    if (argc != arg + 1) {
        std::fprintf(stderr, "usage: tumo-cpm [--tstates N] PROGRAM.COM\n");
        return 2;
    }
    tumo::CpmSystem system([](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    });
    std::string error;
    if (!system.loadFile(argv[arg], error)) {
        std::fprintf(stderr, "tumo-cpm: %s\n", error.c_str());
        return 2;
    }
    uint64_t start = tumo::cycleCount;
    auto began = std::chrono::steady_clock::now();
    system.run(limit);
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;
    uint64_t tstates = tumo::cycleCount - start;
    std::printf("\n");
    std::fprintf(stderr, "%llu T-states in %.2f s: %.0f emulated MHz\n", static_cast<unsigned long long>(tstates),
                 seconds.count(), seconds.count() > 0 ? static_cast<double>(tstates) / seconds.count() / 1e6 : 0.0);
    return 0;
}
