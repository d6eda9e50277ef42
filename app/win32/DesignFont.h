#pragma once

#include <windows.h>

namespace horavox {

// The font of every control: the system's default GUI font. Where that face has no "℃"
// (Wine's default GUI font, for one), the same size in a Chinese face the system has, so
// that the temperature label shows its sign.
HFONT CreateDesignFont();

// True when `font` has a glyph of its own for every character of `text`.
bool FontHasGlyphs(HFONT font, const wchar_t* text);

} // namespace horavox
