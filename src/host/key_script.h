// Key scripts: the keys a run types, as the host's --keys option spells them.
//
// Tokens, separated by blanks or commas: a letter or digit (typed as that
// character), Enter, Esc, Space, F1..F10, and wait=DURATION, which makes the
// next key a timed one: it is typed DURATION after the script reaches it (0s:
// at once). '#' starts a comment to the end of the line; a leading UTF-8
// byte-order mark is skipped.
#pragma once

#include "pc/clock.h"
#include "pc/keyboard.h"

#include <optional>
#include <string>
#include <string_view>

namespace host {

// "12s", "500ms", "250us", "2min", "1h", "1.5s"; nullopt when malformed.
std::optional<pc::Nanos> parse_duration(std::string_view text);

// Appends the script's keys to `out`; on a bad token returns a message naming it.
std::optional<std::string> parse_key_script(std::string_view text, pc::KeySource& out);

} // namespace host
