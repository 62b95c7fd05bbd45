// INT 10h AH=12h (alternate select: switches, scan lines, palette loading,
// grey summing, cursor emulation, screen off; the chip's functions F1h, F2h)
// and AH=1Ah (display combination).
#include "ox3200/bios/video_bios_internal.h"

#include "ox3200/card.h"

namespace ox3200 {

using namespace bios_detail;

// ---------------------------------------------------------------------------
// Alternate select (AH=12h) and display combination (AH=1Ah)

void VideoBios::alternate_select(dos::REGS& regs)
{
    // AL = 12h tells the caller the function was carried out. Requests with an out-of-range AL
    // leave the register as it came in, so the difference can be tested.
    constexpr uint8_t supported = 0x12;
    switch (regs.h.bl) {
    case 0x10: {
        // The stored byte holds two nibbles: F9h would come back as CH = 0Fh and CL = 09h.
        uint8_t switches = bda8(INFO_3);
        regs.h.bh = crtc_port() == 0x3B4 ? 1 : 0;
        regs.h.bl = 0x03; // 256 KB or more
        regs.h.ch = uint8_t(switches >> 4);
        regs.h.cl = uint8_t(switches & 0x0F);
        break;
    }
    case 0x20: regs.h.al = supported; break;
    case 0x30: {
        // Both line bits are cleared first, because AL = 1 (350 lines) is stored as neither bit
        // set. No register is written here, so the picture stays as it is.
        uint8_t info = uint8_t(bda8(INFO_4) & ~(INFO_4_400_LINES | INFO_4_200_LINES));
        if (regs.h.al > 2)
            break;
        if (regs.h.al == 0)
            info |= INFO_4_200_LINES;
        else if (regs.h.al == 2)
            info |= INFO_4_400_LINES;
        set_bda8(INFO_4, info);
        regs.h.al = supported;
        break;
    }
    case 0x31:
        if (regs.h.al <= 1) {
            uint8_t info = bda8(INFO_4);
            // The bit means "do not load", so AL = 0 clears it. set_mode_def tests it before
            // calling load_default_palette.
            set_bda8(INFO_4,
                regs.h.al ? uint8_t(info | INFO_4_NO_PALETTE_LOAD) : uint8_t(info & ~INFO_4_NO_PALETTE_LOAD));
            regs.h.al = supported;
        }
        break;
    case 0x32:
        if (regs.h.al <= 1)
            regs.h.al = supported;
        break;
    case 0x33:
        if (regs.h.al <= 1) {
            uint8_t info = bda8(INFO_4);
            // Opposite sense to BL = 31h: AL = 0 sets the bit and turns summing on.
            set_bda8(
                INFO_4, regs.h.al ? uint8_t(info & ~INFO_4_GREY_SUMMING) : uint8_t(info | INFO_4_GREY_SUMMING));
            regs.h.al = supported;
        }
        break;
    case 0x34:
        if (regs.h.al <= 1) {
            uint8_t info = bda8(INFO);
            set_bda8(INFO,
                regs.h.al ? uint8_t(info | INFO_NO_CURSOR_EMULATION) : uint8_t(info & ~INFO_NO_CURSOR_EMULATION));
            regs.h.al = supported;
        }
        break;
    case 0x36:
        if (regs.h.al <= 1) {
            // AL = 1 blanks the screen, AL = 0 shows it again.
            screen_off(regs.h.al == 1);
            regs.h.al = supported;
        }
        break;
    case 0xF1: refresh_service(regs); break;
    case 0xF2: memory_size(regs); break;
    default: break;
    }
    charge(service_time);
}

void VideoBios::display_combination(dos::REGS& regs)
{
    // Any other AL changes no register, so the missing 1Ah in AL reports the failure.
    if (regs.h.al == 0x00) {
        regs.h.bl = m_dcc_active;
        regs.h.bh = m_dcc_alternate;
        regs.h.al = 0x1A;
    } else if (regs.h.al == 0x01) {
        m_dcc_active = regs.h.bl;
        m_dcc_alternate = regs.h.bh;
        regs.h.al = 0x1A;
    }
    charge(service_time);
}

} // namespace ox3200
