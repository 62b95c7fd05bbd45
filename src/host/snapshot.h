// --snapshots DIR: a PNG of the displayed picture each time a catalogue row has
// drawn its screen (at the first key poll or key wait after the row's name
// appeared in the run log), NN_<name>.png with NN the row's index. A key wait
// whose picture differs from the last snapshot, and so the menu, gives
// seqNNN.png; so do key polls while no row name has appeared (the mono pass and
// a pass with the data log off write none), looking every 100 ms and at most
// every 300 ms of virtual time. At the end of the run, exit.png.
#pragma once

#include "host/frontend.h"
#include "ox3200/scanout.h"
#include "pc/clock.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The colour catalogue's row names in order, as the program logs them.
extern std::array<std::string_view, 42> const colour_row_names;

// Turns the names the run log shows into row indexes. Names repeat ("Screen0"
// is row 1 and row 12): a repeated name is the row next to the previous one,
// else the next one in the walking direction (a new pass starts at either end).
class RowTracker {
public:
    // The row index of `name`, or -1 when no row has that name.
    int resolve(std::string_view name);

private:
    int m_last = -1;
    int m_direction = 1;
};

// The file name for row `row` called `name`: NN_<name>.png, characters outside
// A-Z, a-z, 0-9, '.', '_', '-' replaced by '_'.
std::string snapshot_file_name(int row, std::string_view name);

class SnapshotFrontend final : public Frontend {
public:
    explicit SnapshotFrontend(std::string dir);
    void start(pc::Machine& machine, ox3200::Card& card) override;
    void key_wait() override;
    void key_poll() override;
    void row_started(std::string const& name) override;
    void finish() override;

private:
    enum class Trigger { Poll, Wait };
    void waiting(Trigger trigger);
    void write(std::string const& file);

    std::string m_dir;
    ox3200::Card* m_card = nullptr;
    RowTracker m_rows;
    std::optional<std::string> m_pending; // file name of the row whose screen is being drawn
    static constexpr pc::Nanos poll_check_interval = 100'000'000;
    static constexpr pc::Nanos poll_snapshot_gap = 300'000'000;
    unsigned m_sequence = 0;
    bool m_named = false; // row names arrive: polls leave the pictures to them
    pc::Nanos m_last_check = 0;
    pc::Nanos m_last_time = 0;
    ox3200::Frame m_frame;
    ox3200::Frame m_last;
};

} // namespace host
