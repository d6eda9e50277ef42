/*
 * Builds the window title, the help-page address and the About text from the build's version and
 * web-host macros.
 */
#include "program/AppInfo.h"

#include "Version.h"

namespace horavox {

std::string WindowTitle() {
    return "Horavox 上位机助手 V" + std::to_string(HORAVOX_VERSION_MAJOR) + "." +
           std::to_string(HORAVOX_VERSION_MINOR);
}

std::string WebPageAddress() {
    // Adjacent string literals join at compile time, so the host macro has to expand to a string
    // literal.
    return "https://" HORAVOX_WEB_HOST "/?id=183";
}

std::string AboutText() {
    return "软件用途：基于小脚丫FPGA开发板设计的智能闹钟上位机\r\n"
           "版权所有 (C) 2026 Horavox 开发组，保留所有权利。\r\n"
           "项目网址：https://" HORAVOX_WEB_HOST;
}

} // namespace horavox
