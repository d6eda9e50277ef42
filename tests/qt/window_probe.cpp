// A second process for the fault tests: the program's window run the way main() runs it,
// with the clicks a user would make, so that a test can watch how the process ends.
//
//   window_probe close-on-request  connects (按钮1) and prints "connected"; prints "flooded"
//                                  once it has received four delivery slices' worth and its
//                                  link's queue still holds more than a slice (it is behind);
//                                  closes the window once anything arrives on standard
//                                  input, printing "closing N open|closed" first (N =
//                                  bytes received so far)
//   window_probe until-signal      as main() runs the window, ended by a signal: connects
//                                  (按钮1), prints "connected", and runs until SIGTERM, SIGHUP
//                                  or SIGINT closes the window

#include "Commands.h"
#include "MainWindow.h"
#include "program/ProgramState.h"
#include "serial/SerialLink.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include <cstdlib>

#include <poll.h>

namespace {

int CloseOnRequest(int argc, char* argv[]) {
    QApplication app(argc, argv);
    horavox::ApplyDesignFont(app);
    horavox::ProgramState state;
    if (const char* portDir = std::getenv("HORAVOX_PORT_DIR"))
        state.ports.portDir = portDir;
    horavox::MainWindow window(state);
    window.ShowCentred();
    long long received = 0;
    constexpr long long kSlice = static_cast<long long>(horavox::SerialLink::kDeliverySlice);
    bool flooded = false;
    auto original = window.端口1->ByteReceived();
    window.端口1->SetByteReceived([&, original](std::int32_t value) {
        original(value);
        // Looked at once a page: the queue's size is taken under its lock.
        if (++received % 4096 != 0 || flooded || received < 4 * kSlice ||
            window.端口1->Queued() <= horavox::SerialLink::kDeliverySlice)
            return;
        flooded = true;
        std::printf("flooded\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(0, window.按钮1, [&] {
        window.按钮1->click();
        std::printf("connected\n");
        std::fflush(stdout);
    });
    // The request reaches the window the way a window manager's close does: as an event
    // the loop takes whenever it gets to it.
    std::atomic<bool> done{false};
    std::thread request([&] {
        pollfd in{0, POLLIN, 0};
        while (!done && ::poll(&in, 1, 100) == 0) {
        }
        if (done || !(in.revents & POLLIN))
            return;
        QMetaObject::invokeMethod(
            &window,
            [&] {
                std::printf("closing %lld %s\n", received,
                            window.端口1->IsOpen() ? "open" : "closed");
                std::fflush(stdout);
                window.close();
            },
            Qt::QueuedConnection);
    });
    QApplication::exec();
    done = true;
    request.join();
    return 0;
}

int UntilSignal(int argc, char* argv[]) {
    QApplication app(argc, argv);
    horavox::ApplyDesignFont(app);
    horavox::ProgramState state;
    if (const char* portDir = std::getenv("HORAVOX_PORT_DIR"))
        state.ports.portDir = portDir;
    horavox::MainWindow window(state);
    horavox::CloseOnTerminationSignals(window);
    window.ShowCentred();
    QTimer::singleShot(0, window.按钮1, [&] {
        window.按钮1->click();
        std::printf("connected %s\n", window.端口1->IsOpen() ? "open" : "closed");
        std::fflush(stdout);
    });
    QApplication::exec();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::strcmp(argv[1], "close-on-request") == 0)
        return CloseOnRequest(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "until-signal") == 0)
        return UntilSignal(argc, argv);
    std::fprintf(stderr, "usage: window_probe close-on-request|until-signal\n");
    return 2;
}
