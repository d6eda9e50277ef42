#include "Cp936.h"

#include <windows.h>

namespace horavox {

namespace {

constexpr UINT kCodePage936 = 936;

std::wstring Widen(UINT codePage, std::string_view bytes) {
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), n);
    return wide;
}

// One UTF-16 unit a character, as the code page converter sees it: a character beyond the
// 16-bit plane (the code page has none) becomes one "?", not one for each of its two halves,
// and so do a lone surrogate and the default-ignorable characters, which the converter
// would otherwise drop. The Qt window reads a text the same way.
std::wstring WithoutVanishingCharacters(std::wstring_view text) {
    std::wstring clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool pair =
            high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (pair) {
            ++i;
            clean.push_back(L'?');
        } else if ((c >= 0xD800 && c <= 0xDFFF) || IsDefaultIgnorable(c)) {
            clean.push_back(L'?');
        } else {
            clean.push_back(c);
        }
    }
    return clean;
}

} // namespace

Text ToCp936(std::wstring_view unicode) {
    if (unicode.empty())
        return {};
    const std::wstring text = WithoutVanishingCharacters(unicode);
    const int size = static_cast<int>(text.size());
    // Without best fit: a character the code page cannot hold becomes "?", never a look-alike
    // ("²" would otherwise read as the digit 2 and open another port than the Qt window).
    constexpr DWORD flags = WC_NO_BEST_FIT_CHARS;
    const int n =
        WideCharToMultiByte(kCodePage936, flags, text.data(), size, nullptr, 0, "?", nullptr);
    if (n <= 0)
        return {};
    Text bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(kCodePage936, flags, text.data(), size, bytes.data(), n, "?", nullptr);
    return bytes;
}

std::wstring FromCp936(std::string_view bytes) {
    return Widen(kCodePage936, bytes);
}

std::wstring FromUtf8(std::string_view text) {
    return Widen(CP_UTF8, text);
}

} // namespace horavox
