#pragma once

#include "serial/PortError.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace horavox {

// What the system shows about why a port cannot be had, read from its /sys and /proc trees,
// as facts; the program says them to the user (program/PortWords.h).
// `root` is where those lie: "" on the running system, a folder holding sys/ and proc/ in
// the tests.

// The first line of a file of /sys or /proc without its trailing blanks and line ends;
// empty when it cannot be read.
std::string FirstLineOf(const std::filesystem::path& file);

// The processes with `device` open, as far as this user may look into them, by process id.
std::vector<PortHolder> PortHolders(const std::string& root, const std::string& device);

// The command name of process `pid`; empty when it is gone or hidden.
std::string ProcessName(const std::string& root, long pid);

// Whether a process of that command name runs (brltty, ModemManager).
bool ProgramRunning(const std::string& root, std::string_view name);

// A CH340/CH341 serial adapter on USB that has no tty of its own: "1a86:7523", or empty.
std::string UsbSerialWithoutTty(const std::string& root);

// "vendor:product" of the USB device a tty belongs to, e.g. "2e8a:000a"; empty if none.
std::string UsbIdOfTty(const std::string& root, const std::string& kernelName);

// Looks on this machine (its /sys and /proc under `root`) for why the open of
// `error.device` failed, and adds what it finds to `error`: the programs holding the port,
// brltty having taken a CH340/CH341 adapter, ModemManager probing a new ttyACM device, the
// device's owner when the system refused it.
void FindWhyOpenFailed(PortError& error, const std::string& root);

} // namespace horavox
