// The HomeLab 4 system ROM on a bare processor with just enough of the
// machine's memory map for the firmware: the seven memory setups, the
// keyboard through a typist, the blanking flag, the 32-column view of video
// RAM and the bank port. Tests run the firmware frame by frame, type on it,
// read its screen and call its routines by the names of the assembler's
// symbol file.
#pragma once

#include "core/Z80.h"
#include "firmware/Firmware.h"
#include "machines/Keyboard.h"
#include "machines/ScreenText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tumo::firmware {

constexpr int frameCycles = 60000;

// The I/O area: keyboard rows from an Input, the blanking flag from the cycle
// count, and a count of the accesses that move the beeper (address bit 7).
class BenchIo final : public MemoryUnmapped {
public:
    explicit BenchIo(Input& keys)
        : keyboard(keys)
    {
    }

    int read(int address) override
    {
        track(address);
        if (address == 0xE802) {
            int display = cycleCount % frameCycles < 48000 ? 1 : 0;
            return 0xF0 | display | (keyboard.isPressed(9) ? 0 : 2) | (keyboard.isPressed(10) ? 0 : 4)
                | (keyboard.isPressed(11) ? 0 : 8);
        }
        if ((address & 0xFF7F) == 0xE003 || (address & 0xFF7F) == 0xE803)
            return 0xFE;
        int row = address & 0x1F;
        if (row >= 20)
            return 0xFF;
        if (row == 0)
            ++scans; // a scan of the keyboard starts at row 0

        int down = 0;
        for (int bit = 0; bit < 4; ++bit)
            down |= keyboard.isPressed(row * 4 + bit) << bit;
        return ~down & 0xFF;
    }
    void write(int address, int) override { track(address); }

    int beeperMoves = 0;
    uint64_t scans = 0; // keyboard scans: reads of row 0

private:
    void track(int address)
    {
        if ((address ^ lastAddress) & 0x80)
            ++beeperMoves;
        lastAddress = address;
    }
    Input& keyboard;
    int lastAddress = 0;
};

// Video RAM with the 32-column view: processor addresses 2n and 2n + 1 reach cell 2n + 1.
class BenchVideo final : public MemoryRam {
public:
    BenchVideo()
        : MemoryRam(2048)
    {
    }
    int read(int address) override { return cells[(address & 0x7FF) | columnOffset]; }
    void write(int address, int value) override
    {
        cells[(address & 0x7FF) | columnOffset] = static_cast<uint8_t>(value);
    }
    int columnOffset = 0;
};

// Outputs select bank 1 on ports 80h-0FFh and bank 0 below.
class BenchBankPort final : public MemoryUnmapped {
public:
    explicit BenchBankPort(MemoryBanks& memoryBanks)
        : banks(memoryBanks)
    {
    }
    void write(int port, int) override { banks.current = (port & 0x80) ? banks.bankSize() : 0; }

private:
    MemoryBanks& banks;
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
                table[name] = static_cast<uint16_t>(std::stoul(value.substr(0, value.size() - 1), nullptr, 16));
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
        for (size_t i = 0; i < homeLabSystemRom.size(); ++i)
            rom.poke(static_cast<int>(i), homeLabSystemRom[i]);
        for (size_t i = 0; i < 0x1000; ++i) {
            mirror.poke(static_cast<int>(i), homeLabSystemRom[0x3000 + i]);
            extension.poke(static_cast<int>(i), homeLabExtensionRom[i]);
        }
        video.columnOffset = thirtyTwoColumns ? 1 : 0;
        map(setup);
        cpu.ports()->map(&port, 0, 255);
    }

    void map(int setup)
    {
        switch (setup) {
        case 0:
            cpu.map(&rom, 0x0000, 0x1FFF);
            banked(0x2000, 0x3FFF, &rom, &ram);
            cpu.map(&ram, 0x4000, 0xBFFF);
            banks.mapBank(0, 0xC000, 0xFFFF, &ram);
            banks.mapBank(1, 0xC000, 0xCFFF, &mirror);
            banks.mapBank(1, 0xD000, 0xDFFF, &extension);
            banks.mapBank(1, 0xE000, 0xEFFF, &io);
            banks.mapBank(1, 0xF000, 0xFFFF, &video);
            cpu.map(&banks, 0xC000, 0xFFFF);
            return;
        case 1:
            banked(0x0000, 0x3FFF, &rom, &ram);
            cpu.map(&ram, 0x4000, 0xBFFF);
            banks.mapBank(0, 0xC000, 0xCFFF, &mirror);
            banks.mapBank(0, 0xD000, 0xDFFF, &extension);
            banks.mapBank(1, 0xC000, 0xDFFF, &ram);
            cpu.map(&banks, 0xC000, 0xDFFF);
            break;
        default: {
            static constexpr std::array<uint16_t, 5> ramEnds { 0xBFFF, 0x7FFF, 0x5FFF, 0x57FF, 0x4FFF };
            cpu.map(&rom, 0x0000, 0x3FFF);
            cpu.map(&ram, 0x4000, ramEnds[static_cast<size_t>(std::min(setup, 6) - 2)]);
            if (setup == 3)
                cpu.map(&extension, 0xD000, 0xDFFF);
            break;
        }
        }
        cpu.map(&io, 0xE000, 0xEFFF);
        cpu.map(&video, 0xF000, 0xFFFF);
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            typist.frame();
            cpu.run(frameCycles);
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

    Z80 cpu;
    MemoryRom rom { 16384 };
    MemoryRom mirror { 4096 };
    MemoryRom extension { 4096 };
    MemoryRam ram { 65536 };
    BenchVideo video;
    Input keyboard { keyboardSize };
    BenchIo io { keyboard };
    MemoryBanks banks { 2, 0x10000 };
    BenchBankPort port { banks };
    KeyboardTypist typist { keyboard };

private:
    void banked(uint32_t first, uint32_t last, Memory* bank0, Memory* bank1)
    {
        banks.mapBank(0, first, last, bank0);
        banks.mapBank(1, first, last, bank1);
        cpu.map(&banks, first, last);
    }
};

} // namespace tumo::firmware
