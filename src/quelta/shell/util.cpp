/*
 * Parses options letter by letter, reads keys and tests characters against sets written with
 * ranges. getopt keeps its place between calls in optind, new_arg and cp, so grouped letters such
 * as /ab come back one per call, each classified by inopt. instr expands its set through
 * str_compile, whose static buffer is overwritten by the next call.
 */
#include "shell/util.h"

#include <cstdio>

#include "pc/platform.h"

int optind = 0;
int opterr = 1;
char* optarg = nullptr;
int16_t new_arg = 1;
char* cp = nullptr;

namespace {

constexpr size_t SET_BUFFER = 256;

// After a letter: step to the next argument when it was the last of its own.
void step_after_letter()
{
    if (cp[1] == '\0') {
        optind += 1;
        new_arg = 1;
    } else {
        new_arg = 0;
    }
}

} // namespace

int16_t getopt(int argc, char** argv, char const* optstring)
{
    if (optind == 0)
        optind = 1;
    while (optind < argc) {
        char* a = argv[optind];
        if (a[0] != ';' && a[0] != '/')
            return -1;
        if (new_arg)
            cp = a + 1;
        else
            cp += 1;
        if (*cp == '\0') {
            optind += 1;
            new_arg = 1;
            continue;
        }
        char letter = *cp;
        switch (inopt(letter, optstring)) {
        case 0:
            if (opterr)
                std::fprintf(stderr, "%s: illegal option -- %c\n", argv[0], letter);
            step_after_letter();
            return '?';
        case 1:
            step_after_letter();
            optarg = nullptr;
            return letter;
        default:
            // "/fname" yields "name"; "/f name" takes the next argument and steps past both. With
            // no argument left, optarg is null.
            if (a[2] != '\0') {
                optarg = a + 2;
            } else {
                optind += 1;
                optarg = optind < argc ? argv[optind] : nullptr;
            }
            optind += 1;
            new_arg = 1;
            return letter;
        }
    }
    return -1;
}

// For "ab:c", 'a' gives 1, 'b' gives 2 because a value follows, and 'x' or ':' gives 0.
int16_t inopt(char c, char const* s)
{
    for (; *s; ++s) {
        if (*s == ':')
            continue;
        if (*s == c)
            return s[1] == ':' ? 2 : 1;
    }
    return 0;
}

int16_t getkey()
{
    int c = dos::getch();
    // A zero byte announces an extended key: F1, scan code 0x3B, returns 0xBB.
    if (c == 0)
        return int16_t(dos::getch() + 0x80);
    return int16_t(c);
}

char* str_compile(char const* s)
{
    static char buffer[SET_BUFFER];
    size_t n = 0;
    auto put = [&](char ch) {
        if (n < SET_BUFFER - 1)
            buffer[n++] = ch;
    };
    for (size_t i = 0; s[i] != '\0'; ++i) {
        char ch = s[i];
        // In "a-d" the ends are copied on their own turns and only b and c are added here. A
        // leading or backslashed hyphen is literal, a trailing one is dropped.
        if (ch == '-' && i > 0 && s[i - 1] != '\\') {
            if (s[i + 1] == '\0')
                continue;
            for (int between = static_cast<signed char>(s[i - 1]) + 1; between < static_cast<signed char>(s[i + 1]);
                 ++between)
                put(char(between));
            continue;
        }
        put(ch);
    }
    buffer[n] = '\0';
    return buffer;
}

int16_t instr(char c, char const* s)
{
    if (*s == '\0')
        return 0;
    for (char const* p = str_compile(s); *p; ++p)
        if (static_cast<signed char>(*p) == static_cast<signed char>(c))
            return 1;
    return 0;
}
