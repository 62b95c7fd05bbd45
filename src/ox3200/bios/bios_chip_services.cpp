// The chip's own BIOS functions: hi-colour and true-colour mode set
// (AX=10F0h), refresh selection (AH=12h BL=F1h), memory size (AH=12h BL=F2h).
#include "ox3200/bios/video_bios_internal.h"

#include "ox3200/card.h"

#include <algorithm>
#include <cstdlib>

namespace ox3200 {

using namespace bios_detail;

// ---------------------------------------------------------------------------
// The chip's own services

void VideoBios::chip_colour_mode(dos::REGS& regs)
{
    bool true_colour = regs.h.bl == 0xFF;
    uint8_t number = true_colour ? regs.h.bh : regs.h.bl;
    auto mode = m_card.config().mode_removed(number)
        ? std::nullopt
        : find_mode(number, scan_lines(), true_colour ? PixelFormat::TrueColour24 : PixelFormat::HiColour15);
    if (mode && set_mode_def(*mode, ClearMemory::Yes)) {
        regs.h.ah = 0x00;
        return;
    }
    regs.h.ah = 0x01;
    charge(service_time);
}

// The chip's refresh selection: BH the resolution (0 640x480, 1 800x600,
// 2 1024x768, 3 1280x1024); AL 00h or 02h selects CX, AL 03h returns it. CX is
// the rate in Hz; a rate the resolution does not offer selects the nearest one,
// and a small value (below 40, a rate code such as the 1 of the mode records)
// selects the resolution's standard rate. The selection takes effect at the next
// mode set of that resolution.
void VideoBios::refresh_service(dos::REGS& regs)
{
    unsigned index = regs.h.bh;
    auto table = refresh_timings(index);
    if (table.empty())
        return;
    switch (regs.h.al) {
    case 0x00:
    case 0x02: {
        unsigned want = regs.x.cx;
        size_t choice = default_refresh(index);
        if (want >= 40) {
            unsigned best = ~0u;
            for (size_t i = 0; i < table.size(); ++i) {
                unsigned d = unsigned(std::abs(int(table[i].refresh_hz) - int(want)));
                if (d < best) {
                    best = d;
                    choice = i;
                }
            }
        }
        m_refresh[index] = uint8_t(choice);
        regs.x.cx = table[choice].refresh_hz;
        regs.h.al = 0x12;
        break;
    }
    case 0x03:
        regs.x.cx = table[std::min<size_t>(m_refresh[index], table.size() - 1)].refresh_hz;
        regs.h.al = 0x12;
        break;
    default: break;
    }
}

// AH=12h BL=F2h: installed video memory in 64 KB units in BX, AX = 1212h.
// Left unanswered on boards without the service.
void VideoBios::memory_size(dos::REGS& regs)
{
    if (m_card.config().bios_memory_service) {
        regs.x.ax = 0x1212;
        regs.x.bx = uint16_t(m_card.config().memory_kb / 64);
    }
}

} // namespace ox3200
