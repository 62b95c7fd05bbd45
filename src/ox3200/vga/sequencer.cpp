#include "ox3200/vga/sequencer.h"

#include "ox3200/card.h"
#include "ox3200/vga/cpu_window.h"
#include "ox3200/chip/extensions.h"

namespace ox3200 {

namespace {

constexpr uint16_t k_ts_index = 0x10;

// Reset values are those of the 80x25 colour text mode.
constexpr RegDef k_ts_defs[] = {
    { "TS_0", 0x00, 8, 0x03, 0x03 },
    { "TS_1", 0x01, 8, 0x3F, 0x00 },
    { "TS_2", 0x02, 8, 0x0F, 0x03 },
    { "TS_3", 0x03, 8, 0x3F, 0x00 },
    { "TS_4", 0x04, 8, 0x0E, 0x02 },
    { "TS_6", 0x06, 8, 0x06, 0x00, Key::ReadsAndWrites },
    { "TS_INDEX", k_ts_index, 8, 0x07, 0x00 },
};

} // namespace

Sequencer::Sequencer(Card& card)
    : IndexedRegisters(k_ts_defs, k_ts_index, card.extensions().key_open())
    , m_card(card)
{
    decode();
}

void Sequencer::reset()
{
    IndexedRegisters::reset();
    decode();
}

void Sequencer::write_data(uint8_t value)
{
    IndexedWrite w = write_selected(value);
    if (!w)
        return;
    decode();
    // The clocking mode sets the character width and the dot clock divider.
    if (w.index == 1 && w.changed(0x09))
        m_card.geometry_changed();
}

void Sequencer::decode()
{
    m_card.window().changed();
    m_map_mask = value(2) & 0x0F;
    m_memory_mode = value(4);
}

} // namespace ox3200
