// PNG files of displayed frames: 8-bit RGB, the DAC's output values as they are.
#pragma once

#include "ox3200/display/scanout.h"

#include <string>

namespace host {

// Writes `frame` to `path`; on failure returns false and sets `error`.
bool write_png(std::string const& path, ox3200::Frame const& frame, std::string& error);
// Reads an image back as 8-bit RGB (snapshot tests and tools); false on failure.
bool read_png(std::string const& path, ox3200::Frame& frame);

} // namespace host
