/*
 * Turns the card's register state into a finished picture and keeps the last one for reuse.
 * Register values are copied into a ScanRegs snapshot, the base picture is rendered from that and
 * video memory, and the installed stages then change it line by line in slot order. render() and
 * render_into() do this on each call, while current_frame() first compares the new snapshot and
 * the change counters with those of the kept frame and may skip the work.
 */
#include "ox3200/display/scanout.h"

#include "ox3200/vga/attribute_controller.h"
#include "ox3200/card.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/vga/crtc.h"
#include "ox3200/vga/dac.h"
#include "ox3200/vga/display_timing.h"
#include "ox3200/vga/graphics_controller.h"
#include "ox3200/display/scanout_render.h"
#include "ox3200/vga/sequencer.h"
#include "ox3200/vga/video_memory.h"

#include <atomic>

namespace ox3200 {

namespace {

// The register values the picture depends on, read once per frame.
ScanRegs capture(Card& card)
{
    ScanRegs regs;
    for (unsigned i = 0; i < regs.seq.size(); ++i)
        regs.seq[i] = card.sequencer().value(i);
    for (unsigned i = 0; i < regs.crtc.size(); ++i)
        regs.crtc[i] = card.crtc().value(i);
    for (unsigned i = 0; i < regs.gc.size(); ++i)
        regs.gc[i] = card.gc().value(i);
    for (unsigned i = 0; i < regs.atc.size(); ++i)
        regs.atc[i] = card.atc().value(i);
    regs.palette_source = card.atc().palette_source();
    regs.pixel_mask = card.dac().pixel_mask();
    regs.dac = card.dac().entries();
    DisplayTiming const& timing = card.timing();
    regs.width = timing.active_width();
    regs.height = timing.active_height();
    regs.frame_count = timing.position(card.now()).frame;
    regs.sprite_on = card.config_space().sprite_enabled();
    return regs;
}

} // namespace

ScanOut::ScanOut(Card& card)
    : m_card(card)
{
}

ScanOut::~ScanOut() = default;

Frame ScanOut::render() const
{
    Frame frame;
    render_into(frame);
    return frame;
}

void ScanOut::render_into(Frame& frame) const { render_regs(capture(m_card), frame); }

Frame const& ScanOut::current_frame()
{
    // The frame count is cut to bits 3 and 4 before the comparison, so text frames 8 to 15 all
    // count as 8 and can share one picture; graphics modes use 0.
    ScanRegs regs = capture(m_card);
    // The blink phases of text are all the frame count shows.
    regs.frame_count = (regs.atc[0x10] & 0x01) ? 0 : regs.frame_count & 0x18;
    // m_frame_valid has to be tested before *m_frame_regs, which is null until the first render. A
    // pending display list rules out reuse even when the counters match.
    bool const reuse = m_card.attached() && m_card.machine().fast_paths() && m_frame_valid && *m_frame_regs == regs
        && m_frame_vram == m_card.vram().version() && m_frame_epoch == m_card.picture_epoch()
        && !m_card.config_space().display_list_pending();
    if (reuse)
        return *m_frame;

    if (!m_frame_regs)
        m_frame_regs = std::make_unique<ScanRegs>();
    // A use count above 1 means a shared_frame() caller still holds this picture, so its storage
    // must not be overwritten.
    if (!m_frame || m_frame.use_count() > 1)
        m_frame = free_frame();
    // A holder on another thread let go of it: what it read comes before
    // what this render writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    render_regs(regs, *m_frame);
    *m_frame_regs = regs;
    m_frame_vram = m_card.vram().version();
    m_frame_epoch = m_card.picture_epoch();
    m_frame_valid = true;
    ++m_frame_generation;
    return *m_frame;
}

std::shared_ptr<Frame const> ScanOut::shared_frame()
{
    current_frame();
    return m_frame;
}

std::shared_ptr<Frame> ScanOut::free_frame()
{
    if (m_frame)
        m_held.push_back(std::move(m_frame));
    std::shared_ptr<Frame> out;
    // A count of 1 means m_held is the sole owner. The frame just moved in is passed over while
    // its outside holder keeps it.
    for (auto it = m_held.begin(); it != m_held.end(); ++it)
        if (it->use_count() == 1) {
            out = std::move(*it);
            m_held.erase(it);
            break;
        }
    // A few are enough: a holder that keeps more simply keeps its own.
    while (m_held.size() > 8)
        m_held.erase(m_held.begin());
    return out ? out : std::make_shared<Frame>();
}

void ScanOut::render_regs(ScanRegs const& regs, Frame& frame) const
{
    // render_base() fills this, so it has to run before the stages that read it.
    ScanContext context;
    bool const fast = !m_card.attached() || m_card.machine().fast_paths();
    render_base(regs, m_card.vram(), frame, context, fast ? ScanPath::Fast : ScanPath::PixelByPixel);
    for (ScanStage* stage : m_stages) {
        if (!stage || !stage->begin_frame(context, frame.width, frame.height))
            continue;
        for (int y = 0; y < frame.height; ++y)
            stage->process_line(y, frame.line(y), frame.width);
    }
}

TextScreen ScanOut::text_screen() const
{
    ScanRegs regs = capture(m_card);
    return scan_text_screen(regs, m_card.vram());
}

} // namespace ox3200
