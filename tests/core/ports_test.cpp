// The ports a user can find: what is present, by the number to type.

#include "CoreFixture.h"
#include "program/PortWords.h"
#include "serial/PortList.h"

#include <doctest/doctest.h>

#ifndef _WIN32
#include "PtyBoard.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace horavox;
namespace fs = std::filesystem;

namespace {

// A device tree laid out as Linux's /sys is for the serial devices: class/tty/<name> with
// a `device` link into devices/, USB product names a level or two above the tty.
class FakeSysfs {
public:
    // Every path the helpers below create lies under this root, so PresentPorts can be pointed at
    // it in place of the system tree.
    explicit FakeSysfs(const std::string& root) : root_(root) {}
    // A tty whose device lies at devices/`devicePath`.
    void Tty(const std::string& name, const std::string& devicePath, const char* type = nullptr) {
        const fs::path tty = root_ / "class" / "tty" / name;
        fs::create_directories(tty);
        fs::create_directories(root_ / "devices" / devicePath);
        fs::create_directory_symlink(root_ / "devices" / devicePath, tty / "device");
        if (type != nullptr)
            Put("class/tty/" + name + "/type", type);
    }
    // Links the device's `driver` entry to bus/drivers/<driver>. ttyS0, which has no product name,
    // is listed under this driver's name, serial8250.
    void Driver(const std::string& devicePath, const std::string& driver) {
        fs::create_directories(root_ / "bus" / "drivers" / driver);
        fs::create_directory_symlink(root_ / "bus" / "drivers" / driver,
                                     root_ / "devices" / devicePath / "driver");
    }
    // Creates the parent directories and writes the text plus a newline. The listing shows the
    // text without that newline, e.g. "Pico".
    void Put(const std::string& file, const std::string& text) {
        fs::create_directories((root_ / file).parent_path());
        std::ofstream(root_ / file) << text << "\n";
    }
    std::string Root() const { return root_.string(); }

private:
    fs::path root_;
};

} // namespace

TEST_CASE("the system's serial devices are listed by the number to type") {
    TempPortDir dir;
    FakeSysfs sys(dir.Path());
    sys.Tty("ttyS0", "pnp0/00:00/00:00:0/00:00:0.0", "4");
    sys.Driver("pnp0/00:00/00:00:0/00:00:0.0", "serial8250");
    sys.Tty("ttyS1", "platform/serial8250/tty/ttyS1", "0"); // no UART behind it
    sys.Tty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0");
    // ttyUSB0's device lies two levels below 1-1 and ttyACM1's one level below 1-2, and both
    // listings find the product file in that folder.
    sys.Put("devices/usb1/1-1/product", "FT232R USB UART");
    sys.Tty("ttyACM1", "usb1/1-2/1-2:1.0");
    sys.Put("devices/usb1/1-2/product", "Pico");
    sys.Tty("ttyUSB40", "usb1/1-3/1-3:1.0/ttyUSB40"); // past COM64: no number reaches it
    // tty5 (no serial device), ttyS2 (no device link) and ttyUSB40 (number too high) are all left
    // out of the listing.
    sys.Tty("tty5", "virtual/tty/tty5");              // a console, no serial port
    fs::create_directories(fs::path(dir.Path()) / "class/tty/ttyS2"); // no device at all

    // An empty port folder makes the listing read the device tree at the given root.
    const std::vector<PresentPort> ports = PresentPorts(sys.Root(), "");
    CHECK(PresentPortsText(ports) == "1  /dev/ttyS0  serial8250\n"
                                     "33  /dev/ttyUSB0  FT232R USB UART\n"
                                     "66  /dev/ttyACM1  Pico");
    CHECK(PresentPortsInOneLine(ports) ==
          "ports present: COM1 (/dev/ttyS0, serial8250), COM33 (/dev/ttyUSB0, FT232R USB UART), "
          "COM66 (/dev/ttyACM1, Pico)");
    // A root that does not exist lists nothing and gives this sentence.
    CHECK(PresentPortsText(PresentPorts(dir.Path() + "/nothing", "")) == "no serial port found");
}

TEST_CASE("with a port folder only its comN entries are listed, and a failed open names them") {
    TempPortDir dir;
    PtyBoard board(dir.Path(), 19);
    const std::string slave = board.SlavePath();
    const fs::path folder = dir.Path();
    // A dangling link, the dead com5, is not listed; neither are notes.txt or "com", which carry
    // no number.
    fs::create_symlink(folder / "gone", folder / "com5"); // a board unplugged
    std::ofstream(folder / "notes.txt") << "not a port\n";
    std::ofstream(folder / "com") << "no number\n";

    // With a port folder, the device-tree root is not used: only com19 is listed, with the pty's
    // slave path.
    CHECK(PresentPortsText(PresentPorts("/nonexistent", dir.Path())) ==
          "19  " + slave + "  pseudo-terminal");

    testing::ProgramFixture f;
    f.state.ports.portDir = dir.Path();
    std::vector<std::string> lines;
    f.program.SetDiagnosticSink([&](const std::string& line) { lines.push_back(line); });
    // There is no com7 entry, so the open fails, and the single line ends with the ports that are
    // present.
    f.window.port = "7";
    f.program.ConnectDevice();
    CHECK_FALSE(f.program.Link().IsOpen());
    REQUIRE(lines.size() == 1);
    const std::string tail = "; ports present: COM19 (" + slave + ", pseudo-terminal)";
    REQUIRE(lines[0].size() > tail.size());
    CHECK(lines[0].substr(lines[0].size() - tail.size()) == tail);
    // rfind from position 0 checks that the line starts with this prefix.
    CHECK(lines[0].rfind("horavox: cannot open COM7 (" + dir.Path() + "/com7): ", 0) == 0);
}
#endif
