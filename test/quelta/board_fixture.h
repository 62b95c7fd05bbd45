// A machine with an OX3200 card, powered on in-process at a fixed local time,
// on which routines of the program run: the console text it printed, the keys
// it will read, and a scratch directory for the files it writes.
#pragma once

#include "ox3200/card.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/platform.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quelta::test {

inline constexpr char const* BOOT_TIME = "1996-07-09T13:58:10";

// What the console keeps of the program's standard output.
enum class ConsoleText {
    as_written, // every byte, CR LF line ends included
    lines,      // a text stream: lines end in "\n" alone
};

class BoardFixture : public ::testing::Test {
protected:
    void TearDown() override { pc::set_active_machine(nullptr); }

    // Powers on a new machine (start time BOOT_TIME unless `mc` names one)
    // with a new card, and makes it the one the program's platform calls reach.
    void boot_board(
        ox3200::CardConfig config, pc::MachineConfig mc = {}, ConsoleText text = ConsoleText::as_written)
    {
        pc::set_active_machine(nullptr);
        machine.reset();
        card = std::make_unique<ox3200::Card>(std::move(config));
        if (mc.start_time.empty())
            mc.start_time = BOOT_TIME;
        machine = std::make_unique<pc::Machine>(mc);
        card->attach(*machine);
        pc::set_active_machine(machine.get());
        console.clear();
        machine->on_console = [this, text](char c) {
            if (text == ConsoleText::as_written || c != '\r')
                console.push_back(c);
        };
    }

    // "Esc", "Space", "Enter", "F1".."F10", or the key of a name's first character.
    static pc::KeyStroke stroke(std::string const& name)
    {
        if (name == "Esc")
            return { 0x1B, pc::scan_escape };
        if (name == "Space")
            return { ' ', pc::scan_space };
        if (name == "Enter")
            return { '\r', pc::scan_enter };
        if (name.size() >= 2 && name[0] == 'F' && std::isdigit(uint8_t(name[1])))
            return { 0, uint8_t(pc::scan_f1 + std::stoi(name.substr(1)) - 1) };
        return pc::key_for_char(name[0]);
    }

    // Keys typed when the program blocks for one, in order.
    void keys(std::vector<std::string> const& names)
    {
        pc::KeySource script;
        for (auto const& n : names)
            script.add({ stroke(n), 0 });
        machine->keyboard().set_script(std::move(script));
    }

    // A key typed `after` nanoseconds of virtual time (seen by kbhit too).
    void timed_keys(std::vector<std::pair<std::string, pc::Nanos>> const& list)
    {
        pc::KeySource script;
        for (auto const& [n, wait] : list)
            script.add({ stroke(n), wait });
        machine->keyboard().set_script(std::move(script));
    }

    size_t keys_left() const { return machine->keyboard().script_left(); }

    std::unique_ptr<ox3200::Card> card;
    std::unique_ptr<pc::Machine> machine; // destroyed before the card it points to
    std::string console;
};

// The working directory, for as long as it lives, is a new empty directory,
// removed afterwards: the program's DOS files land there.
class ScratchDir {
public:
    explicit ScratchDir(std::string const& prefix)
        : m_dir(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid())))
        , m_old(std::filesystem::current_path())
    {
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }
    ~ScratchDir()
    {
        std::filesystem::current_path(m_old);
        std::filesystem::remove_all(m_dir);
    }
    ScratchDir(ScratchDir const&) = delete;
    ScratchDir& operator=(ScratchDir const&) = delete;

    std::filesystem::path const& path() const { return m_dir; }

private:
    std::filesystem::path m_dir, m_old;
};

} // namespace quelta::test
