#include "UsbChip.h"

#include <array>
#include <cstdio>
#include <map>

namespace horavox::drivers {

namespace {

constexpr std::uint8_t kVendorToDevice = 0x40;
constexpr std::uint8_t kVendorFromDevice = 0xc0;
constexpr std::uint8_t kVendorToInterface = 0x41;
constexpr std::uint8_t kVendorFromInterface = 0xc1;
constexpr std::uint8_t kClassToInterface = 0x21;
constexpr std::uint8_t kClassFromInterface = 0xa1;
constexpr std::size_t kBulkPacket = 64; // full speed

std::uint32_t Le32(const Bytes& data, std::size_t at) {
    if (data.size() < at + 4)
        return 0;
    return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
           static_cast<std::uint32_t>(data[at + 2]) << 16 |
           static_cast<std::uint32_t>(data[at + 3]) << 24;
}

void PutLe32(Bytes& data, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Parity as the CDC line coding and the CP210x and FTDI registers number it.
char ParityOf(unsigned code) {
    static constexpr std::array<char, 5> kParity = {'N', 'O', 'E', 'M', 'S'};
    return code < kParity.size() ? kParity[code] : '?';
}

const char* StopBitsOf(unsigned code) {
    return code == 0 ? "1" : code == 1 ? "1.5" : code == 2 ? "2" : "?";
}

// WCH CH340/CH341 (ch341): vendor requests to the device, a register file behind 0x95/0x9a.
class Ch341 final : public UsbChip {
public:
    Ch341() {
        // The modem inputs read inverted: none of CTS, DSR, RI, DCD is asserted.
        registers_[0x06] = 0xff;
        registers_[0x07] = 0xee;
    }
    const Identity& Id() const override { return id_; }

    std::optional<Bytes> Read(const ControlRequest& r) override {
        if (r.requestType != kVendorFromDevice)
            return std::nullopt;
        switch (r.request) {
        case 0x5f: return Bytes{kVersion, 0x00}; // the chip's version
        case 0x95: // two registers, named by the low and the high byte of wValue
            return Bytes{registers_[static_cast<std::uint8_t>(r.value)],
                         registers_[static_cast<std::uint8_t>(r.value >> 8)]};
        default: return std::nullopt;
        }
    }

    bool Write(const ControlRequest& r, const Bytes&) override {
        if (r.requestType != kVendorToDevice)
            return false;
        switch (r.request) {
        case 0xa1: return true; // serial init
        case 0x9a:              // two registers at once
            registers_[static_cast<std::uint8_t>(r.value)] = static_cast<std::uint8_t>(r.index);
            registers_[static_cast<std::uint8_t>(r.value >> 8)] =
                static_cast<std::uint8_t>(r.index >> 8);
            return true;
        case 0xa4: modemControl_ = static_cast<std::uint8_t>(~r.value); return true;
        default: return false;
        }
    }

    Uart Told() const override {
        Uart uart;
        // Prescaler register 0x12: ps in bits 0-1, the base clock's halving in bit 2;
        // register 0x13: 256 - divisor.
        const auto prescaler = registers_.count(0x12) ? registers_.at(0x12) : 0;
        const unsigned divisor = 0x100u - (registers_.count(0x13) ? registers_.at(0x13) : 0u);
        const unsigned ps = prescaler & 3u;
        const unsigned fact = (prescaler >> 2) & 1u;
        const unsigned clockDivisor = 1u << (12 - 3 * ps - fact);
        uart.baud = registers_.count(0x13) ? 48000000u / (clockDivisor * divisor) : 0u;
        const std::uint8_t lcr = registers_.count(0x18) ? registers_.at(0x18) : 0;
        uart.dataBits = 5 + (lcr & 0x03);
        uart.parity = !(lcr & 0x08)  ? 'N'
                      : (lcr & 0x20) ? ((lcr & 0x10) ? 'S' : 'M')
                                     : ((lcr & 0x10) ? 'E' : 'O');
        uart.stopBits = (lcr & 0x04) ? "2" : "1";
        uart.dtr = (modemControl_ & 0x20) != 0;
        uart.rts = (modemControl_ & 0x40) != 0;
        return uart;
    }

private:
    // 0x30 and later keep the line control in register 0x18 (older ones elsewhere).
    static constexpr std::uint8_t kVersion = 0x31;
    Identity id_{"ch341", 0x1a86, 0x7523, 0x0264, 0xff, "", "USB Serial", "", 8};
    std::map<std::uint8_t, std::uint8_t> registers_;
    std::uint8_t modemControl_ = 0;
};

// Silicon Labs CP2102 (cp210x): requests to the interface, the part number as a vendor
// request to the device, and line errors as escape sequences in the data once asked for.
class Cp2102 final : public UsbChip {
public:
    const Identity& Id() const override { return id_; }

    std::optional<Bytes> Read(const ControlRequest& r) override {
        if (r.requestType == kVendorFromDevice && r.request == 0xff && r.value == 0x370b) {
            // The part number. Asked again with a length of 2, a genuine CP2102 sends
            // two bytes (counterfeits one, and have no event mode).
            return Bytes{0x02, 0x00};
        }
        if (r.requestType != kVendorFromInterface)
            return std::nullopt;
        switch (r.request) {
        case 0x04: // line control
            return Bytes{static_cast<std::uint8_t>(lineControl_),
                         static_cast<std::uint8_t>(lineControl_ >> 8)};
        case 0x08: // modem status: DTR, RTS as set; no input asserted
            return Bytes{static_cast<std::uint8_t>((dtr_ ? 0x01 : 0) | (rts_ ? 0x02 : 0))};
        case 0x10: return Bytes(19, 0); // comm status: no errors, queues empty
        case 0x14: return flow_;        // flow control block
        case 0x1d: {
            Bytes baud(4);
            PutLe32(baud, 0, baud_);
            return baud;
        }
        default: return std::nullopt;
        }
    }

    bool Write(const ControlRequest& r, const Bytes& data) override {
        if (r.requestType != kVendorToInterface)
            return false;
        switch (r.request) {
        case 0x00: // the UART on or off; off ends the event mode too
            enabled_ = r.value != 0;
            if (!enabled_)
                escape_ = 0;
            return true;
        case 0x03: lineControl_ = r.value; return true;
        case 0x05: return true; // break
        case 0x07:              // modem handshaking: bits 8 and 9 say which to change
            if (r.value & 0x0100)
                dtr_ = (r.value & 0x01) != 0;
            if (r.value & 0x0200)
                rts_ = (r.value & 0x02) != 0;
            return true;
        case 0x12: return true; // purge
        case 0x13:              // flow control block: DTR and RTS states live here too
            if (data.size() != 16)
                return false;
            flow_ = data;
            dtr_ = (Le32(data, 0) & 0x03) == 0x01;
            rts_ = (Le32(data, 4) & 0xc0) == 0x40;
            return true;
        case 0x15: escape_ = static_cast<std::uint8_t>(r.value); return true; // event mode
        case 0x19: return data.size() == 6;                                   // special characters
        case 0x1e:
            if (data.size() != 4)
                return false;
            baud_ = Le32(data, 0);
            return true;
        default: return false;
        }
    }

    Uart Told() const override {
        Uart uart;
        uart.baud = enabled_ ? baud_ : 0;
        uart.dataBits = (lineControl_ >> 8) & 0x0f;
        uart.parity = ParityOf((lineControl_ >> 4) & 0x0f);
        uart.stopBits = StopBitsOf(lineControl_ & 0x0f);
        uart.dtr = dtr_;
        uart.rts = rts_;
        return uart;
    }

    std::vector<Packet> DataPackets(const Bytes& data) const override {
        if (escape_ == 0)
            return UsbChip::DataPackets(data);
        Bytes escaped;
        for (std::uint8_t byte : data) {
            escaped.push_back(byte);
            if (byte == escape_)
                escaped.push_back(0x00);
        }
        return UsbChip::DataPackets(escaped);
    }

    std::vector<Packet> ErrorPackets(const LineErrors& errors, std::uint8_t byte) const override {
        if (escape_ == 0)
            return UsbChip::ErrorPackets(errors, byte);
        // ESC 1 LSR byte: a byte received with a line error; ESC 2 LSR: the status alone.
        std::vector<Packet> packets;
        for (int i = 0; i < errors.frame; ++i)
            packets.push_back({false, {escape_, 0x01, 0x08, byte}});
        for (int i = 0; i < errors.parity; ++i)
            packets.push_back({false, {escape_, 0x01, 0x04, byte}});
        for (int i = 0; i < errors.overrun; ++i)
            packets.push_back({false, {escape_, 0x02, 0x02}});
        return packets;
    }

private:
    Identity id_{"cp210x",
                 0x10c4,
                 0xea60,
                 0x0100,
                 0x00,
                 "Silicon Labs",
                 "CP2102 USB to UART Bridge Controller",
                 "0001",
                 0};
    bool enabled_ = false;
    std::uint32_t baud_ = 9600;
    std::uint16_t lineControl_ = 0x0800;
    bool dtr_ = false;
    bool rts_ = false;
    // DTR inactive, RTS inactive, no handshaking; the limits as the chip starts.
    Bytes flow_ = {0x00, 0, 0, 0, 0x00, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0};
    std::uint8_t escape_ = 0; // 0: no events in the data
};

// Prolific PL2303TA (pl2303): vendor registers read and written one at a time, the CDC
// line coding and control lines, and the UART's status on the interrupt endpoint.
class Pl2303 final : public UsbChip {
public:
    const Identity& Id() const override { return id_; }

    std::optional<Bytes> Read(const ControlRequest& r) override {
        if (r.requestType == kVendorFromDevice && r.request == 0x01) {
            // 0x8080 answers on a TA (and an HX), not on the later "G" chips.
            const auto it = registers_.find(static_cast<std::uint8_t>(r.value & 0x7f));
            return Bytes{it == registers_.end() ? std::uint8_t{0} : it->second};
        }
        if (r.requestType == kClassFromInterface && r.request == 0x21)
            return lineCoding_;
        return std::nullopt;
    }

    bool Write(const ControlRequest& r, const Bytes& data) override {
        if (r.requestType == kVendorToDevice && r.request == 0x01) {
            registers_[static_cast<std::uint8_t>(r.value)] = static_cast<std::uint8_t>(r.index);
            return true;
        }
        if (r.requestType != kClassToInterface)
            return false;
        switch (r.request) {
        case 0x20:
            if (data.size() != 7)
                return false;
            lineCoding_ = data;
            return true;
        case 0x22: controlLines_ = static_cast<std::uint8_t>(r.value); return true;
        case 0x23: return true; // break
        default: return false;
        }
    }

    Uart Told() const override {
        Uart uart;
        const Bytes& c = lineCoding_;
        if (c[3] & 0x80) {
            // A divisor (TA): 12 MHz * 32 / (mantissa * 2^exponent).
            const unsigned mantissa = (c[1] & 0x07u) << 8 | c[0];
            const unsigned exponent = ((c[1] >> 4) & 0x0eu) | (c[2] & 0x01u);
            uart.baud = mantissa ? (384000000u / mantissa) >> exponent : 0u;
        } else {
            uart.baud = Le32(c, 0);
        }
        uart.stopBits = StopBitsOf(c[4]);
        uart.parity = ParityOf(c[5]);
        uart.dataBits = c[6];
        uart.dtr = (controlLines_ & 0x01) != 0;
        uart.rts = (controlLines_ & 0x02) != 0;
        return uart;
    }

    std::vector<Packet> ErrorPackets(const LineErrors& errors, std::uint8_t byte) const override {
        // The UART state (byte 8 of the interrupt packet) flags the next bulk packet.
        std::vector<Packet> packets;
        auto flagged = [&](int count, std::uint8_t state) {
            for (int i = 0; i < count; ++i) {
                Bytes status(10, 0);
                status[8] = state;
                packets.push_back({true, status});
                packets.push_back({false, {byte}});
            }
        };
        flagged(errors.frame, 0x10);
        flagged(errors.parity, 0x20);
        flagged(errors.overrun, 0x40);
        return packets;
    }

private:
    Identity id_{
        "pl2303", 0x067b, 0x2303, 0x0300, 0x00, "Prolific Technology Inc.", "USB-Serial Controller",
        "",       10};
    std::map<std::uint8_t, std::uint8_t> registers_;
    Bytes lineCoding_ = {0x80, 0x25, 0x00, 0x00, 0x00, 0x00, 0x08}; // 9600 8N1
    std::uint8_t controlLines_ = 0;
};

// FTDI FT232R (ftdi_sio): vendor requests to the device, and two status bytes in front of
// every bulk packet, whose second one carries the line errors.
class Ft232r final : public UsbChip {
public:
    const Identity& Id() const override { return id_; }

    std::optional<Bytes> Read(const ControlRequest& r) override {
        if (r.requestType != kVendorFromDevice)
            return std::nullopt;
        switch (r.request) {
        case 0x05: return Bytes{kModemStatus, kLineStatus};
        case 0x0a: return Bytes{latency_};
        case 0x0c: return Bytes{0x00};       // the pins
        case 0x90: return Bytes{0x00, 0x00}; // an empty EEPROM: no CBUS pin is a GPIO
        default: return std::nullopt;
        }
    }

    bool Write(const ControlRequest& r, const Bytes&) override {
        if (r.requestType != kVendorToDevice)
            return false;
        switch (r.request) {
        case 0x00: return true; // reset
        case 0x01:              // modem control: bits 8 and 9 say which line to change
            if (r.value & 0x0100)
                dtr_ = (r.value & 0x01) != 0;
            if (r.value & 0x0200)
                rts_ = (r.value & 0x02) != 0;
            return true;
        case 0x02: return true; // flow control
        case 0x03:
            divisor_ = static_cast<std::uint32_t>(r.value) | (r.index & 0x01u) << 16;
            return true;
        case 0x04: data_ = r.value; return true;
        case 0x06:
        case 0x07:
        case 0x0b: return true; // event and error characters, bit mode
        case 0x09: latency_ = static_cast<std::uint8_t>(r.value); return true;
        default: return false;
        }
    }

    Uart Told() const override {
        Uart uart;
        // 3 MHz over the divisor, whose 3 bits above the 14 of its whole part are eighths
        // in a scrambled order; 0 and 1 stand for 3 and 2 MBd.
        static constexpr std::array<unsigned, 8> kEighths = {0, 4, 2, 1, 3, 5, 6, 7};
        const unsigned whole = divisor_ & 0x3fffu;
        const unsigned eighths = kEighths[(divisor_ >> 14) & 0x07u];
        uart.baud = divisor_ == 0   ? 3000000u
                    : divisor_ == 1 ? 2000000u
                                    : 24000000u / (whole * 8 + eighths);
        uart.dataBits = data_ & 0xff;
        uart.parity = ParityOf((data_ >> 8) & 0x07u);
        uart.stopBits = StopBitsOf((data_ >> 11) & 0x07u);
        uart.dtr = dtr_;
        uart.rts = rts_;
        return uart;
    }

    std::vector<Packet> DataPackets(const Bytes& data) const override {
        std::vector<Packet> packets;
        for (std::size_t at = 0; at < data.size(); at += kBulkPacket - 2) {
            Packet p{false, {kModemStatus, kLineStatus}};
            const std::size_t end = std::min(data.size(), at + kBulkPacket - 2);
            p.bytes.insert(p.bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(end));
            packets.push_back(std::move(p));
        }
        return packets;
    }

    std::vector<Packet> ErrorPackets(const LineErrors& errors, std::uint8_t byte) const override {
        std::vector<Packet> packets;
        auto flagged = [&](int count, std::uint8_t error) {
            for (int i = 0; i < count; ++i)
                packets.push_back(
                    {false, {kModemStatus, static_cast<std::uint8_t>(kLineStatus | error), byte}});
        };
        flagged(errors.frame, 0x08);
        flagged(errors.parity, 0x04);
        flagged(errors.overrun, 0x02);
        return packets;
    }

private:
    static constexpr std::uint8_t kModemStatus = 0x01; // no modem input asserted
    static constexpr std::uint8_t kLineStatus = 0x60;  // transmitter empty
    Identity id_{"ft232r", 0x0403, 0x6001, 0x0600, 0x00, "FTDI", "FT232R USB UART", "HV0005", 0};
    bool dtr_ = false;
    bool rts_ = false;
    std::uint32_t divisor_ = 0x4138; // 9600
    std::uint16_t data_ = 0x0008;    // 8N1
    std::uint8_t latency_ = 16;
};

} // namespace

std::string ControlRequest::Text() const {
    char text[32];
    std::snprintf(text, sizeof text, "%02x %02x %04x %04x %u", requestType, request, value, index,
                  static_cast<unsigned>(length));
    return text;
}

std::string Uart::Text() const {
    return std::to_string(baud) + " baud " + std::to_string(dataBits) + parity + stopBits +
           ", DTR " + (dtr ? "on" : "off") + ", RTS " + (rts ? "on" : "off");
}

std::vector<Packet> UsbChip::DataPackets(const Bytes& data) const {
    std::vector<Packet> packets;
    for (std::size_t at = 0; at < data.size(); at += kBulkPacket) {
        const std::size_t end = std::min(data.size(), at + kBulkPacket);
        packets.push_back({false, Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                        data.begin() + static_cast<std::ptrdiff_t>(end))});
    }
    return packets;
}

std::vector<Packet> UsbChip::ErrorPackets(const LineErrors& errors, std::uint8_t byte) const {
    // Nothing marks the bytes: they arrive as read, and an overrun loses its byte.
    return DataPackets(Bytes(static_cast<std::size_t>(errors.frame + errors.parity), byte));
}

std::unique_ptr<UsbChip> MakeChip(std::string_view name) {
    if (name == "ch341")
        return std::make_unique<Ch341>();
    if (name == "cp210x")
        return std::make_unique<Cp2102>();
    if (name == "pl2303")
        return std::make_unique<Pl2303>();
    if (name == "ft232r")
        return std::make_unique<Ft232r>();
    return nullptr;
}

} // namespace horavox::drivers
