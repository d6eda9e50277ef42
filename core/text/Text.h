#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace horavox {

// The program's texts are byte strings in code page 936 (simplified Chinese):
// lengths and positions count bytes, because the melody is cut and
// the numbers are read on those bytes, whatever the toolkit holds.
using Text = std::string;

// Folds the double-byte full-width forms of code page 936 to ASCII (digits, signs,
// letters, the ideographic space), leaving every other byte pair as it was.
Text FoldFullWidth(std::string_view text);

// The leading decimal number of a text: full-width forms folded, white space skipped,
// an optional sign, digits up to the first other character; no digits give 0.
// Numbers beyond 32 bits saturate at INT32_MIN / INT32_MAX instead of wrapping.
std::int32_t TextToInt(std::string_view text);

// "%d" of a 32-bit integer.
Text IntToText(std::int32_t value);

// Unicode's default-ignorable code points. Code page 936 has bytes for none of them, and
// converters tend to drop them without a trace; both windows write "?" for them instead,
// so that a number typed with a zero-width space in it does not read as another number.
bool IsDefaultIgnorable(char32_t c);

} // namespace horavox
