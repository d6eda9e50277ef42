#include "DesignFont.h"

#include "program/WindowLayout.h"

#include <cwchar>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace horavox {

namespace {

// The program's texts that a face must be able to show: the degree sign and the window's
// captions.
constexpr const wchar_t* kNeededGlyphs = L"\u2103\u7aef\u53e3\u53f7";

// Faces that draw Chinese from outlines at every size, in the order they are wanted: those of
// Windows, then those that Linux systems under Wine carry. WenQuanYi Zen Hei's embedded
// bitmaps draw some captions broken at 12 pixels, and WenQuanYi Micro Hei's "℃" is empty,
// so they come last, through the search of every Chinese face.
constexpr const wchar_t* kChineseFaces[] = {L"Microsoft YaHei UI",
                                            L"Microsoft YaHei",
                                            L"\u5fae\u8f6f\u96c5\u9ed1", // 微软雅黑
                                            L"Noto Sans CJK SC",
                                            L"Source Han Sans SC",
                                            L"Noto Sans SC",
                                            L"SimSun",
                                            L"\u5b8b\u4f53"}; // 宋体

int CALLBACK NoteFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) {
    auto* faces = reinterpret_cast<std::vector<std::wstring>*>(param);
    if (font->lfFaceName[0] != L'@') // the vertical forms
        faces->emplace_back(font->lfFaceName);
    return 1;
}

// Every face of the system that has the GB2312 character set.
std::vector<std::wstring> ChineseFaces(HDC dc) {
    std::vector<std::wstring> all;
    LOGFONTW query{};
    query.lfCharSet = GB2312_CHARSET;
    EnumFontFamiliesExW(dc, &query, NoteFace, reinterpret_cast<LPARAM>(&all), 0);
    return all;
}

int CALLBACK NoteSameName(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) {
    auto* wanted = reinterpret_cast<std::pair<const wchar_t*, bool>*>(param);
    if (_wcsicmp(font->lfFaceName, wanted->first) == 0)
        wanted->second = true;
    return 1;
}

// True when the system has a Chinese face of that very name, not one its font mapper would
// put in its place. Asked of the font list, so that no font is made for a face that is not
// taken: under Wine each one made for a stand-in name was another copy of Noto Sans CJK's
// tables in memory.
bool HasChineseFace(const wchar_t* face) {
    LOGFONTW query{};
    query.lfCharSet = GB2312_CHARSET;
    wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
    std::pair<const wchar_t*, bool> wanted{face, false};
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &query, NoteSameName, reinterpret_cast<LPARAM>(&wanted), 0);
    ReleaseDC(nullptr, dc);
    return wanted.second;
}

// The face asked for, when it draws the program's texts; with `exact`, only when the system
// has a face of that very name.
HFONT TryFace(LOGFONTW base, const wchar_t* face, bool exact) {
    if (exact && !HasChineseFace(face))
        return nullptr;
    base.lfCharSet = GB2312_CHARSET;
    wcsncpy(base.lfFaceName, face, LF_FACESIZE - 1);
    base.lfFaceName[LF_FACESIZE - 1] = L'\0';
    HFONT font = CreateFontIndirectW(&base);
    if (font && FontHasGlyphs(font, kNeededGlyphs))
        return font;
    if (font)
        DeleteObject(font);
    return nullptr;
}

} // namespace

bool FontHasGlyphs(HFONT font, const wchar_t* text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    const int n = static_cast<int>(wcslen(text));
    WORD indices[16]{};
    bool all = n <= static_cast<int>(std::size(indices)) &&
               GetGlyphIndicesW(dc, text, n, indices, GGI_MARK_NONEXISTING_GLYPHS) ==
                   static_cast<DWORD>(n);
    // A glyph that is there must also draw something: some faces map a character to an
    // empty glyph (WenQuanYi Micro Hei does so for "℃").
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (int i = 0; all && i < n; ++i) {
        GLYPHMETRICS metrics{};
        all = indices[i] != 0xFFFF &&
              GetGlyphOutlineW(dc, indices[i], GGO_GLYPH_INDEX | GGO_NATIVE, &metrics, 0, nullptr,
                               &identity) > 0 &&
              GetGlyphOutlineW(dc, indices[i], GGO_GLYPH_INDEX | GGO_METRICS, &metrics, 0, nullptr,
                               &identity) != GDI_ERROR &&
              metrics.gmBlackBoxX > 1 && metrics.gmBlackBoxY > 1;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return all;
}

std::wstring FaceOf(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE]{};
    const int n = GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return n > 0 ? std::wstring(face) : std::wstring();
}

HFONT CreateDesignFont(UINT dpi) {
    LOGFONTW base{};
    base.lfHeight = -ScaleForDpi(kDesignFontPixels, static_cast<int>(dpi));
    base.lfWeight = FW_NORMAL;
    base.lfQuality = CLEARTYPE_QUALITY;

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        if (HFONT font = TryFace(base, metrics.lfMessageFont.lfFaceName, true))
            return font;
    }
    for (const wchar_t* face : kChineseFaces) {
        if (HFONT font = TryFace(base, face, true))
            return font;
    }
    // Neither: the first Chinese face the system has that draws them (a slow search of
    // every face, which the faces above spare the usual systems).
    HDC dc = GetDC(nullptr);
    HFONT chosen = nullptr;
    for (const std::wstring& face : ChineseFaces(dc)) {
        if ((chosen = TryFace(base, face.c_str(), false)) != nullptr)
            break;
    }
    ReleaseDC(nullptr, dc);
    if (chosen)
        return chosen;
    // No Chinese face at all: the size asked for in the Chinese character set, so that the
    // font mapper may still find one.
    base.lfCharSet = GB2312_CHARSET;
    return CreateFontIndirectW(&base);
}

} // namespace horavox
