// A booted machine with an OX3200 card (BIOS power-on done) on which single
// routines of the program run in-process: board settings and faults, and what
// the program printed, counted and read back from the screen.
#pragma once

#include "board_fixture.h"
#include "chip/driver.h"
#include "ox3200/card.h"
#include "ox3200/faults/faults.h"
#include "ox3200/vga/video_memory.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/platform.h"
#include "shell/globals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quelta::test {

// Text-mode page segments of colour and mono addressing.
inline constexpr uint16_t COLOUR = 0xB800;
inline constexpr uint16_t MONO = 0xB000;

class BoardTest : public BoardFixture {
protected:
    void SetUp() override { boot(ox3200::CardConfig {}); }

    void boot(ox3200::CardConfig config, uint8_t initial_video = 2)
    {
        pc::MachineConfig mc;
        mc.initial_video = initial_video;
        mc.timing = timing;
        boot_board(std::move(config), mc, ConsoleText::lines);
        // The shell's start-up state as the colour catalogue sees it.
        Mem_size = int16_t(card->config().memory_kb / 64);
        color = 1;
        Running_mono = 0;
        cga_present = 0;
        mda_present = 0;
        Automatic = 0;
        vega = 1;
    }

    void fault(std::string const& text) { ASSERT_EQ(card->faults().add(text), "") << text; }

    // Occurrences of `text` in what the program printed.
    size_t printed(std::string const& text) const
    {
        size_t n = 0;
        for (size_t at = console.find(text); at != std::string::npos; at = console.find(text, at + 1))
            ++n;
        return n;
    }

    // Failure reports printed: lines that begin with "Error " or "ERROR ".
    size_t reports() const
    {
        size_t n = 0;
        for (size_t at = 0; at < console.size();) {
            if (console.compare(at, 6, "Error ") == 0 || console.compare(at, 6, "ERROR ") == 0)
                ++n;
            size_t nl = console.find('\n', at);
            at = nl == std::string::npos ? console.size() : nl + 1;
        }
        return n;
    }

    // Text-mode cell (character, attribute) at row, column of a screen `cols` wide.
    uint16_t cell(uint16_t segment, int row, int col, int cols = 80)
    {
        return machine->peek8(pc::linear(segment, uint16_t((row * cols + col) * 2)))
            | machine->peek8(pc::linear(segment, uint16_t((row * cols + col) * 2 + 1))) << 8;
    }
    std::string text_at(uint16_t segment, int row, int col, size_t n, int cols = 80)
    {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s.push_back(char(cell(segment, row, col + int(i), cols) & 0xFF));
        return s;
    }

    uint8_t crtc(uint8_t index)
    {
        machine->out8(0x3D4, index);
        return machine->in8(0x3D5);
    }
    // An attribute-controller register as the display uses it.
    uint8_t atc(uint8_t index)
    {
        machine->in8(0x3DA);
        machine->out8(0x3C0, index);
        uint8_t v = machine->in8(0x3C1);
        machine->in8(0x3DA);
        machine->out8(0x3C0, 0x20);
        return v;
    }

    pc::BusTiming timing; // bus costs of the next boot
};

} // namespace quelta::test
