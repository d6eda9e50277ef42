// Apart from the rest: <asm/termbits.h> cannot share a file with <termios.h>.
#include "LineState.h"

#include <cerrno>
#include <cstring>

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace horavox::drivers {

bool ReadLineState(const std::string& device, LineState& state, std::string& error) {
    // Root may open a device that another descriptor holds with TIOCEXCL.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "open " + device + ": " + std::strerror(errno);
        return false;
    }
    struct termios2 tio {};
    const bool read = ioctl(fd, TCGETS2, &tio) == 0;
    if (!read)
        error = "TCGETS2 " + device + ": " + std::strerror(errno);
    ::close(fd);
    if (!read)
        return false;
    state.inputSpeed = tio.c_ispeed;
    state.outputSpeed = tio.c_ospeed;
    state.eightBits = (tio.c_cflag & CSIZE) == CS8;
    state.parity = (tio.c_cflag & PARENB) != 0;
    state.twoStopBits = (tio.c_cflag & CSTOPB) != 0;
    state.hardwareFlow = (tio.c_cflag & CRTSCTS) != 0;
    state.receiverOn = (tio.c_cflag & CREAD) != 0;
    return true;
}

} // namespace horavox::drivers
