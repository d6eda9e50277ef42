#pragma once

#include "text/Text.h"

#include <string>
#include <string_view>

namespace horavox {

// The window's texts are UTF-16; the program's are code page 936 bytes. A character the
// code page cannot hold becomes "?".
Text ToCp936(std::wstring_view text);
std::wstring FromCp936(std::string_view bytes);
// The program's own texts (title, About, menu) are written in UTF-8.
std::wstring FromUtf8(std::string_view text);

} // namespace horavox
