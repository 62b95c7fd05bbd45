// Faults injected into the hardware: stuck register bits, stuck or lost video
// memory, broken data-path elements, engine, sprite, display-list, CRC, DAC
// and clock faults. A fault changes what the hardware does, never what a
// program does.
//
// The grammar (fault_grammar.h) turns a fault's text into a typed fault, the
// table (fault_forms.h) lists the forms; the injector here installs a typed
// fault into the unit it breaks, each unit taking its own class.
#pragma once

#include "ox3200/faults/fault_forms.h"
#include "ox3200/faults/fault_grammar.h"
#include "ox3200/faults/fault_types.h"

#include <string>
#include <vector>

namespace ox3200 {

class Card;

class Faults {
public:
    explicit Faults(Card& card);
    // Parses and installs one fault (any form of fault_forms()); returns an
    // error text naming what is wrong, empty on success.
    std::string add(std::string const& fault);
    std::vector<std::string> const& active() const { return m_active; }

private:
    // A fault parse_fault took for this card, from `text` (what active() lists).
    ErrorOr<void> install(Fault const& fault, std::string const& text);

    Card& m_card;
    std::vector<std::string> m_active;
    std::vector<std::string> m_sites; // what each active fault breaks (same order)
};

} // namespace ox3200
