/*
 * Supplies the CRT controller's register table and write protection to the generic indexed
 * register file, and adds what a data write sets off. write_data() tells the card when a timing
 * register has changed and notes when bit 4 of 11h goes from 0 to 1. The start address and offset
 * are put together from the stored registers at each call.
 */
#include "ox3200/vga/crtc.h"

#include "ox3200/card.h"
#include "ox3200/vga/crtc_fields.h"
#include "ox3200/chip/extensions.h"

#include <algorithm>

namespace ox3200 {

namespace {

// The index register gets a slot just past 3Fh, the highest index its own write mask lets a
// program select, so it cannot collide with a data register.
constexpr uint16_t k_crtc_index = 0x40;

// Reset values are those of the 80x25 colour text mode; CRTC_21 gets the board's
// configuration window base.
constexpr std::array<RegDef, 32> k_crtc_defs = { {
    { "CRTC_0", 0x00, 8, 0xFF, 0x5F },
    { "CRTC_1", 0x01, 8, 0xFF, 0x4F },
    { "CRTC_2", 0x02, 8, 0xFF, 0x50 },
    { "CRTC_3", 0x03, 8, 0xFF, 0x82 },
    { "CRTC_4", 0x04, 8, 0xFF, 0x55 },
    { "CRTC_5", 0x05, 8, 0xFF, 0x81 },
    { "CRTC_6", 0x06, 8, 0xFF, 0xBF },
    { "CRTC_7", 0x07, 8, 0xFF, 0x1F },
    { "CRTC_8", 0x08, 8, 0xFF, 0x00 },
    { "CRTC_9", 0x09, 8, 0xFF, 0x4F },
    { "CRTC_A", 0x0A, 8, 0xFF, 0x0D },
    { "CRTC_B", 0x0B, 8, 0xFF, 0x0E },
    { "CRTC_C", 0x0C, 8, 0xFF, 0x00 },
    { "CRTC_D", 0x0D, 8, 0xFF, 0x00 },
    { "CRTC_E", 0x0E, 8, 0xFF, 0x00 },
    { "CRTC_F", 0x0F, 8, 0xFF, 0x00 },
    { "CRTC_10", 0x10, 8, 0xFF, 0x9C },
    { "CRTC_11", 0x11, 8, 0xFF, 0x8E },
    { "CRTC_12", 0x12, 8, 0xFF, 0x8F },
    { "CRTC_13", 0x13, 8, 0xFF, 0x28 },
    { "CRTC_14", 0x14, 8, 0x7F, 0x1F },
    { "CRTC_15", 0x15, 8, 0xFF, 0x96 },
    { "CRTC_16", 0x16, 8, 0xFF, 0xB9 },
    { "CRTC_17", 0x17, 8, 0xEF, 0xA3 },
    { "CRTC_18", 0x18, 8, 0xFF, 0xFF },
    { "CRTC_21", 0x21, 8, 0x00, 0x00 }, // read-only: configuration window base
    { "CRTC_25", 0x25, 8, 0x10, 0x00 }, // bit 4 line compare bit 10; neither keyed nor protected
    { "CRTC_33", 0x33, 8, 0x0F, 0x00 },
    { "CRTC_34", 0x34, 8, 0x23, 0x00, Key::ReadsAndWrites },
    { "CRTC_35", 0x35, 8, 0x9F, 0x00 }, // protected by 11h bit 7
    { "CRTC_3F", 0x3F, 8, 0xD7, 0x00, Key::ReadsAndWrites },
    { "CRTC_INDEX", k_crtc_index, 8, 0x3F, 0x00 },
} };

// Index 11h bit 7 protects 00h-07h and 35h, all but the line compare bit 8
// in 07h.
constexpr ProtectedRegister k_protected[] = { { 0x00, 0x00 }, { 0x01, 0x00 }, { 0x02, 0x00 }, { 0x03, 0x00 },
    { 0x04, 0x00 }, { 0x05, 0x00 }, { 0x06, 0x00 }, { 0x07, 0x10 }, { 0x35, 0x00 } };
constexpr WriteProtection k_protection { 0x11, 0x80, k_protected };

// Registers the frame geometry or the dot clock come from.
constexpr bool timing_register(unsigned index)
{
    // Cursor and start address registers (0Ah-0Fh) are left out, so moving the cursor or scrolling
    // does not report a geometry change.
    return index <= 0x07 || index == 0x09 || (index >= 0x10 && index <= 0x12) || index == 0x15 || index == 0x16
        || index == 0x17 || index == 0x34 || index == 0x35 || index == 0x3F;
}

// Works on a copy, since the base differs by board while the shared table is constant.
std::array<RegDef, 32> defs_with_base(uint8_t config_base)
{
    auto defs = k_crtc_defs;
    for (auto& d : defs)
        if (d.index == 0x21)
            d.reset = config_base;
    return defs;
}

} // namespace

// The table in CrtcDefs has to exist before IndexedRegisters is constructed from it.
Crtc::Crtc(Card& card, uint8_t config_base)
    : CrtcDefs { defs_with_base(config_base) }
    , IndexedRegisters(defs, k_crtc_index, card.extensions().key_open(), 0xFF, &k_protection)
    , m_card(card)
{
}

void Crtc::reset()
{
    IndexedRegisters::reset();
    m_armed_since = 0;
}

void Crtc::write_data(uint8_t value)
{
    IndexedWrite w = write_selected(value);
    if (!w)
        return;
    // Only the rising edge counts: 8Eh followed by 9Eh records the time, and writing 9Eh again
    // keeps the earlier one.
    if (w.index == 0x11 && (w.now & 0x10) && !(w.old & 0x10))
        m_armed_since = m_card.now();
    // Rewriting a timing register with the value it already holds does not disturb the geometry.
    if (w.changed() && timing_register(w.index))
        m_card.geometry_changed();
}

uint32_t Crtc::start_address() const
{
    // Registers are read by number through the callback, so the index the program has selected
    // plays no part.
    return assemble(crtc_fields::start_address, [this](unsigned i) { return value(i); });
}

uint32_t Crtc::offset() const
{
    return assemble(crtc_fields::offset, [this](unsigned i) { return value(i); });
}

} // namespace ox3200
