#include "serial/SerialLink.h"

#include "serial/NativePort.h"
#include "serial/PortList.h"
#include "serial/PortPath.h"

#include <cstdio>

namespace horavox {

SerialLink::SerialLink(std::function<void()> wake) : wake_(std::move(wake)) {
    diagnostic_ = [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
}

SerialLink::~SerialLink() {
    Close();
}

void SerialLink::Diagnose(const std::string& line) {
    if (diagnostic_)
        diagnostic_(line);
}

bool SerialLink::Open() {
    Close();
    openTrouble_ = {};
    const std::string name = "COM" + std::to_string(portNumber_);
    devicePath_ = PortDevicePath(portNumber_);
    if (devicePath_.empty()) {
        const std::vector<PresentPort> present = PresentPorts();
        Diagnose("horavox: cannot open " + name + ": no device is mapped to this port number " +
                 "(COM1-96, or set HORAVOX_PORT_DIR); " + PresentPortsInOneLine(present));
        openTrouble_ = {"没有这个端口", PresentPortsInChinese(present)};
        return false;
    }
    // A rate of 0 is what an empty or non-numeric baud box gives; no driver runs a line at
    // it, and some would take it as "hang up".
    if (settings_.baudRate <= 0) {
        Diagnose("horavox: cannot open " + name + " (" + devicePath_ + "): baud rate " +
                 std::to_string(settings_.baudRate) + " is not supported");
        openTrouble_ = {"不支持波特率 " + std::to_string(settings_.baudRate),
                        "请填写开发板的波特率，例如 9600"};
        return false;
    }
    OpenFailure failure;
    port_ = NativePort::Open(devicePath_, settings_, wake_, failure);
    if (!port_) {
        openTrouble_ = ExplainOpenFailure(failure, devicePath_);
        std::string line =
            "horavox: cannot open " + name + " (" + devicePath_ + "): " + failure.reason;
        if (!failure.hint.empty())
            line += "; " + failure.hint;
        // A port that is not there is most often a wrong number: name the right ones.
        if (failure.missing)
            line += "; " + PresentPortsInOneLine(PresentPorts());
        Diagnose(line);
        return false;
    }
    return true;
}

bool SerialLink::Send(std::string_view bytes) {
    if (!IsOpen())
        return false;
    if (bytes.empty())
        return true;
    const std::size_t written = port_->Write(bytes);
    if (written == bytes.size())
        return true;
    if (written > 0)
        port_->MarkLost("a write stopped after " + std::to_string(written) + " of " +
                            std::to_string(bytes.size()) +
                            " bytes, so the board would read every later code out of step",
                        {"写入中途停止，开发板会读错之后的音符", "请按“连接”重新打开"});
    return false;
}

void SerialLink::Close() {
    if (port_) {
        ++generation_;
        port_.reset();
    }
}

bool SerialLink::IsOpen() const {
    return port_ && !port_->Lost();
}

std::size_t SerialLink::Queued() const {
    return port_ ? port_->Queued() : 0;
}

bool SerialLink::DeliverPending() {
    if (!port_)
        return true;
    const std::uint64_t generation = generation_;
    // The reader pushes its last bytes before it marks the line lost, so when the flag is
    // seen here first, everything the line ever delivered is in what is queued now.
    const bool lost = port_->Lost();
    const bool caughtUp = port_->TakeReceived(kDeliverySlice, delivering_);
    // A local copy: a handler may reopen or close the link, which must not pull the
    // bytes out from under this loop.
    std::vector<std::uint8_t> batch;
    batch.swap(delivering_);
    for (std::uint8_t byte : batch) {
        if (generation != generation_)
            return true;
        if (byteReceived_)
            byteReceived_(static_cast<std::int32_t>(byte));
    }
    batch.clear();
    if (delivering_.capacity() < batch.capacity())
        delivering_.swap(batch);
    if (lost && caughtUp && generation == generation_) {
        // Bytes received before the hang-up are delivered above, then the port is closed.
        Diagnose("horavox: lost COM" + std::to_string(portNumber_) + " (" + devicePath_ +
                 "): " + port_->LostReason() + "; press 连接 to open it again");
        const PortTrouble trouble = port_->LostTrouble();
        Close();
        if (lineLost_)
            lineLost_(trouble);
    }
    return caughtUp;
}

} // namespace horavox
