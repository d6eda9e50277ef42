#include "DesignFont.h"

#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

namespace horavox {

namespace {

// The program's texts that a face must be able to show: the degree sign and the window's
// captions.
constexpr const wchar_t* kNeededGlyphs = L"\u2103\u7aef\u53e3\u53f7";

// Chinese faces of Windows first, then those that Linux systems under Wine carry.
constexpr const wchar_t* kChineseFaces[] = {
    L"Microsoft YaHei", L"\u5fae\u8f6f\u96c5\u9ed1", L"SimSun",           L"\u5b8b\u4f53",
    L"NSimSun",         L"WenQuanYi Zen Hei",        L"Noto Sans CJK SC", L"Source Han Sans SC",
    L"AR PL UMing CN",  L"WenQuanYi Micro Hei"};

int CALLBACK NoteFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) {
    auto* faces = reinterpret_cast<std::vector<std::wstring>*>(param);
    if (font->lfFaceName[0] != L'@') // the vertical forms
        faces->emplace_back(font->lfFaceName);
    return 1;
}

// The faces of the system that have the GB2312 character set: the wanted one first when
// there is such a face, then every other.
std::vector<std::wstring> ChineseFaces(HDC dc) {
    std::vector<std::wstring> all;
    LOGFONTW query{};
    query.lfCharSet = GB2312_CHARSET;
    EnumFontFamiliesExW(dc, &query, NoteFace, reinterpret_cast<LPARAM>(&all), 0);
    std::vector<std::wstring> faces;
    for (const wchar_t* wanted : kChineseFaces) {
        for (const std::wstring& face : all) {
            if (face == wanted)
                faces.push_back(face);
        }
    }
    faces.insert(faces.end(), all.begin(), all.end());
    return faces;
}

HFONT TryFace(LOGFONTW base, const wchar_t* face) {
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

HFONT CreateDesignFont() {
    LOGFONTW base{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof base, &base);
    if (HFONT font = CreateFontIndirectW(&base)) {
        if (FontHasGlyphs(font, kNeededGlyphs))
            return font;
        DeleteObject(font);
    }

    HDC dc = GetDC(nullptr);
    HFONT chosen = nullptr;
    for (const std::wstring& face : ChineseFaces(dc)) {
        if ((chosen = TryFace(base, face.c_str())) != nullptr)
            break;
    }
    ReleaseDC(nullptr, dc);
    if (chosen)
        return chosen;
    // No Chinese face at all: the default GUI font, asked for in the Chinese character set
    // so that the font mapper may still find one.
    base.lfCharSet = GB2312_CHARSET;
    return CreateFontIndirectW(&base);
}

} // namespace horavox
