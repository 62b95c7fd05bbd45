// Option parsing and character sets of the shell.
#include "board_fixture.h"
#include "shell/util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs getopt over `args` (argv[0] added) from a fresh parser state and
// returns every code it gives until -1. The arguments live only during the
// call, so the last optarg is handed back as a copy.
std::vector<int> parse(std::vector<std::string> args, char const* optstring, int* final_optind = nullptr,
    std::string* final_optarg = nullptr)
{
    args.insert(args.begin(), "QUELTA");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    optind = 0;
    opterr = 0;
    new_arg = 1;
    cp = nullptr;
    optarg = nullptr;
    std::vector<int> codes;
    for (int16_t c; (c = getopt(int(args.size()), argv.data(), optstring)) != -1;)
        codes.push_back(c);
    if (final_optind)
        *final_optind = optind;
    if (final_optarg)
        *final_optarg = optarg ? optarg : "";
    return codes;
}

TEST(Getopt, letters_of_one_argument_come_in_turn_then_the_next_argument)
{
    EXPECT_EQ(parse({ ";dF", "/x" }, "dDfF"), (std::vector<int> { 'd', 'F', '?' }));
    EXPECT_EQ(parse({ ";dF", "/x" }, "dDfFx"), (std::vector<int> { 'd', 'F', 'x' }));
}

TEST(Getopt, option_prefixes_are_semicolon_and_slash_only)
{
    int end = 0;
    EXPECT_EQ(parse({ "-d", ";d" }, "dDfF", &end), std::vector<int> {});
    EXPECT_EQ(end, 1); // the hyphen argument ends the options
    EXPECT_EQ(parse({ ";d" }, "dDfF"), std::vector<int> { 'd' });
    EXPECT_EQ(parse({ "/D" }, "dDfF"), std::vector<int> { 'D' });
    EXPECT_EQ(parse({}, "dDfF"), std::vector<int> {});
}

TEST(Getopt, a_bare_prefix_is_passed_over)
{
    int end = 0;
    EXPECT_EQ(parse({ ";", "/f", "rest" }, "dDfF", &end), std::vector<int> { 'f' });
    EXPECT_EQ(end, 3);
}

TEST(Getopt, an_option_with_a_value_takes_the_rest_or_the_next_argument)
{
    std::string value;
    EXPECT_EQ(parse({ ";ovalue" }, "o:", nullptr, &value), std::vector<int> { 'o' });
    EXPECT_EQ(value, "value");
    EXPECT_EQ(parse({ ";o", "next", ";d" }, "o:d"), (std::vector<int> { 'o', 'd' }));
}

TEST(Getopt, inopt_tells_plain_and_value_options_apart)
{
    EXPECT_EQ(inopt('d', "dDfF"), 1);
    EXPECT_EQ(inopt('o', "do:"), 2);
    EXPECT_EQ(inopt('x', "dDfF"), 0);
    EXPECT_EQ(inopt(':', "o:"), 0);
}

TEST(StrCompile, ranges_expand_between_their_neighbours)
{
    EXPECT_STREQ(str_compile("0-9A-F"), "0123456789ABCDEF");
    EXPECT_STREQ(str_compile("a-d"), "abcd");
    EXPECT_STREQ(str_compile("-ab"), "-ab");     // a leading hyphen is literal
    EXPECT_STREQ(str_compile("ab-"), "ab");      // a trailing one adds nothing
    EXPECT_STREQ(str_compile("a\\-c"), "a\\-c"); // an escaped one stays, after its backslash
    EXPECT_STREQ(str_compile("d-a"), "da");      // an empty range adds nothing between
}

TEST(StrCompile, an_over_long_expansion_stops_at_255_characters)
{
    std::string s = " -~ -~ -~"; // 3 x 95 characters
    EXPECT_EQ(std::string(str_compile(s.c_str())).size(), 255u);
}

TEST(Instr, membership_in_the_monitor_answer_set)
{
    struct Case {
        char c;
        int16_t want;
    } const cases[] = { { '\r', 1 }, { 'y', 1 }, { 'N', 1 }, { 'q', 0 }, { '\n', 0 } };
    for (auto const& k : cases)
        EXPECT_EQ(instr(k.c, "yYnN\r"), k.want) << int(k.c);
    EXPECT_EQ(instr('a', ""), 0);
    EXPECT_EQ(instr('5', "0-9"), 1);
}

} // namespace

namespace quelta::test {
namespace {

using GetkeyTest = BoardFixture;

TEST_F(GetkeyTest, function_keys_fold_into_80h_plus_their_scan_code)
{
    boot_board({});
    struct Case {
        char const* key;
        int16_t code;
    } const cases[] = {
        { "F9", 0xC3 },
        { "a", 0x61 },
        { "Esc", 0x1B },
        { "F7", 0xC1 },
        { "F8", 0xC2 },
        { "F10", 0xC4 },
        { "Enter", 0x0D },
    };
    std::vector<std::string> names;
    for (auto const& c : cases)
        names.push_back(c.key);
    keys(names);
    for (auto const& c : cases)
        EXPECT_EQ(getkey(), c.code) << c.key;
    EXPECT_EQ(keys_left(), 0u);
}

} // namespace
} // namespace quelta::test
