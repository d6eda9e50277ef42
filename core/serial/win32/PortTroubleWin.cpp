// Why a COM port cannot be had on Windows, in words a user can act on.
#include "serial/PortList.h"
#include "serial/win32/WinPort.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace horavox {

namespace {

// What USB-serial drivers answer after the computer slept or the adapter was pulled: every
// call fails until the adapter is plugged in again.
bool AdapterGone(unsigned long error) {
    return error == ERROR_GEN_FAILURE || error == ERROR_BAD_COMMAND ||
           error == ERROR_OPERATION_ABORTED || error == ERROR_DEVICE_REMOVED;
}

const char* const kReplug = "请拔下转换器再插上，然后按“连接”";

} // namespace

PortTrouble OpenTroubleOfError(unsigned long error, const std::string& message) {
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
        return {"端口正被其他程序使用", "请先关闭它，再按“连接”"};
    if (AdapterGone(error))
        return {"转换器没有响应（休眠或拔出之后常见）", kReplug};
    return {message, {}};
}

PortTrouble LostTroubleOfError(unsigned long error, const std::string& message) {
    // A line whose far end went away answers a read with a broken pipe (Wine, for one).
    if (AdapterGone(error) || error == ERROR_BROKEN_PIPE)
        return {"设备已拔出或没有响应", kReplug};
    return {"读写失败：" + message, "请按“连接”重新打开"};
}

PortTrouble ExplainOpenFailure(const OpenFailure& failure, const std::string& /*device*/) {
    if (failure.missing)
        return {"没有这个端口", PresentPortsInChinese(PresentPorts())};
    return OpenTroubleOfError(static_cast<unsigned long>(failure.error), failure.reason);
}

} // namespace horavox
