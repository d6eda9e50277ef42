// What a system error on a COM port stands for on Windows.
#include "serial/win32/WinPort.h"

#include <windows.h>

namespace horavox {

namespace {

// What USB-serial drivers answer after the computer slept or the adapter was pulled: every
// call fails until the adapter is plugged in again.
bool AdapterGone(unsigned long error) {
    return error == ERROR_GEN_FAILURE || error == ERROR_BAD_COMMAND ||
           error == ERROR_OPERATION_ABORTED || error == ERROR_DEVICE_REMOVED;
}

} // namespace

PortProblem ProblemOfOpenError(unsigned long error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return PortProblem::NoSuchDevice;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
        return PortProblem::InUse;
    if (AdapterGone(error))
        return PortProblem::Unresponsive;
    return PortProblem::SystemError;
}

PortProblem ProblemOfLostLine(unsigned long error) {
    // A line whose far end went away answers a read with a broken pipe (Wine, for one).
    if (AdapterGone(error) || error == ERROR_BROKEN_PIPE)
        return PortProblem::AdapterGone;
    return PortProblem::LineFailed;
}

} // namespace horavox
