// The fault grammar: fault text (as --fault and the campaign's fault files
// give it) into typed faults, and typed faults back into their text. Its
// forms are the rows of fault_forms(); its errors are values, each one line
// that quotes the text and says what is wrong.
#pragma once

#include "ox3200/faults/fault_types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ox3200 {

class Card;

// What a fault is checked against: the names and widths of a card's
// registers and the size of its video memory.
struct FaultBoard {
    std::function<unsigned(std::string_view)> register_width; // 0: no register of that name
    uint32_t memory_bytes = 0;
};
FaultBoard fault_board(Card const& card);

// One fault from its text, checked against `board` (registers that exist,
// bits they have, addresses and banks within the memory).
ErrorOr<Fault> parse_fault(std::string_view text, FaultBoard const& board);
// The same for the text's form alone: any register name, any address.
ErrorOr<Fault> parse_fault_form(std::string_view text);

// The fault's text as the grammar writes it (parse_fault reads it back), and
// the same without a stuck level: the site it breaks, which one fault at most
// may hold ("reg:CRTC_13.bit2=" for both levels of that bit).
std::string fault_text(Fault const& fault);
std::string fault_site(Fault const& fault);

} // namespace ox3200
