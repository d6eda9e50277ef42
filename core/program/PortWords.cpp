/*
 * Puts a PortError into words. TroubleOf gives the window a Chinese reason and advice for each
 * problem, while OpenFailedLine and LostLine build English lines for standard error from the same
 * fields. Shared helpers name the processes holding a port, list the ports present, and build the
 * udev match or rule the advice quotes. Permission advice depends on the device's group: joining
 * it is advised only for a serial group, otherwise a udev rule for dialout is suggested.
 */
#include "program/PortWords.h"

namespace horavox {

namespace {

// Advice endings shared by several troubles below.
const char* const kPressConnect = "再按“连接”";
const char* const kReplug = "请拔下转换器再插上，然后按“连接”";
const char* const kReopen = "请按“连接”重新打开";

// "（minicom，进程 4242；screen，进程 4300）", empty for none.
std::string HoldersInChinese(const std::vector<PortHolder>& holders) {
    // The brackets appear only when there is a holder to name.
    return holders.empty() ? std::string() : "（" + HoldersText(holders, true) + "）";
}

// " (minicom, pid 4242; screen, pid 4300)", empty for none.
std::string HoldersInEnglish(const std::vector<PortHolder>& holders) {
    return holders.empty() ? std::string() : " (" + HoldersText(holders, false) + ")";
}

std::string UdevRuleFor(const DeviceOwner& owner) {
    // The rule matches the device by its kernel name.
    return "SUBSYSTEM==\"tty\", KERNEL==\"" + owner.kernel + "\", GROUP=\"dialout\", MODE=\"0660\"";
}

// The udev match of a ModemManager rule: the USB ids when known, else the kernel's name.
std::string ModemManagerMatch(const PortError& error) {
    const std::string& id = error.usbId;
    // An id without a colon cannot be split into vendor and product, so the kernel name is matched
    // instead; an id "1234:5678" becomes idVendor "1234" and idProduct "5678".
    if (id.empty() || id.find(':') == std::string::npos)
        return "KERNEL==\"" + error.kernelName + "\"";
    return "ATTRS{idVendor}==\"" + id.substr(0, id.find(':')) + "\", ATTRS{idProduct}==\"" +
           id.substr(id.find(':') + 1) + "\"";
}

// The advice depends on the device's group. A serial group is one to join; any other group needs
// an administrator's udev rule, and the reason then shows the owner, group and mode.
PortTrouble PermissionTrouble(const PortError& error) {
    // Without owner details, only the bare reason is given, with no advice.
    if (!error.ownerKnown)
        return {"没有权限打开设备", {}};
    const DeviceOwner& owner = error.owner;
    if (owner.serialGroup)
        return {"没有权限打开设备", "请把用户加入 " + owner.group + " 组（sudo usermod -aG " +
                                        owner.group + " $USER），然后重新登录"};
    // Any other group (root above all) is no group to join just to reach a port: joining
    // it would hand the user far more than the device.
    return {"没有权限打开设备（属于用户 " + owner.user + "、组 " + owner.group + "，权限 " +
                owner.mode + "）",
            "请管理员用 udev 规则把它交给 dialout 组，例如 " + UdevRuleFor(owner)};
}

// The English counterpart of PermissionTrouble's advice, appended after the system text; it is
// empty when the owner is unknown.
std::string PermissionHint(const PortError& error) {
    if (!error.ownerKnown)
        return {};
    const DeviceOwner& owner = error.owner;
    if (owner.serialGroup)
        return "add your user to the group " + owner.group +
               " that owns the device, e.g. 'sudo usermod -aG " + owner.group +
               " $USER', then log in again";
    return "the device belongs to user " + owner.user + " and group " + owner.group +
           " with mode " + owner.mode +
           ", which is not meant for users to join; ask the administrator to give it to the "
           "dialout group, e.g. with a udev rule such as " +
           UdevRuleFor(owner);
}

// The system's words, after what the port was doing when it said them.
std::string StepInChinese(const PortError& error) {
    // Steps without a Chinese prefix, Wait, Read and Write among them, give the system text alone.
    switch (error.step) {
    case PortStep::ReadSettings: return "无法读取串口参数：" + error.systemText;
    case PortStep::ApplySettings: return "驱动不接受串口参数：" + error.systemText;
    case PortStep::SetTimeouts: return "无法设置超时：" + error.systemText;
    case PortStep::MakeWakeUp: return "无法建立读取线程：" + error.systemText;
    default: return error.systemText;
    }
}

// Unlike StepInChinese, this has English words for Wait, Read and Write too.
std::string StepInEnglish(const PortError& error) {
    const std::string& text = error.systemText;
    switch (error.step) {
    case PortStep::ReadSettings: return "cannot read the line settings: " + text;
    case PortStep::ApplySettings: return "the driver refused the line settings: " + text;
    case PortStep::SetTimeouts: return "cannot set the time-outs: " + text;
    case PortStep::MakeWakeUp: return "cannot create the reader's wake-up: " + text;
    case PortStep::Wait: return "waiting for data failed: " + text;
    case PortStep::Read: return "reading failed: " + text;
    case PortStep::Write: return "writing failed: " + text;
    // With no system text, the system error number is printed instead, as in "error 5".
    default: return text.empty() ? "error " + std::to_string(error.systemError) : text;
    }
}

std::string OpenReasonInEnglish(const PortError& error) {
    // Problems without a case of their own fall back to the wording for the step.
    switch (error.problem) {
    case PortProblem::BaudRate: {
        std::string reason = "baud rate " + std::to_string(error.baud) + " is not supported";
        // The system text is appended only when there is one.
        return error.systemText.empty() ? reason : reason + ": " + error.systemText;
    }
    case PortProblem::StopBits: return "one and a half stop bits cannot be used with 8 data bits";
    case PortProblem::NoSuchDevice:
        return error.systemText + "; " + PresentPortsInOneLine(error.present);
    case PortProblem::SeizedByBrltty:
        return error.systemText +
               "; the braille display service brltty took the CH340/CH341 "
               "adapter (" +
               error.usbId + "), so it has no serial port";
    case PortProblem::InUse:
        // A lock file, when found, is named along with any holders.
        if (!error.lockPath.empty())
            return "the port is locked by another program (" + error.lockPath + ")" +
                   HoldersInEnglish(error.holders);
        return "the port is in use by another program" + HoldersInEnglish(error.holders);
    case PortProblem::ModemManager:
        return error.systemText +
               "; ModemManager is probing this new device; wait a few "
               "seconds, or keep it away with a udev rule " +
               ModemManagerMatch(error) + ", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
    case PortProblem::Permission: {
        const std::string hint = PermissionHint(error);
        return hint.empty() ? error.systemText : error.systemText + "; " + hint;
    }
    case PortProblem::NotSerial: return "not a serial port: " + error.systemText;
    default: return StepInEnglish(error);
    }
}

// Words for a line that was open and went away.
std::string LostReasonInEnglish(const PortError& error) {
    switch (error.problem) {
    case PortProblem::HungUp:
        // A hang-up with no system error is a plain unplug or close. With an error, a failed wait
        // is worded by its step, and anything else quotes the system text.
        if (error.systemError == 0)
            return "the line hung up (device unplugged or closed)";
        return error.step == PortStep::Wait ? StepInEnglish(error)
                                            : "the line hung up: " + error.systemText;
    case PortProblem::WriteStopped:
        // With 2 of 4 bytes written, this reads "a write stopped after 2 of 4 bytes, ...".
        return "a write stopped after " + std::to_string(error.written) + " of " +
               std::to_string(error.total) +
               " bytes, so the board would read every later code out of step";
    default: return StepInEnglish(error);
    }
}

} // namespace

// Holders are joined with semicolons. A holder with no name is shown by its pid alone, "进程 4242"
// or "pid 4242".
std::string HoldersText(const std::vector<PortHolder>& holders, bool chinese) {
    std::string text;
    for (const PortHolder& h : holders) {
        if (!text.empty())
            text += chinese ? "；" : "; ";
        if (chinese)
            text += (h.name.empty() ? std::string("进程") : h.name + "，进程") + " " +
                    std::to_string(h.pid);
        else
            text +=
                (h.name.empty() ? std::string() : h.name + ", ") + "pid " + std::to_string(h.pid);
    }
    return text;
}

// Each problem gets a reason and, where the user can do something, advice; the other cases leave
// the advice empty.
PortTrouble TroubleOf(const PortError& error) {
    switch (error.problem) {
    // No problem gives an empty reason and empty advice.
    case PortProblem::None: return {};
    case PortProblem::NotMapped:
    // An unmapped port number and a missing device get the same words, with the ports present as
    // advice.
    case PortProblem::NoSuchDevice: return {"没有这个端口", PresentPortsInChinese(error.present)};
    case PortProblem::SeizedByBrltty: {
        std::string rule = error.usbId;
        // For the rule-file advice, the id's colon becomes a slash, so "1234:5678" is quoted as
        // "1234/5678".
        if (const auto colon = rule.find(':'); colon != std::string::npos)
            rule[colon] = '/';
        const std::string reason =
            "盲文显示服务 brltty 接管了 CH340/CH341 转换器（" + error.usbId + "），所以它没有串口";
        // Without a known rules file, the advice is to stop the service or name its driver. With
        // one, it is to copy the rules file and remove the adapter's line from the copy.
        if (error.brlttyRules.empty())
            return {reason,
                    "不必卸载 brltty：它作为系统服务自动识别盲文显示器。没有盲文显示器的话，"
                    "运行 sudo systemctl disable --now brltty；有的话，在 /etc/brltty.conf "
                    "中写明它的 braille-driver（不用 auto）。然后重新插入转换器"};
        return {reason, "不必卸载 brltty：把 " + error.brlttyRules +
                            " 复制到 /etc/udev/rules.d/，在副本中删去含 " + rule +
                            " 的一行，然后重新插入转换器"};
    }
    case PortProblem::BaudRate:
        return {"不支持波特率 " + std::to_string(error.baud), "请填写开发板的波特率，例如 9600"};
    case PortProblem::StopBits: return {"8 个数据位不能用 1.5 个停止位", {}};
    // When holders were sought, none found gives "使用它的程序", one gives "它", and more give "这些程序".
    case PortProblem::InUse:
        // Where the holders could not be looked for (Windows), "it" is the port's holder.
        return {"端口正被其他程序使用" + HoldersInChinese(error.holders),
                std::string("请先关闭") +
                    (!error.holdersSought || error.holders.size() == 1 ? "它"
                     : error.holders.empty()                           ? "使用它的程序"
                                                                       : "这些程序") +
                    "，" + kPressConnect};
    case PortProblem::ModemManager:
        // Offers both waiting and a udev match that keeps ModemManager away from the device.
        return {"ModemManager 正在探测这个设备（新插入的 ttyACM 设备会被它占用几秒）",
                std::string("请稍等几秒") + kPressConnect +
                    "；要它不再碰这个设备，请加 udev 规则 " + ModemManagerMatch(error) +
                    ", ENV{ID_MM_DEVICE_IGNORE}=\"1\""};
    case PortProblem::Permission: return PermissionTrouble(error);
    case PortProblem::NotSerial: return {"不是串口：" + error.systemText, {}};
    case PortProblem::Unresponsive: return {"转换器没有响应（休眠或拔出之后常见）", kReplug};
    case PortProblem::SystemError: return {StepInChinese(error), {}};
    case PortProblem::HungUp: return {"设备已拔出", "插回后请按“连接”"};
    case PortProblem::AdapterGone: return {"设备已拔出或没有响应", kReplug};
    case PortProblem::WriteStopped: return {"写入中途停止，开发板会读错之后的音符", kReopen};
    case PortProblem::LineFailed: return {"读写失败：" + error.systemText, kReopen};
    }
    // Reached only for a problem value outside the cases above, and gives empty texts like None.
    return {};
}

std::string OpenFailedLine(std::int32_t port, const PortError& error) {
    const std::string name = "COM" + std::to_string(port);
    // An unmapped number has no device name to show, so it gets its own line naming the accepted
    // range and the directory variable.
    if (error.problem == PortProblem::NotMapped)
        return "horavox: cannot open " + name +
               ": no device is mapped to this port number (COM1-96, or set HORAVOX_PORT_DIR); " +
               PresentPortsInOneLine(error.present);
    return "horavox: cannot open " + name + " (" + error.device +
           "): " + OpenReasonInEnglish(error);
}

std::string LostLine(std::int32_t port, const PortError& error) {
    // Every lost line ends by telling the user to reconnect.
    return "horavox: lost COM" + std::to_string(port) + " (" + error.device +
           "): " + LostReasonInEnglish(error) + "; press 连接 to open it again";
}

// An empty list gives one fixed sentence rather than an empty one.
std::string PresentPortsInOneLine(const std::vector<PresentPort>& ports) {
    if (ports.empty())
        return "no serial port is present";
    std::string line = "ports present:";
    for (const PresentPort& port : ports) {
        // A space introduces the first port and commas the rest, as in "ports present: COM3
        // (ttyUSB0), COM4 (ttyACM0, USB serial)".
        line += (&port == &ports.front() ? " COM" : ", COM") + std::to_string(port.number) + " (" +
                port.device;
        if (!port.description.empty())
            line += ", " + port.description;
        line += ")";
    }
    return line;
}

std::string PresentPortsInChinese(const std::vector<PresentPort>& ports) {
    // With no ports, the sentence says so rather than leaving the list empty.
    return ports.empty() ? "现在没有任何串口" : "现有端口：" + PortsInChinese(ports);
}

std::string PortsInChinese(const std::vector<PresentPort>& ports) {
    std::string text;
    for (const PresentPort& port : ports) {
        if (&port != &ports.front())
            text += "、";
        const std::string com = "COM" + std::to_string(port.number);
        // A description that already names the port as "(COMn)" is shown as it is, so the number
        // is not printed twice.
        if (port.description.find("(" + com + ")") != std::string::npos) {
            text += port.description;
            continue;
        }
        text += com;
        // The bracket shows the device name only when it differs from COMn, then the description;
        // a port whose device is COMn and which has no description is shown as plain COMn.
        if (port.device != com || !port.description.empty()) {
            text += "（";
            if (port.device != com)
                text += port.device + (port.description.empty() ? "" : "，");
            text += port.description + "）";
        }
    }
    return text;
}

std::string PresentPortsText(const std::vector<PresentPort>& ports) {
    // Otherwise each port gets its own line, with number, device and description separated by two
    // spaces, as in "3  ttyUSB0  USB serial".
    if (ports.empty())
        return "no serial port found";
    std::string text;
    for (const PresentPort& port : ports) {
        if (!text.empty())
            text += '\n';
        text += std::to_string(port.number) + "  " + port.device;
        if (!port.description.empty())
            text += "  " + port.description;
    }
    return text;
}

} // namespace horavox
