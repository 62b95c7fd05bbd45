// A booted machine with an OX3200 card (BIOS power-on done) on which single
// routines of the program run in-process: board settings and faults, the keys
// the failure prompts read, and the console text the program printed.
#pragma once

#include "chip/driver.h"
#include "ox3200/card.h"
#include "ox3200/faults.h"
#include "ox3200/video_memory.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/platform.h"
#include "shell/globals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quelta::test {

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override { boot(ox3200::CardConfig {}); }
    void TearDown() override { pc::set_active_machine(nullptr); }

    void boot(ox3200::CardConfig config, uint8_t initial_video = 2)
    {
        pc::set_active_machine(nullptr);
        machine.reset();
        card = std::make_unique<ox3200::Card>(std::move(config));
        pc::MachineConfig mc;
        mc.start_time = "1996-07-09T13:58:10";
        mc.initial_video = initial_video;
        machine = std::make_unique<pc::Machine>(mc);
        card->attach(*machine);
        pc::set_active_machine(machine.get());
        console.clear();
        // Standard output is a text stream: keep its lines as "\n".
        machine->on_console = [this](char c) {
            if (c != '\r')
                console.push_back(c);
        };
        // The shell's start-up state as the colour catalogue sees it.
        Mem_size = int16_t(card->config().memory_kb / 64);
        color = 1;
        Running_mono = 0;
        cga_present = 0;
        mda_present = 0;
        Automatic = 0;
        vega = 1;
    }

    void fault(std::string const& spec) { ASSERT_EQ(card->faults().add(spec), "") << spec; }

    // Keys the program will read, in order: "Esc", "Space" or a letter.
    void keys(std::vector<std::string> const& names)
    {
        pc::KeySource script;
        for (auto const& n : names) {
            pc::KeyStroke k;
            if (n == "Esc")
                k = { 0x1B, pc::scan_escape };
            else if (n == "Space")
                k = { ' ', pc::scan_space };
            else if (n == "Enter")
                k = { '\r', pc::scan_enter };
            else
                k = pc::key_for_char(n[0]);
            script.add({ k, 0 });
        }
        machine->keyboard().set_script(std::move(script));
    }

    size_t keys_left() const { return machine->keyboard().script_left(); }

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

    std::unique_ptr<ox3200::Card> card;
    std::unique_ptr<pc::Machine> machine; // destroyed before the card it points to
    std::string console;
};

} // namespace quelta::test
