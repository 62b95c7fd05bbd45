#include "ox3200/vga/attribute_controller.h"

#include "ox3200/card.h"
#include "ox3200/chip/extensions.h"

namespace ox3200 {

namespace {

constexpr uint16_t k_atc_index = 0x20;
// Index bits 0-4 select the register; bit 5 is the palette address source.
constexpr uint8_t k_select_mask = 0x1F;

// Reset values are those of the 80x25 colour text mode.
constexpr RegDef k_atc_defs[] = {
    { "ATC_0", 0x00, 8, 0x3F, 0x00 },
    { "ATC_1", 0x01, 8, 0x3F, 0x01 },
    { "ATC_2", 0x02, 8, 0x3F, 0x02 },
    { "ATC_3", 0x03, 8, 0x3F, 0x03 },
    { "ATC_4", 0x04, 8, 0x3F, 0x04 },
    { "ATC_5", 0x05, 8, 0x3F, 0x05 },
    { "ATC_6", 0x06, 8, 0x3F, 0x14 },
    { "ATC_7", 0x07, 8, 0x3F, 0x07 },
    { "ATC_8", 0x08, 8, 0x3F, 0x38 },
    { "ATC_9", 0x09, 8, 0x3F, 0x39 },
    { "ATC_A", 0x0A, 8, 0x3F, 0x3A },
    { "ATC_B", 0x0B, 8, 0x3F, 0x3B },
    { "ATC_C", 0x0C, 8, 0x3F, 0x3C },
    { "ATC_D", 0x0D, 8, 0x3F, 0x3D },
    { "ATC_E", 0x0E, 8, 0x3F, 0x3E },
    { "ATC_F", 0x0F, 8, 0x3F, 0x3F },
    { "ATC_10", 0x10, 8, 0xEF, 0x0C },
    { "ATC_11", 0x11, 8, 0xFF, 0x00 },
    { "ATC_12", 0x12, 8, 0x3F, 0x0F },
    { "ATC_13", 0x13, 8, 0x0F, 0x08 },
    { "ATC_14", 0x14, 8, 0x0F, 0x00 },
    { "ATC_16", 0x16, 8, 0xF3, 0x00,
        Key::Writes }, // bits 4-5 bytes per pixel - 1; programs read it without the key
    { "ATC_17", 0x17, 8, 0x80, 0x00, Key::ReadsAndWrites },
    { "ATC_INDEX", k_atc_index, 8, 0x3F, 0x20 },
};

} // namespace

AttributeController::AttributeController(Card& card)
    : IndexedRegisters(k_atc_defs, k_atc_index, card.extensions().key_open(), k_select_mask)
    , m_card(card)
{
}

void AttributeController::reset()
{
    IndexedRegisters::reset();
    m_data_state = false;
}

void AttributeController::write(uint8_t value)
{
    if (!m_data_state) {
        write_index(value);
        m_data_state = true;
        return;
    }
    m_data_state = false;
    IndexedWrite w = write_selected(value);
    // Attribute 10h bit 6 makes a pixel two dots wide.
    if (w.index == 0x10 && w.changed(0x40))
        m_card.geometry_changed();
}

} // namespace ox3200
