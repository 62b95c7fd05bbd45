// What a front end (snapshots, text dumps, the terminal, the window) gets told
// by the host while a program runs. The host owns the machine and the card;
// front ends only look at them.
#pragma once

#include "pc/platform.h"

#include <string>
#include <string_view>

namespace ox3200 {
class Card;
}
namespace pc {
class Machine;
}

namespace host {

class Frontend {
public:
    virtual ~Frontend() = default;
    // Once, after the machine and card are built and powered on.
    virtual void start(pc::Machine&, ox3200::Card&) { }
    // The program is about to block waiting for a key (getch with none queued).
    virtual void key_wait() { }
    // The program polled for a key (kbhit); called at most every few ms of virtual time.
    virtual void key_poll() { }
    // The program's runner reached a row or pass boundary (see dos::RunEvent;
    // the name pointer lives only for the call).
    virtual void run_event(dos::RunEvent const& /*event*/) { }
    // The program wrote `bytes` at `offset` of the DOS file `name`.
    virtual void file_write(std::string const& /*name*/, long /*offset*/, std::string_view /*bytes*/) { }
    // The host ended the run before the program did: a signal, a key script
    // that ran dry, the time budget, an output or the machine that failed, a
    // window closed. `why` is the host's line; told before exit_status().
    virtual void interrupted(std::string const& /*why*/) { }
    // The run's exit status, told just before finish().
    virtual void exit_status(int /*status*/) { }
    // The program ended or was stopped; last chance to capture the screen.
    virtual void finish() { }
};

} // namespace host
