#pragma once

// The program's words for what happened to a port: the window's sentence in Chinese (UTF-8:
// our words, numbers and names the system gives, never what the user typed) and the one
// line on standard error in English. The serial code only finds the facts (serial/PortError.h).

#include "serial/PortError.h"
#include "serial/PortList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace horavox {

// Why a port failed or went away, and what to do about it.
struct PortTrouble {
    std::string reason; // "端口正被其他程序使用（minicom，进程 4242）"
    std::string advice; // "请先关闭它，再按“连接”"; may be empty
    friend bool operator==(const PortTrouble&, const PortTrouble&) = default;
};

PortTrouble TroubleOf(const PortError& error);

// The processes that hold a port, "minicom，进程 4242；screen，进程 4300" for the window or
// "minicom, pid 4242; screen, pid 4300" for standard error; empty for none.
std::string HoldersText(const std::vector<PortHolder>& holders, bool chinese);

// "horavox: cannot open COM19 (/dev/ttyUSB0): the port is in use by another program (...)".
std::string OpenFailedLine(std::int32_t port, const PortError& error);
// "horavox: lost COM19 (/dev/ttyUSB0): the line hung up (...); press 连接 to open it again".
std::string LostLine(std::int32_t port, const PortError& error);

// For a line on standard error: "ports present: COM19 (/dev/pts/3, pseudo-terminal), ...".
std::string PresentPortsInOneLine(const std::vector<PresentPort>& ports);
// For the window: "现有端口：COM19（/dev/pts/3，pseudo-terminal）、USB-SERIAL CH340 (COM5)"; a
// description that names its port already (Device Manager's names do) stands alone.
std::string PresentPortsInChinese(const std::vector<PresentPort>& ports);
// The same list alone: "COM19（/dev/pts/3，pseudo-terminal）、USB-SERIAL CH340 (COM5)".
std::string PortsInChinese(const std::vector<PresentPort>& ports);
// For the port box's tooltip, one line a port, "33  /dev/ttyUSB0  FT232R USB UART";
// "no serial port found" when there is none.
std::string PresentPortsText(const std::vector<PresentPort>& ports);

} // namespace horavox
