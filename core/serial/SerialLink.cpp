#include "serial/SerialLink.h"

#include "serial/PortPath.h"

namespace horavox {

SerialLink::SerialLink(std::function<void()> wake, const PortSetup& setup)
    : wake_(std::move(wake)), setup_(setup) {}

SerialLink::~SerialLink() {
    Close();
}

bool SerialLink::Open() {
    Close();
    openError_ = {};
    devicePath_ = PortDevicePath(portNumber_, setup_.portDir);
    if (devicePath_.empty()) {
        openError_.problem = PortProblem::NotMapped;
    } else if (settings_.baudRate <= 0) {
        // A rate of 0 is what an empty or non-numeric baud box gives; no driver runs a line
        // at it, and some would take it as "hang up".
        openError_.problem = PortProblem::BaudRate;
        openError_.baud = settings_.baudRate;
        openError_.device = devicePath_;
    } else {
        port_ = setup_.open(devicePath_, settings_, wake_, openError_);
        if (port_)
            return true;
        if (!openError_)
            openError_.problem = PortProblem::SystemError; // an opener that said nothing
    }
    // A number that leads nowhere is most often a wrong one: the right ones go with it.
    if (openError_.problem == PortProblem::NotMapped ||
        openError_.problem == PortProblem::NoSuchDevice)
        openError_.present = setup_.Present();
    return false;
}

bool SerialLink::Send(std::string_view bytes) {
    if (!IsOpen())
        return false;
    if (bytes.empty())
        return true;
    const std::size_t written = port_->Write(bytes);
    if (written == bytes.size())
        return true;
    if (written > 0) {
        PortError stopped;
        stopped.problem = PortProblem::WriteStopped;
        stopped.step = PortStep::Write;
        stopped.device = devicePath_;
        stopped.written = written;
        stopped.total = bytes.size();
        port_->MarkLost(std::move(stopped));
    }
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
        // Bytes received before the loss are delivered above, then the port is closed.
        PortError error = port_->LostError();
        if (error.device.empty())
            error.device = devicePath_;
        Close();
        if (lineLost_)
            lineLost_(error);
    }
    return caughtUp;
}

} // namespace horavox
