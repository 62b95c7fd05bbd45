// Feeds the host's parsers arbitrary text: key scripts (--keys), durations,
// board settings (--board) and faults (--fault). Each either accepts the text
// or says what is wrong; none may crash.
#include "fuzz_input.h"

#include "host/key_script.h"
#include "host/options.h"
#include "ox3200/card.h"
#include "ox3200/faults/faults.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    fuzz::Input in(data, size);
    uint8_t which = in.u8();
    ++fuzz::operations;
    std::string text(reinterpret_cast<char const*>(data) + (size ? 1 : 0), size ? size - 1 : 0);
    switch (which % 4) {
    case 0: {
        pc::KeySource keys;
        (void)host::parse_key_script(text, keys);
        break;
    }
    case 1: (void)host::parse_duration(text); break;
    case 2:
        try {
            host::HostOptions options;
            host::apply_board_settings(text, options);
        } catch (host::OptionError const&) {
        }
        break;
    default: {
        ox3200::CardConfig config;
        config.memory_kb = 512;
        ox3200::Card card(config);
        (void)card.faults().add(text);
        break;
    }
    }
    return 0;
}
