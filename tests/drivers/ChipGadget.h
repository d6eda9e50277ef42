#pragma once

// A USB-serial chip played by this machine as a USB device (a gadget), for the chip's real
// driver on the other side of dummy_hcd: configfs describes the device (the chip's ids and
// names, full speed), FunctionFS carries its one interface (bulk in, bulk out and the chip's
// interrupt endpoint, if it has one). A thread answers the control requests the driver
// sends; two more move bytes between the bulk endpoints and a socket whose other end is the
// board's line. Linux only, as root.

#include "UsbChip.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace horavox::drivers {

class ChipGadget {
public:
    // Makes the gadget (its configfs folder and its FunctionFS mount under /run/ffs/ both
    // named `chip->Id().name`), ready to be plugged into `udc`. Null, with the reason in `error`,
    // when it cannot.
    static std::unique_ptr<ChipGadget> Create(std::unique_ptr<UsbChip> chip, const std::string& udc,
                                              std::string& error);
    ~ChipGadget();
    ChipGadget(const ChipGadget&) = delete;
    ChipGadget& operator=(const ChipGadget&) = delete;

    // The board's end of the line; the caller owns it once taken (-1 after the first time).
    int TakeBoardLine();
    // Puts the device on the bus, or takes it off, through the gadget's UDC file.
    bool Plug(std::string& error);
    bool Unplug(std::string& error);
    // What the driver set the chip's UART to.
    std::string Told();
    // Sends what the chip sends when it received bytes badly: `errors` of them, read as
    // `byte`. Waits until the host took it (the port must be open).
    bool RaiseErrors(const LineErrors& errors, std::uint8_t byte, std::string& error);
    // The control requests the driver sent so far, in order, as "c0 5f 0000 0000 2".
    std::vector<std::string> Requests();
    // Every setting of the UART the driver made so far, each as Told says it, in order.
    std::vector<std::string> ToldHistory();

private:
    ChipGadget(std::unique_ptr<UsbChip> chip, std::string gadgetDir, std::string udc);
    bool Start(std::string& error);
    void AnswerControl();
    void CarryOut();
    void CarryIn();
    bool Send(const std::vector<Packet>& packets);

    std::unique_ptr<UsbChip> chip_;
    std::mutex chipMutex_; // the chip and the request log, between ep0 and the commands
    std::mutex sendMutex_; // one sender at a time on the endpoints to the host
    std::vector<std::string> requests_;
    std::vector<std::string> toldHistory_;
    std::string gadgetDir_;
    std::string udc_;
    std::string ffsDir_;
    int ep0_ = -1;
    int bulkIn_ = -1;
    int bulkOut_ = -1;
    int interruptIn_ = -1;
    int gadgetLine_ = -1;
    int boardLine_ = -1;
    std::vector<std::thread> threads_;
};

} // namespace horavox::drivers
