// The block-pattern screen of the 256-colour modes: a one-pixel frame, rows of
// coloured blocks and a centred header naming the mode. The sprite test moves
// its sprite over it.
#pragma once

#include "chip/driver.h"

void pat256(modeDef const* curDisp);
void plot_edge(modeDef const* curDisp);
void plot_block_pattern(modeDef const* curDisp);
void scrn_id(modeDef const* curDisp);
