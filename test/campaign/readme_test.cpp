// The README's generated parts stay what the programs' own tables make: the
// runner's and the campaign's --help and the exit statuses.
#include "campaign/cli.h"
#include "campaign/readme.h"
#include "host/exit_status.h"
#include "host/files.h"
#include "host/options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace host::campaign;

// Refreshing the README rewrites its marked parts and returns the whole text, so a current file
// comes back unchanged.
TEST(Readme, the_generated_parts_are_what_the_programs_make_now)
{
    auto readme = host::read_file(QUELTA_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "README.md is missing";
    // Without this check, a README that had lost a marker would still compare equal below, since
    // nothing would be regenerated for that part.
    for (char const* part : { "<!-- generated: quelta --help -->", "<!-- generated: quelta_campaign --help -->",
             "<!-- generated: exit statuses -->" })
        EXPECT_NE(readme->find(part), std::string::npos) << part;
    std::string error;
    auto refreshed = refresh_readme(*readme, error);
    ASSERT_TRUE(refreshed) << error;
    EXPECT_EQ(*refreshed, *readme) << "README.md is stale: make docs";
}

// Both failures return no text and leave the cause in error: an unknown part is named, and a part
// without its end marker is reported as not closed.
TEST(Readme, a_part_nobody_makes_or_one_left_open_is_an_error)
{
    std::string error;
    EXPECT_FALSE(refresh_readme("a\n<!-- generated: nothing --help -->\n<!-- end generated -->\n", error));
    EXPECT_NE(error.find("nothing --help"), std::string::npos) << error;
    EXPECT_FALSE(refresh_readme("a\n<!-- generated: exit statuses -->\nold table\n", error));
    EXPECT_NE(error.find("not closed"), std::string::npos) << error;
    // Only the text between the markers is replaced: the old table goes, while both markers and
    // the lines a and b stay.
    auto fresh = refresh_readme(
        "a\n<!-- generated: exit statuses -->\nold table\n<!-- end generated -->\nb\n", error);
    ASSERT_TRUE(fresh) << error;
    EXPECT_EQ(*fresh,
        "a\n<!-- generated: exit statuses -->\n" + host::exit_status_markdown() + "<!-- end generated -->\nb\n");
}

TEST(ExitStatus, each_program_lists_the_statuses_it_ends_with_and_no_other)
{
    std::string runner = host::help_text("quelta");
    std::string campaign = help_text();
    // A null runner or campaign entry means that program does not end with the status. Comparing
    // two booleans checks both directions, so a missing line and a surplus one each fail.
    for (auto const& row : host::exit_status_table()) {
        // The newline and indent before the label and the space after it keep a short label from
        // matching inside a longer one, as 6 would in 65.
        std::string line = "\n  " + host::exit_status_label(row.status) + " ";
        EXPECT_EQ(runner.find(line) != std::string::npos, row.runner != nullptr) << row.status;
        EXPECT_EQ(campaign.find(line) != std::string::npos, row.campaign != nullptr) << row.status;
    }
    // The statuses the machine stops a run with are the table's.
    EXPECT_EQ(host::exit_keys_ran_dry, 65);
    EXPECT_EQ(host::exit_time_budget, 66);
}

} // namespace
