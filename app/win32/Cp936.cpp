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

} // namespace

Text ToCp936(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(kCodePage936, 0, text.data(), size, nullptr, 0, "?", nullptr);
    if (n <= 0)
        return {};
    Text bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(kCodePage936, 0, text.data(), size, bytes.data(), n, "?", nullptr);
    return bytes;
}

std::wstring FromCp936(std::string_view bytes) {
    return Widen(kCodePage936, bytes);
}

std::wstring FromUtf8(std::string_view text) {
    return Widen(CP_UTF8, text);
}

} // namespace horavox
