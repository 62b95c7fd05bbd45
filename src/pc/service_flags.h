// The FLAGS bits the BIOS and DOS services answer in: carry for an error (and
// the C library's cflag with it), zero for "nothing waiting".
#pragma once

#include "pc/platform.h"

#include <cstdint>

namespace pc {

constexpr uint16_t flag_carry = 0x0001, flag_zero = 0x0040;

inline void set_carry(dos::REGS& r, bool on)
{
    r.x.cflag = on ? 1 : 0;
    r.x.flags = uint16_t(on ? (r.x.flags | flag_carry) : (r.x.flags & ~flag_carry));
}

inline void set_zero(dos::REGS& r, bool on)
{
    r.x.flags = uint16_t(on ? (r.x.flags | flag_zero) : (r.x.flags & ~flag_zero));
}

} // namespace pc
