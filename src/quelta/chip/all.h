// Umbrella header: everything a test routine needs from the chip layer and
// the shell. Prefer the individual headers.
#pragma once

#include "chip/bios.h"
#include "chip/crc.h"
#include "chip/driver.h"
#include "chip/output.h"
#include "chip/regs.h"
#include "chip/screen.h"
#include "chip/vga_setup.h"
#include "shell/catalogue.h"
#include "shell/config.h"
#include "shell/failure.h"
#include "shell/globals.h"
#include "shell/keys.h"
#include "shell/runner.h"
#include "shell/util.h"
