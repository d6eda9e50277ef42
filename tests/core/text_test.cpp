// The numbers the user types and the numbers the labels show: TextToInt, IntToText and the
// folding of full-width forms, all on code page 936 bytes.

#include "text/Text.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace horavox;

namespace {

// The int32 limits: TextToInt saturates to them, and IntToText must write them in full.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

} // namespace

// Texts are code page 936 bytes, written as C escapes where they are not ASCII.
TEST_CASE("TextToInt reads the leading number") {
    struct Case {
        std::string name;
        std::string text;
        std::int32_t value;
    };
    // TextToInt skips leading white space, the ideographic space included, then takes at most one
    // sign, ASCII or full-width. It then reads digits of either width until the first other
    // character. Empty text, or a sign with no digit right after it, reads as 0.
    const Case cases[] = {
        {"plain", "19", 19},
        {"leading blank", " 7", 7},
        {"every white space", " \t\n\v\f\r42", 42},
        {"trailing letters", "7abc", 7},
        {"plus", "+12", 12},
        {"minus", "-3", -3},
        {"zero", "0", 0},
        {"empty", "", 0},
        {"letters only", "abc", 0},
        {"sign only", "-", 0},
        {"two signs", "+-5", 0},
        {"blank after sign", "- 5", 0},
        {"leading zeros", "0009600", 9600},
        {"stops at dot", "12.9", 12},
        {"full-width digits", "\xA3\xB1\xA3\xB9", 19},
        {"full-width seven", "\xA3\xB7", 7},
        {"full-width minus", "\xA3\xAD\xA3\xB3", -3},
        {"full-width plus",
         "\xA3\xAB"
         "8",
         8},
        {"ideographic space",
         "\xA1\xA1"
         "5",
         5},
        {"mixed widths",
         "1\xA3\xB2"
         "3",
         123},
        {"chinese after digits", "19\xB6\xCB\xBF\xDA", 19},
        {"chinese before digits",
         "\xB6\xCB"
         "19",
         0},
        {"wave dash is no blank",
         "\xA1\xAB"
         "5",
         0},
        // A lead byte owns the next byte: 0x81 0x35 is one character, not "5".
        {"trail byte is not a digit",
         "\x81"
         "5",
         0},
        {"max", "2147483647", kMax},
        {"min", "-2147483648", kMin},
        {"overflow saturates", "2147483648", kMax},
        {"underflow saturates", "-2147483649", kMin},
        {"huge saturates", std::string(1000, '9'), kMax},
        {"huge negative saturates", "-" + std::string(1000, '9'), kMin},
        {"huge with zeros first", std::string(50, '0') + "42", 42},
    };
    // Numbers out of range clamp to kMax or kMin however long they are. Leading zeros do not count
    // toward the limit, so fifty zeros followed by 42 still read 42.
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(TextToInt(c.text) == c.value);
    }
}

TEST_CASE("IntToText writes %d and TextToInt reads it back") {
    struct Case {
        std::int32_t value;
        std::string text;
    };
    // Each value, the extremes included, must round-trip: IntToText writes the plain decimal, and
    // TextToInt reads the same value back, with kMin's minus sign.
    const Case cases[] = {
        {0, "0"}, {7, "7"}, {15, "15"}, {-42, "-42"}, {kMax, "2147483647"}, {kMin, "-2147483648"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.value);
        CHECK(IntToText(c.value) == c.text);
        CHECK(TextToInt(c.text) == c.value);
    }
}

TEST_CASE("FoldFullWidth folds the full-width forms and keeps other pairs") {
    struct Case {
        std::string name;
        std::string text;
        std::string folded;
    };
    // FoldFullWidth works on two-byte pairs. Full-width letters, signs and the comma, the
    // ideographic space, the wave dash and both stars become their ASCII forms. Other pairs, such
    // as Chinese characters and the degree sign, are copied unchanged, and a lead byte with no
    // trail byte is kept.
    const Case cases[] = {
        // Letters and signs fold; Chinese characters and the degree sign stay as they were.
        {"letter, star, degree sign, chinese", "\xA3\xC1\xA1\xEE\xA1\xE6\xC7\xEB",
         "A*\xA1\xE6\xC7\xEB"},
        {"ideographic space and wave dash", "\xA1\xA1\xA1\xAB", " ~"},
        {"both stars", "\xA1\xEE\xA1\xEF", "**"},
        {"full-width comma", "L1\xA3\xACL2", "L1,L2"},
        {"ascii stays", "L1,L2, 9600", "L1,L2, 9600"},
        {"lead byte at the end stays", "5\xA3", "5\xA3"},
        {"empty", "", ""},
    };
    // Each case is checked on its own string; ASCII text comes back byte for byte.
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(FoldFullWidth(c.text) == c.folded);
    }
}
