// Fuzzes the HTP autostart loader: any bytes as an .htp file must load or be
// refused without crashing or hanging, and a refused file leaves memory alone.
#include "tape/Htp.h"
#include "../FuzzFile.h"
#include "core/Memory.h"
#include "core/Z80.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::FuzzFile file("htp");
    if (!file.write(data, size))
        return 0;

    // Built once: a fresh processor and 64 KB per input would cost more than the load.
    static MemoryRam ram(0x10000);
    static MemoryRam before(0x10000);
    static Z80 cpu;
    cpu.map(&ram, 0, 0xFFFF);
    ram.reset();
    cpu.setPc(0x1234);
    const bool loaded = loadHtp(file.path(), cpu).ok();
    if (!loaded
        && (cpu.pc() != 0x1234 || !std::equal(ram.storage(0), ram.storage(0x10000), before.storage(0))))
        std::abort();
    if (loaded && cpu.pc() != 0x1234 && cpu.pc() != Htp::runProgramEntry)
        std::abort();
    return 0;
}
