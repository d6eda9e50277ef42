// Why a port cannot be had on Linux: who holds it, whose service took the adapter, who owns
// the device.
#include "serial/posix/PortTroublePosix.h"

#include "serial/posix/PosixPort.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace horavox {

namespace fs = std::filesystem;

namespace {

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process ids under `root`/proc, in no particular order.
std::vector<long> Processes(const std::string& root) {
    std::vector<long> pids;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(root + "/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (AllDigits(name) && name.size() < 10)
            pids.push_back(std::stol(name));
    }
    return pids;
}

std::string Kernel(const std::string& device) {
    return device.substr(device.find_last_of('/') + 1);
}

} // namespace

std::string ProcessName(const std::string& root, long pid) {
    return FirstLineOf(root + "/proc/" + std::to_string(pid) + "/comm");
}

bool ProgramRunning(const std::string& root, std::string_view name) {
    for (long pid : Processes(root)) {
        if (ProcessName(root, pid) == name)
            return true;
    }
    return false;
}

std::vector<PortHolder> PortHolders(const std::string& root, const std::string& device) {
    // Descriptors name the device itself, so a port folder's link is followed first.
    std::error_code ec;
    fs::path target = fs::canonical(device, ec);
    if (ec)
        target = device;
    // This process is no other program (a pty board of the tests holds its own end).
    std::error_code noSelf;
    const std::string self = fs::read_symlink(root + "/proc/self", noSelf).string();
    std::vector<PortHolder> holders;
    for (long pid : Processes(root)) {
        if (std::to_string(pid) == self)
            continue;
        const fs::path fds = root + "/proc/" + std::to_string(pid) + "/fd";
        std::error_code denied; // another user's process: not ours to look into
        for (const fs::directory_entry& fd : fs::directory_iterator(fds, denied)) {
            std::error_code ignored;
            const fs::path link = fs::read_symlink(fd.path(), ignored);
            if (!ignored && link == target) {
                holders.push_back({pid, ProcessName(root, pid)});
                break;
            }
        }
    }
    std::sort(holders.begin(), holders.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

std::string UsbSerialWithoutTty(const std::string& root) {
    std::error_code ec;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(root + "/sys/bus/usb/devices", ec)) {
        const std::string vendor = FirstLineOf(entry.path() / "idVendor");
        const std::string product = FirstLineOf(entry.path() / "idProduct");
        if (vendor != "1a86" || (product != "7523" && product != "5523"))
            continue;
        // Its interfaces hold the tty (1-1:1.0/ttyUSB0) once a serial driver has it.
        bool hasTty = false;
        std::error_code walk;
        for (auto it = fs::recursive_directory_iterator(fs::canonical(entry.path(), walk), walk);
             !walk && it != fs::recursive_directory_iterator(); it.increment(walk)) {
            if (it.depth() > 3) {
                it.disable_recursion_pending();
                continue;
            }
            hasTty = hasTty || it->path().filename().string().rfind("tty", 0) == 0;
        }
        if (!hasTty)
            return vendor + ":" + product;
    }
    return {};
}

std::string UsbIdOfTty(const std::string& root, const std::string& kernelName) {
    std::error_code ec;
    fs::path at = fs::canonical(root + "/sys/class/tty/" + kernelName + "/device", ec);
    // The tty's device is a USB interface; the ids are on the device above it.
    for (int up = 0; !ec && up < 3 && !at.empty(); ++up, at = at.parent_path()) {
        const std::string vendor = FirstLineOf(at / "idVendor");
        const std::string product = FirstLineOf(at / "idProduct");
        if (!vendor.empty() && !product.empty())
            return vendor + ":" + product;
    }
    return {};
}

std::string FirstLineOf(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return line;
}

void FindWhyOpenFailed(PortError& error, const std::string& root) {
    const std::string kernel = Kernel(error.device);
    switch (error.problem) {
    case PortProblem::NoSuchDevice: {
        // brltty takes every CH340/CH341 for a braille display it might be; the serial
        // driver then never makes a tty of it.
        const std::string seized = UsbSerialWithoutTty(root);
        if (!seized.empty() && ProgramRunning(root, "brltty")) {
            error.problem = PortProblem::SeizedByBrltty;
            error.usbId = seized;
            // Ubuntu and brltty's own packages claim the adapter by a udev rule; Debian 12
            // ships none and runs brltty as a service that finds displays itself.
            const std::string rules = "/usr/lib/udev/rules.d/85-brltty.rules";
            std::error_code ec;
            if (fs::exists(root + rules, ec))
                error.brlttyRules = rules;
        }
        return;
    }
    case PortProblem::Permission: error.ownerKnown = OwnerOf(error.device, error.owner); return;
    case PortProblem::InUse: {
        // A CDC device just plugged in is opened for a few seconds by ModemManager, which
        // looks for a modem on it.
        if (error.systemError == EBUSY && error.lockOwner == 0 && kernel.rfind("ttyACM", 0) == 0 &&
            ProgramRunning(root, "ModemManager")) {
            error.problem = PortProblem::ModemManager;
            error.kernelName = kernel;
            error.usbId = UsbIdOfTty(root, kernel);
            return;
        }
        error.holders = PortHolders(root, error.device);
        error.holdersSought = true;
        const long owner = error.lockOwner;
        if (owner > 0 && std::none_of(error.holders.begin(), error.holders.end(),
                                      [&](const PortHolder& h) { return h.pid == owner; }))
            error.holders.insert(error.holders.begin(), {owner, ProcessName(root, owner)});
        return;
    }
    default: return;
    }
}

} // namespace horavox
