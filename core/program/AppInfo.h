#pragma once

#include <string>

namespace horavox {

// The program's own texts that every front-end shows, in UTF-8; each front-end converts
// them for its toolkit.

// "Horavox 上位机助手 V<major>.<minor>", from the one version of the build.
std::string WindowTitle();
// The project's web page (menu 帮助).
std::string WebPageAddress();
// The three lines of the About box, joined by CR LF.
std::string AboutText();
inline constexpr const char* kAboutTitle = "关于";

} // namespace horavox
