// --snapshots DIR: a PNG of the displayed picture for every catalogue row run,
// taken at the row's first key wait, or when the row ends if it waited for no
// key (automatic stepping, a set-up that failed). Colour rows are
// NN_<name>.png, mono rows mono_N_<name>.png. A key wait outside a row whose
// picture differs from the last snapshot (the menu) gives seqNNN.png; the end
// of the run exit.png.
#pragma once

#include "host/frontend.h"
#include "ox3200/display/scanout.h"

#include <optional>
#include <string>
#include <string_view>

namespace host {

// The picture's file name for row `row` of catalogue `catalogue` (0 colour,
// 1 mono) called `name`: characters outside A-Z, a-z, 0-9, '.', '_', '-'
// become '_'.
std::string snapshot_file_name(int catalogue, int row, std::string_view name);

// Renders the card's picture into `path`; throws OutputError.
void write_snapshot(ox3200::Card& card, std::string const& path);

class SnapshotFrontend final : public Frontend {
public:
    explicit SnapshotFrontend(std::string dir);
    void start(pc::Machine& machine, ox3200::Card& card) override;
    void key_wait() override;
    void run_event(dos::RunEvent const& event) override;
    void finish() override;

private:
    void take_pending();
    void write(std::string const& file);

    std::string m_dir;
    ox3200::Card* m_card = nullptr;
    std::optional<std::string> m_pending; // the running row's picture, not yet taken
    bool m_in_row = false;
    unsigned m_sequence = 0;
    std::shared_ptr<ox3200::Frame const> m_last; // the last picture written
};

} // namespace host
