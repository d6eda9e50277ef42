#pragma once

// USB-serial chips as their Linux drivers meet them: the device's ids and names, its
// answers to the vendor and class requests the driver sends, what the driver set its UART
// to, and how the board's bytes and its line errors reach the host. Pure logic: the
// FunctionFS gadget (ChipGadget) carries it on a USB bus.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace horavox::drivers {

using Bytes = std::vector<std::uint8_t>;

// A control request as the device receives it (the setup packet).
struct ControlRequest {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;

    bool ToHost() const { return (requestType & 0x80) != 0; }
    // "c0 5f 0000 0000 2", as a USB analyser shows it.
    std::string Text() const;
};

// The chip's UART as its driver last set it.
struct Uart {
    std::uint32_t baud = 0; // the rate the chip runs at for what it was told
    int dataBits = 8;
    char parity = 'N';          // N, O, E, M or S
    std::string stopBits = "1"; // 1, 1.5 or 2
    bool dtr = false;
    bool rts = false;

    // "9615 baud 8N1, DTR on, RTS on"
    std::string Text() const;
};

// Bytes the chip received badly from the board.
struct LineErrors {
    int frame = 0;
    int parity = 0;
    int overrun = 0;
};

// One USB packet to the host, on the bulk or the interrupt endpoint.
struct Packet {
    bool interrupt = false;
    Bytes bytes;
};

class UsbChip {
public:
    struct Identity {
        std::string name; // what the tests call it: ch341, cp210x, pl2303, ft232r
        std::uint16_t vendor = 0;
        std::uint16_t product = 0;
        std::uint16_t bcdDevice = 0;
        std::uint8_t deviceClass = 0;
        std::string manufacturer; // empty: none, as on a CH340
        std::string productName;
        std::string serial; // empty: none
        // The interrupt endpoint's packet size; 0 when the chip has none.
        std::uint16_t interruptPacket = 0;
    };

    virtual ~UsbChip() = default;
    virtual const Identity& Id() const = 0;
    // The answer to a request that reads (the host takes at most its length); nothing
    // stalls the request, as the chip does with one it does not know.
    virtual std::optional<Bytes> Read(const ControlRequest& request) = 0;
    // A request that writes, with its data; false refuses it (a request without data is
    // stalled; one with data has been taken with it already).
    virtual bool Write(const ControlRequest& request, const Bytes& data) = 0;
    virtual Uart Told() const = 0;
    // The board's bytes as the chip sends them, one bulk packet each.
    virtual std::vector<Packet> DataPackets(const Bytes& data) const;
    // What the chip sends when it received `errors` bytes badly, each of them read as
    // `byte`: the same as DataPackets for a chip that cannot say so.
    virtual std::vector<Packet> ErrorPackets(const LineErrors& errors, std::uint8_t byte) const;
};

// "ch341", "cp210x", "pl2303" or "ft232r"; null for any other name.
std::unique_ptr<UsbChip> MakeChip(std::string_view name);

} // namespace horavox::drivers
