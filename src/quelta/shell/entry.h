// The program's entry, called by the host with the program's own arguments.
#pragma once

int quelta_main(int argc, char** argv);
