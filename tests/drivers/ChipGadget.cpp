#include "ChipGadget.h"

#include "BoardServer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <endian.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace horavox::drivers {

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfigfs = "/sys/kernel/config/usb_gadget";

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value & 0xffffu);
    return text;
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The function's descriptors: one vendor interface with bulk in, bulk out and, if the chip
// has one, an interrupt in endpoint, at full speed. Requests to the device itself reach the
// function too: the chips' vendor requests go there.
std::vector<std::uint8_t> Descriptors(const UsbChip::Identity& id) {
    const int endpoints = id.interruptPacket ? 3 : 2;
    std::vector<std::uint8_t> body;
    PutLe(body, static_cast<std::uint32_t>(1 + endpoints), 4); // fs_count
    body.insert(body.end(), {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, 0, 0,
                             static_cast<std::uint8_t>(endpoints), USB_CLASS_VENDOR_SPEC, 0, 0, 0});
    auto endpoint = [&](std::uint8_t address, std::uint8_t type, std::uint16_t size,
                        std::uint8_t interval) {
        body.insert(body.end(), {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, address, type});
        PutLe(body, size, 2);
        body.push_back(interval);
    };
    endpoint(1 | USB_DIR_IN, USB_ENDPOINT_XFER_BULK, 64, 0);
    endpoint(2 | USB_DIR_OUT, USB_ENDPOINT_XFER_BULK, 64, 0);
    if (id.interruptPacket)
        endpoint(3 | USB_DIR_IN, USB_ENDPOINT_XFER_INT, id.interruptPacket, 1);
    std::vector<std::uint8_t> blob;
    PutLe(blob, FUNCTIONFS_DESCRIPTORS_MAGIC_V2, 4);
    PutLe(blob, static_cast<std::uint32_t>(12 + body.size()), 4);
    PutLe(blob, FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_ALL_CTRL_RECIP, 4);
    blob.insert(blob.end(), body.begin(), body.end());
    return blob;
}

std::vector<std::uint8_t> NoStrings() {
    std::vector<std::uint8_t> blob;
    PutLe(blob, FUNCTIONFS_STRINGS_MAGIC, 4);
    PutLe(blob, 16, 4);
    PutLe(blob, 0, 4); // str_count
    PutLe(blob, 0, 4); // lang_count
    return blob;
}

} // namespace

ChipGadget::ChipGadget(std::unique_ptr<UsbChip> chip, std::string gadgetDir, std::string udc)
    : chip_(std::move(chip)), gadgetDir_(std::move(gadgetDir)), udc_(std::move(udc)) {}

ChipGadget::~ChipGadget() {
    // The threads wait in the kernel for the host and end with the process.
    for (std::thread& t : threads_)
        t.detach();
    for (int fd : {ep0_, bulkIn_, bulkOut_, interruptIn_, gadgetLine_, boardLine_})
        if (fd >= 0)
            ::close(fd);
}

std::unique_ptr<ChipGadget> ChipGadget::Create(std::unique_ptr<UsbChip> chip,
                                               const std::string& udc, std::string& error) {
    const UsbChip::Identity& id = chip->Id();
    const std::string dir = std::string(kConfigfs) + "/" + id.name;
    std::unique_ptr<ChipGadget> gadget(new ChipGadget(std::move(chip), dir, udc));
    if (!gadget->Start(error))
        return nullptr;
    return gadget;
}

bool ChipGadget::Start(std::string& error) {
    const UsbChip::Identity& id = chip_->Id();
    std::error_code ec;
    const std::string function = gadgetDir_ + "/functions/ffs." + id.name;
    const std::string strings = gadgetDir_ + "/strings/0x409";
    for (const std::string& d : {gadgetDir_, strings, gadgetDir_ + "/configs/c.1", function}) {
        fs::create_directory(d, ec);
        if (ec) {
            error = "mkdir " + d + ": " + ec.message();
            return false;
        }
    }
    // Full speed, as these chips are, whatever the UDC could do.
    if (!WriteFile(gadgetDir_ + "/idVendor", Hex4(id.vendor), error) ||
        !WriteFile(gadgetDir_ + "/idProduct", Hex4(id.product), error) ||
        !WriteFile(gadgetDir_ + "/bcdDevice", Hex4(id.bcdDevice), error) ||
        !WriteFile(gadgetDir_ + "/bDeviceClass", std::to_string(id.deviceClass), error) ||
        !WriteFile(gadgetDir_ + "/max_speed", "full-speed", error) ||
        !WriteFile(strings + "/product", id.productName, error) ||
        (!id.manufacturer.empty() &&
         !WriteFile(strings + "/manufacturer", id.manufacturer, error)) ||
        (!id.serial.empty() && !WriteFile(strings + "/serialnumber", id.serial, error)) ||
        !WriteFile(gadgetDir_ + "/configs/c.1/MaxPower", "100", error))
        return false;
    fs::create_symlink(function, gadgetDir_ + "/configs/c.1/ffs." + id.name, ec);
    if (ec) {
        error = "linking the function into the configuration: " + ec.message();
        return false;
    }

    ffsDir_ = "/run/ffs/" + id.name;
    fs::create_directories(ffsDir_, ec);
    if (::mount(id.name.c_str(), ffsDir_.c_str(), "functionfs", 0, nullptr) != 0) {
        error = "mount functionfs at " + ffsDir_ + ": " + std::strerror(errno);
        return false;
    }
    ep0_ = ::open((ffsDir_ + "/ep0").c_str(), O_RDWR | O_CLOEXEC);
    const auto descriptors = Descriptors(id);
    const auto noStrings = NoStrings();
    if (ep0_ < 0 || !WriteAll(ep0_, descriptors.data(), descriptors.size()) ||
        !WriteAll(ep0_, noStrings.data(), noStrings.size())) {
        error = "FunctionFS took no descriptors: " + std::string(std::strerror(errno));
        return false;
    }
    // ep1, ep2, ep3: the endpoints in the order the descriptors list them.
    bulkIn_ = ::open((ffsDir_ + "/ep1").c_str(), O_RDWR | O_CLOEXEC);
    bulkOut_ = ::open((ffsDir_ + "/ep2").c_str(), O_RDWR | O_CLOEXEC);
    if (id.interruptPacket)
        interruptIn_ = ::open((ffsDir_ + "/ep3").c_str(), O_RDWR | O_CLOEXEC);
    if (bulkIn_ < 0 || bulkOut_ < 0 || (id.interruptPacket && interruptIn_ < 0)) {
        error = "opening the endpoints: " + std::string(std::strerror(errno));
        return false;
    }
    int line[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) {
        error = "socketpair: " + std::string(std::strerror(errno));
        return false;
    }
    gadgetLine_ = line[0];
    boardLine_ = line[1];
    threads_.emplace_back([this] { AnswerControl(); });
    threads_.emplace_back([this] { CarryOut(); });
    threads_.emplace_back([this] { CarryIn(); });
    return true;
}

int ChipGadget::TakeBoardLine() {
    const int fd = boardLine_;
    boardLine_ = -1;
    return fd;
}

bool ChipGadget::Plug(std::string& error) {
    return WriteFile(gadgetDir_ + "/UDC", udc_, error);
}

bool ChipGadget::Unplug(std::string& error) {
    return WriteFile(gadgetDir_ + "/UDC", "", error);
}

std::string ChipGadget::Told() {
    std::lock_guard lock(chipMutex_);
    return chip_->Told().Text();
}

std::vector<std::string> ChipGadget::Requests() {
    std::lock_guard lock(chipMutex_);
    return requests_;
}

std::vector<std::string> ChipGadget::ToldHistory() {
    std::lock_guard lock(chipMutex_);
    return toldHistory_;
}

bool ChipGadget::RaiseErrors(const LineErrors& errors, std::uint8_t byte, std::string& error) {
    std::vector<Packet> packets;
    {
        std::lock_guard lock(chipMutex_);
        packets = chip_->ErrorPackets(errors, byte);
    }
    if (!Send(packets)) {
        error = "the host did not take the packets: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

bool ChipGadget::Send(const std::vector<Packet>& packets) {
    std::lock_guard lock(sendMutex_);
    for (const Packet& p : packets) {
        // One write is one packet (all of them are at most the endpoint's size).
        const int fd = p.interrupt ? interruptIn_ : bulkIn_;
        ssize_t n;
        do
            n = ::write(fd, p.bytes.data(), p.bytes.size());
        while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(p.bytes.size()))
            return false;
    }
    return true;
}

// ep0: the bus's events, and the control requests the driver sends, each answered or
// stalled as the chip would.
void ChipGadget::AnswerControl() {
    usb_functionfs_event events[4];
    int lastError = 0;
    for (;;) {
        const ssize_t n = ::read(ep0_, events, sizeof events);
        if (n < 0) {
            // EIDRM: a request the host gave up on before it was answered (the bus's next
            // event cancels it); the driver's next requests must still be answered.
            if (errno == EINTR || errno == EAGAIN || errno == EIDRM)
                continue;
            if (errno == EBADF) // the gadget is going with its process
                return;
            if (errno != lastError)
                std::fprintf(stderr, "%s gadget: ep0 read: %s\n", chip_->Id().name.c_str(),
                             std::strerror(errno));
            lastError = errno;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof events[0]; ++i) {
            if (events[i].type != FUNCTIONFS_SETUP)
                continue;
            const usb_ctrlrequest& s = events[i].u.setup;
            ControlRequest r{s.bRequestType, s.bRequest, le16toh(s.wValue), le16toh(s.wIndex),
                             le16toh(s.wLength)};
            if (r.ToHost()) {
                std::optional<Bytes> answer;
                {
                    std::lock_guard lock(chipMutex_);
                    answer = chip_->Read(r);
                    requests_.push_back(r.Text() + (answer ? "" : " stalled"));
                }
                if (answer) {
                    if (answer->size() > r.length)
                        answer->resize(r.length);
                    (void)!::write(ep0_, answer->data(), answer->size());
                } else {
                    (void)!::read(ep0_, nullptr, 0); // a read on an IN request stalls it
                }
                continue;
            }
            // The host may see a request with data done before the data is read here: the
            // chip is held until it has taken it, so that what it was told is never asked
            // in between.
            std::lock_guard lock(chipMutex_);
            Bytes data(r.length);
            if (r.length > 0) {
                const ssize_t got = ::read(ep0_, data.data(), data.size());
                if (got < 0 && errno != EIDRM) // EIDRM: the host gave up on it
                    std::fprintf(stderr, "%s gadget: ep0 data of %s: %s\n",
                                 chip_->Id().name.c_str(), r.Text().c_str(), std::strerror(errno));
                data.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            }
            const bool known = chip_->Write(r, data);
            // One with data was taken with its data (FunctionFS ends it there): it can only be
            // refused, not stalled.
            requests_.push_back(r.Text() + (known ? "" : r.length == 0 ? " stalled" : " refused"));
            if (std::string told = chip_->Told().Text();
                toldHistory_.empty() || toldHistory_.back() != told)
                toldHistory_.push_back(std::move(told));
            if (r.length == 0) {
                if (known)
                    (void)!::read(ep0_, nullptr, 0); // the status stage
                else
                    (void)!::write(ep0_, nullptr, 0); // a write on an OUT request stalls it
            }
        }
    }
}

// Host to board: what the driver sends on bulk out goes to the board's line.
void ChipGadget::CarryOut() {
    std::uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(bulkOut_, buffer, sizeof buffer);
        if (n > 0) {
            if (!WriteAll(gadgetLine_, buffer, static_cast<std::size_t>(n)))
                return;
        } else if (n < 0 && errno != EINTR) {
            // Unplugged meanwhile: the next read waits until the host configures it again.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// Board to host: the board's bytes go out on bulk in, framed as the chip frames them.
void ChipGadget::CarryIn() {
    std::uint8_t buffer[256];
    for (;;) {
        const ssize_t n = ::read(gadgetLine_, buffer, sizeof buffer);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::vector<Packet> packets;
        {
            std::lock_guard lock(chipMutex_);
            packets = chip_->DataPackets(Bytes(buffer, buffer + n));
        }
        // Bytes on their way when the device is pulled out are lost, as on a chip; later
        // ones wait until the host configures it again.
        Send(packets);
    }
}

} // namespace horavox::drivers
