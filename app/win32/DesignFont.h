#pragma once

#include <windows.h>

#include <string>

namespace horavox {

// The font of every control: the design's 12 pixels scaled to `dpi`, in a face that draws
// the captions and "℃" from outlines. The system's UI face when it has them (Microsoft
// YaHei UI on a Chinese Windows), else the first of a few Chinese faces the system really
// has (Microsoft YaHei UI on any Windows since 8, Noto Sans CJK SC under Wine), else any
// Chinese face.
HFONT CreateDesignFont(UINT dpi);

// True when `font` has a glyph of its own for every character of `text`.
bool FontHasGlyphs(HFONT font, const wchar_t* text);

// The name of the face `font` draws with, which may be another than the one asked for.
std::wstring FaceOf(HFONT font);

} // namespace horavox
