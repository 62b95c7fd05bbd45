// The front ends the host can attach. The host creates them from its options;
// their implementations live beside this header (terminal.cpp, snapshot.cpp,
// text_dump.cpp, trace.cpp, window.cpp), one front end per file.
//
// An interactive front end types the operator's keys with
// machine.keyboard().type(pc::KeyStroke { ascii, scan }) from key_wait() (the
// program waits for a key: a key typed there is the one it gets, and the key
// script is not asked) or from key_poll().
#pragma once

#include "host/frontend.h"

#include <memory>
#include <string>

namespace host {

// A front end could not create or write its output (a snapshot directory, a
// text dump file). Thrown by the factories or by a front end's callbacks; the
// host ends the run with exit code 67 and `message`.
struct OutputError {
    std::string message;
};

// Draws the card's screen on the controlling terminal.
std::unique_ptr<Frontend> make_terminal_frontend();
// Writes a picture of the screen into `dir` whenever a catalogue row starts
// and whenever the program waits for a key.
std::unique_ptr<Frontend> make_snapshot_frontend(std::string dir);
// Appends the text screen to `file` whenever the program waits for a key.
std::unique_ptr<Frontend> make_text_dump_frontend(std::string file);
// Logs the accesses of the trace `classes` (ox3200::TraceClass) to `file`.
std::unique_ptr<Frontend> make_trace_frontend(unsigned classes, std::string file);
struct WindowSettings {
    int scale = 0;                  // each pixel scale x scale; 0: the largest that fits the desktop
    bool aspect_4_3 = false;        // stretch to a 4:3 picture as a monitor shows it
    std::string snapshot_dir = "."; // where F12 saves its pictures
};
// An SDL window showing the screen (only when built with SDL2: QUELTA_HAVE_WINDOW).
std::unique_ptr<Frontend> make_window_frontend(WindowSettings const& settings);
// Why SDL cannot open a window here; empty when it can.
std::string window_problem();

} // namespace host
