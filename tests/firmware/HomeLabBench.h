// The HomeLab 4 system ROM on the machine's own memory map, I/O area, bank
// switch and video RAM, its keyboard set by a typist, with an empty tape in
// the recorder (the ROM's own tape routines run, which the HTP device would
// take over). Tests run the firmware frame by frame, type on it, read its
// screen and call its routines by the names of the assembler's symbol file.
#pragma once

#include "core/Z80.h"
#include "firmware/Firmware.h"
#include "machines/HomeLab.h"
#include "machines/KeyboardMerged.h"
#include "machines/KeyboardTypist.h"
#include "machines/ScreenText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>

namespace tumo::firmware {

// The beeper as the I/O area drives it: a count of the accesses that move it
// (address bit 7 changing).
class BeeperCount final : public SoundSource {
public:
    BeeperCount()
        : SoundSource(nullptr, HomeLab::clock)
    {
    }
    uint32_t render(std::span<int32_t>) override { return 0; }
    int32_t currentLevel(int) const override { return 0; }
    void write(int, int) override { ++moves; }

    int moves = 0;
};

struct MemorySetup {
    int index;
    uint16_t ramEnd; // last RAM address the firmware should find
};

// The addresses of the system ROM's labels, read once from the symbol file.
inline const std::map<std::string, uint16_t>& homeLabSymbols()
{
    static const std::map<std::string, uint16_t> symbols = [] {
        std::map<std::string, uint16_t> table;
        std::ifstream in(TUMO_HOMELAB_SYMBOLS);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string name, equ, value;
            if (fields >> name >> equ >> value && equ == "EQU" && value.size() > 1 && value.back() == 'H')
                table[name]
                    = static_cast<uint16_t>(std::stoul(value.substr(0, value.size() - 1), nullptr, 16));
        }
        return table;
    }();
    return symbols;
}

// The address of a label of the system ROM; the test fails without it.
inline uint16_t symbol(const std::string& name)
{
    const auto& symbols = homeLabSymbols();
    auto it = symbols.find(name);
    EXPECT_NE(it, symbols.end()) << "no symbol " << name;
    return it == symbols.end() ? 0 : it->second;
}

class HomeLabBench {
public:
    explicit HomeLabBench(int setup, bool thirtyTwoColumns = false)
    {
        machine.setMemorySetup(setup);
        machine.setScreenMode(thirtyTwoColumns ? 1 : 0);
        if (!machine.attachTape("/dev/null"))
            ADD_FAILURE() << "no empty tape";
        machine.ioArea().beeper = &beeper;
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            typist.frame();
            machine.runFrame(false);
        }
    }
    // Types text through the typist and waits until it is done.
    void type(const std::u32string& text)
    {
        ASSERT_TRUE(typist.type(text));
        typeQueued();
    }
    void press(int index, bool shifted = false)
    {
        typist.pressKey(index, shifted);
        typeQueued();
    }
    void typeQueued()
    {
        for (int guard = 0; guard < 10000 && !typist.idle(); ++guard)
            frames(1);
        frames(2);
    }
    // From now on the typist presses each key only once the firmware reads it.
    void typeAsRead() { typist.waitForReads(keyboard.reads()); }

    // The displayed text of a row, without trailing blanks.
    std::string row(int r)
    {
        std::span<const uint8_t> cells(video.storage(0), 0x800);
        return homeLabRowText(cells, r, video.columnOffset != 0, U'·');
    }
    bool bankOne() const { return banks.current != 0; }

    // Runs the routine at address as a subroutine with bank 1 selected and
    // the stack in RAM, until it returns.
    void call(uint16_t address)
    {
        constexpr uint16_t sentinel = 0x3FF0; // erased ROM, never reached otherwise
        cpu.setSp(0xA000);
        cpu.writeWord(0x9FFE, sentinel);
        cpu.setSp(0x9FFE);
        cpu.setPc(address);
        for (int guard = 0; guard < 1000000 && cpu.pc() != sentinel; ++guard)
            cpu.step();
        ASSERT_EQ(cpu.pc(), sentinel) << "routine at " << std::hex << address << " did not return";
    }

    KeyboardMerged keyboard;
    HomeLab machine { &keyboard };
    Z80& cpu = machine.processor();
    MemoryRom& rom = machine.systemMemory();
    MemoryRam& ram = machine.mainRam();
    HomeLabVideoRam& video = machine.video();
    MemoryBanks& banks = machine.memoryBanks();
    BeeperCount beeper;
    KeyboardTypist typist { keyboard };
};

} // namespace tumo::firmware
