// What a front end (snapshots, text dumps, the terminal, the window) gets told
// by the host while a program runs. The host owns the machine and the card;
// front ends only look at them.
#pragma once

#include <string>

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
    // The run log's "Current diag: NAME" line was just rewritten with `name`.
    virtual void row_started(std::string const& /*name*/) { }
    // The program ended or was stopped; last chance to capture the screen.
    virtual void finish() { }
};

} // namespace host
