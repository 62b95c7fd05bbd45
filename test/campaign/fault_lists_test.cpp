// The campaign's generated fault lists: every instance is a fault the board
// takes, every kind has some, and the sample follows its seed.
#include "campaign/fault_lists.h"
#include "ox3200/card.h"
#include "ox3200/faults/faults.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace {

using namespace host::campaign;
using ox3200::Card;
using ox3200::CardConfig;
using ox3200::fault_kinds;

class FaultLists : public ::testing::Test {
protected:
    std::unique_ptr<Card> card = std::make_unique<Card>(CardConfig {});
    std::string add(std::string const& fault) { return card->faults().add(fault); }
};

TEST_F(FaultLists, every_instance_a_campaign_runs_is_a_fault_the_parser_takes)
{
    auto all = fault_instances(*card, FaultSampling {});
    std::set<std::string_view> kinds;
    std::set<std::string> unique(all.begin(), all.end());
    EXPECT_EQ(unique.size(), all.size()) << "an instance is listed twice";
    // One bit holds one stuck level: the level-1 instances go to a second
    // card. A data-path element holds one fault: those get a card each.
    Card other_card { CardConfig {} };
    for (auto const& f : all) {
        kinds.insert(std::string_view(f).substr(0, f.find(':')));
        if (f.starts_with("gc:"))
            ASSERT_EQ(Card(CardConfig {}).faults().add(f), "") << f;
        else if (f.ends_with("=1"))
            ASSERT_EQ(other_card.faults().add(f), "") << f;
        else
            ASSERT_EQ(add(f), "") << f;
    }
    // Every kind of the table has instances.
    EXPECT_EQ(kinds.size(), fault_kinds().size());
    // The same seed draws the same sample; another seed another one.
    FaultSampling other;
    other.seed = 7;
    EXPECT_EQ(fault_instances(*card, FaultSampling {}, "vram"), fault_instances(*card, FaultSampling {}, "vram"));
    EXPECT_NE(fault_instances(*card, other, "vram"), fault_instances(*card, FaultSampling {}, "vram"));
    EXPECT_EQ(fault_instances(*card, FaultSampling {}, "crc").size(), 35u);
    EXPECT_EQ(fault_instances(*card, FaultSampling {}, "clock").size(), 8u * 14 * 2);
}

// The lists are written by the grammar: each instance reads back as the
// fault it was written from.
TEST_F(FaultLists, every_instance_reads_back_as_its_own_text)
{
    auto board = ox3200::fault_board(*card);
    for (auto const& text : fault_instances(*card, FaultSampling {})) {
        auto fault = ox3200::parse_fault(text, board);
        ASSERT_TRUE(fault) << fault.error();
        EXPECT_EQ(ox3200::fault_text(*fault), text);
    }
}

} // namespace
