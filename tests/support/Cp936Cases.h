#pragma once

// What both windows make of a text typed into them, in code page 936 bytes: the same table
// runs against the Qt window's converter (tests/qt/tst_cp936.cpp) and the Windows window's
// (tests/win32/frontend_test.cpp), so that the same port text opens the same port on
// both. A character the code page cannot hold becomes "?", never a look-alike (Windows'
// best-fit mapping would read "²" as "2" and "Ä" as "A").
//
// Plain C++: the inputs are UTF-16, as both toolkits hold them.

#include <array>

namespace horavox::test {

struct Cp936Case {
    const char* name;
    const char16_t* unicode;
    const char* bytes;
};

inline constexpr std::array<Cp936Case, 24> kCp936Cases{{
    // Superscripts and fractions: look-alike digits under best fit.
    {"superscript two", u"\u00B2", "?"},
    {"superscripts in a port number", u"1\u00B9\u00B3", "1??"},
    {"superscript nine", u"\u2079", "?"},
    {"subscript one", u"\u2081", "?"},
    {"one half", u"\u00BD", "?"},
    // Latin letters the code page lacks: look-alike letters under best fit.
    {"A with diaeresis", u"\u00C4", "?"},
    {"copyright sign", u"\u00A9", "?"},
    {"sharp s", u"\u00DF", "?"},
    // Latin letters the code page has (pinyin).
    {"a with macron", u"\u0101", "\xA8\xA1"},
    // Full-width forms: the code page holds them as they are.
    {"full-width digits", u"\uFF11\uFF19", "\xA3\xB1\xA3\xB9"},
    {"full-width letters", u"\uFF23\uFF2F\uFF2D\uFF13", "\xA3\xC3\xA3\xCF\xA3\xCD\xA3\xB3"},
    {"full-width comma", u"L1\uFF0CL2", "L1\xA3\xACL2"},
    {"ideographic space", u"\u3000", "\xA1\xA1"},
    {"degree Celsius", u"25.6\u2103", "25.6\xA1\xE6"},
    {"circled digit one", u"\u2460", "\xA2\xD9"},
    // Outside the code page altogether.
    {"Hangul syllable", u"19\uAC00", "19?"},
    {"Thai letters", u"\u0E01\u0E01", "??"},
    {"emoji: one character, one ?", u"a\U0001F600b", "a?b"},
    {"lone high surrogate", u"19\xD800", "19?"},
    {"lone low surrogate",
     u"\xDC00"
     u"19",
     "?19"},
    {"zero-width space",
     u"1\u200B"
     u"9",
     "1?9"},
    {"byte order mark",
     u"\uFEFF"
     u"19",
     "?19"},
    {"soft hyphen",
     u"9\u00AD"
     u"6",
     "9?6"},
    {"chinese", u"\u8BF7\u8FDE\u63A5\u8BBE\u5907", "\xC7\xEB\xC1\xAC\xBD\xD3\xC9\xE8\xB1\xB8"},
}};

} // namespace horavox::test
