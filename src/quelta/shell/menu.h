// The main menu.
#pragma once

extern char const* mlist[4];
void menu_v();
