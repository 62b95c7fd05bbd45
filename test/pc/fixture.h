// A machine with a fixed clock, active for the dos:: calls of the test.
#pragma once

#include "pc/machine.h"
#include "pc/platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pc::test {

inline MachineConfig fixed_clock(std::string start = "1996-07-09T13:58:10")
{
    MachineConfig c;
    c.start_time = std::move(start);
    return c;
}

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { boot(fixed_clock()); }
    void TearDown() override { set_active_machine(nullptr); }
    // Can be called again within a test for a fresh machine. The active pointer is cleared first
    // because the assignment destroys the old machine.
    void boot(MachineConfig config)
    {
        set_active_machine(nullptr);
        machine = std::make_unique<Machine>(std::move(config));
        set_active_machine(machine.get());
    }
    // The BIOS tick counter, low byte first. The top byte is widened to unsigned before the shift,
    // which could otherwise reach an int's sign bit.
    uint32_t ticks()
    {
        return machine->peek8(0x46C) | machine->peek8(0x46D) << 8 | machine->peek8(0x46E) << 16
            | uint32_t(machine->peek8(0x46F)) << 24;
    }
    std::unique_ptr<Machine> machine;
};

} // namespace pc::test
