#include "serial/win32/WinPort.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace horavox {

std::string SystemMessage(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string message;
    if (n != 0 && text) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0,
                                             nullptr, nullptr);
        message.resize(static_cast<std::size_t>(size > 0 ? size : 0));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), message.data(), size, nullptr,
                            nullptr);
    }
    if (text)
        LocalFree(text);
    // Without its full stop, Latin or Chinese: the message is followed by more text.
    const std::string chineseStop = "\xE3\x80\x82";
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                    message.back() == ' ' || message.back() == '.')) {
            message.pop_back();
            trimmed = true;
        }
        if (message.size() >= 3 && message.compare(message.size() - 3, 3, chineseStop) == 0) {
            message.resize(message.size() - 3);
            trimmed = true;
        }
    }
    if (message.empty())
        message = "error " + std::to_string(error);
    return message;
}

namespace {

// The gap between bytes that ends a read: a report of the board (seven bytes at 9600 baud
// take 7 ms) comes in one piece, and the UI sees it at once.
constexpr DWORD kReadGapMs = 20;
// A read that comes back empty sooner than this is not a time-out; the reader waits out
// the rest before it reads again, so that a port that answers every read at once with
// nothing does not spin.
constexpr ULONGLONG kEmptyReadMs = 50;

bool IsReadTimeout(DWORD error) {
    return error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT;
}

BYTE StopBitsCode(std::int32_t stopBits) {
    switch (stopBits) {
    case 2: return ONE5STOPBITS;
    case 3: return TWOSTOPBITS;
    default: return ONESTOPBIT;
    }
}

PortError SystemFailure(PortProblem problem, PortStep step, DWORD error) {
    PortError e;
    e.problem = problem;
    e.step = step;
    e.systemError = static_cast<int>(error);
    e.systemText = SystemMessage(error);
    return e;
}

// The line as the board talks: 8 data bits, no parity, the stop bits asked for, no flow
// control, RTS on (DTR left as the driver has it).
bool ApplyLineSettings(HANDLE handle, const LineSettings& settings, PortError& error) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) {
        error = SystemFailure(PortProblem::NotSerial, PortStep::ReadSettings, GetLastError());
        return false;
    }
    dcb.BaudRate = static_cast<DWORD>(settings.baudRate);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = NOPARITY;
    dcb.fParity = settings.parityCheck ? TRUE : FALSE;
    dcb.StopBits = StopBitsCode(settings.stopBits);
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb)) {
        error = SystemFailure(PortProblem::SystemError, PortStep::ApplySettings, GetLastError());
        return false;
    }
    // A read returns once the bytes that came stop for 20 ms, or after 1000 ms with
    // nothing; a write of n bytes may take up to 1000 + 1000 * n ms. (The "return at once
    // with what is there" setting, MAXDWORD/MAXDWORD, is not honoured everywhere: Wine
    // holds such a read until 4096 bytes have gathered.)
    const auto timeout = static_cast<DWORD>(settings.ioTimeout.count());
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = kReadGapMs;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = timeout;
    timeouts.WriteTotalTimeoutMultiplier = timeout;
    timeouts.WriteTotalTimeoutConstant = timeout;
    if (!SetCommTimeouts(handle, &timeouts)) {
        error = SystemFailure(PortProblem::SystemError, PortStep::SetTimeouts, GetLastError());
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<WinPort> WinPort::Open(const std::string& path, const LineSettings& settings,
                                       std::function<void()> wake, PortError& error,
                                       std::size_t queueCapacity) {
    error = {};
    auto failed = [&](PortError e) {
        e.device = path;
        error = std::move(e);
        return nullptr;
    };
    // Share mode 0: nobody else may have the port while it is ours.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return failed(SystemFailure(ProblemOfOpenError(e), PortStep::Open, e));
    }
    PortError applying;
    if (!ApplyLineSettings(handle, settings, applying)) {
        CloseHandle(handle);
        return failed(std::move(applying));
    }
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);

    std::unique_ptr<WinPort> port(new WinPort(handle, settings, std::move(wake), queueCapacity));
    DCB applied{};
    applied.DCBlength = sizeof applied;
    if (GetCommState(handle, &applied)) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&applied);
        port->applied_.assign(bytes, bytes + sizeof applied);
    }
    port->stopEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!port->stopEvent_)
        return failed(
            SystemFailure(PortProblem::SystemError, PortStep::MakeWakeUp, GetLastError()));
    port->reader_ = std::thread([p = port.get()] { p->ReadLoop(); });
    return port;
}

std::unique_ptr<Port> OpenNativePort(const std::string& device, const LineSettings& settings,
                                     std::function<void()> wake, PortError& error) {
    return WinPort::Open(device, settings, std::move(wake), error);
}

WinPort::WinPort(void* handle, const LineSettings& settings, std::function<void()> wake,
                 std::size_t queueCapacity)
    : QueuedPort(std::move(wake), queueCapacity), handle_(handle), settings_(settings) {}

WinPort::~WinPort() {
    stopping_ = true;
    if (stopEvent_)
        SetEvent(stopEvent_);
    queue_.Stop();
    if (reader_.joinable())
        reader_.join();
    CloseHandle(handle_);
    if (stopEvent_)
        CloseHandle(stopEvent_);
}

void WinPort::LoseLine(unsigned long error, PortStep step) {
    PortError lost = SystemFailure(ProblemOfLostLine(error), step, error);
    if (error == 0)
        lost.systemText.clear();
    QueuedPort::MarkLost(std::move(lost));
}

void WinPort::ReadLoop() {
    std::uint8_t buffer[4096];
    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!ov.hEvent) {
        LoseLine(GetLastError(), PortStep::MakeWakeUp);
        return;
    }
    // Each call below is a request to the wineserver under Wine, and a wake-up of this thread
    // and of the server: ReadFile resets the event itself, and the stop is read from a flag
    // rather than asked of the event after every read.
    for (;;) {
        const ULONGLONG started = GetTickCount64();
        DWORD got = 0;
        DWORD error = 0;
        if (!ReadFile(handle_, buffer, sizeof buffer, &got, &ov)) {
            error = GetLastError();
            if (error == ERROR_IO_PENDING) {
                HANDLE waits[2] = {ov.hEvent, stopEvent_};
                if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    CancelIo(handle_);
                    GetOverlappedResult(handle_, &ov, &got, TRUE);
                    break; // asked to stop
                }
                error = GetOverlappedResult(handle_, &ov, &got, FALSE) ? 0 : GetLastError();
            }
        }
        if (stopping_)
            break;
        // A time-out is a quiet line (some drivers fail the read, others return nothing);
        // any other failure is a line that is gone (a hang-up fails every later read at
        // once), so the reader stops and the link says why.
        if (error != 0 && !IsReadTimeout(error) && error != ERROR_OPERATION_ABORTED) {
            LoseLine(error, PortStep::Read);
            break;
        }
        if (got > 0) {
            if (!queue_.Push({buffer, got}))
                break;
            continue;
        }
        const ULONGLONG took = GetTickCount64() - started;
        if (took < kEmptyReadMs &&
            WaitForSingleObject(stopEvent_, static_cast<DWORD>(kEmptyReadMs - took)) ==
                WAIT_OBJECT_0)
            break;
    }
    CloseHandle(ov.hEvent);
}

std::optional<LineChange> WinPort::CheckLine() {
    if (applied_.size() != sizeof(DCB))
        return std::nullopt;
    DCB ours{};
    std::memcpy(&ours, applied_.data(), sizeof ours);
    DCB now{};
    now.DCBlength = sizeof now;
    if (!GetCommState(handle_, &now))
        return std::nullopt;
    LineChange change;
    if (now.BaudRate != ours.BaudRate)
        change.baud = static_cast<std::int32_t>(now.BaudRate);
    change.parity = now.Parity != ours.Parity || now.fParity != ours.fParity;
    change.flowControl = now.fOutxCtsFlow != ours.fOutxCtsFlow ||
                         now.fOutxDsrFlow != ours.fOutxDsrFlow || now.fOutX != ours.fOutX ||
                         now.fInX != ours.fInX || now.fRtsControl != ours.fRtsControl;
    change.otherwise = now.ByteSize != ours.ByteSize || now.StopBits != ours.StopBits ||
                       now.fBinary != ours.fBinary || now.fDsrSensitivity != ours.fDsrSensitivity;
    if (change.baud == 0 && !change.parity && !change.flowControl && !change.otherwise)
        return std::nullopt;
    change.restored = SetCommState(handle_, &ours) != FALSE;
    return change;
}

LineErrors WinPort::TakeLineErrors() {
    DWORD errors = 0;
    if (!ClearCommError(handle_, &errors, nullptr))
        return {};
    return {(errors & CE_FRAME) != 0 ? 1u : 0u, (errors & CE_RXPARITY) != 0 ? 1u : 0u,
            (errors & (CE_OVERRUN | CE_RXOVER)) != 0 ? 1u : 0u};
}

std::size_t WinPort::Write(std::string_view bytes) {
    if (Lost())
        return 0;
    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!ov.hEvent) {
        // No write can be made: the melody would go nowhere without a word.
        LoseLine(GetLastError(), PortStep::Write);
        return 0;
    }
    DWORD written = 0;
    bool ok = WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &ov);
    if (!ok && GetLastError() == ERROR_IO_PENDING)
        ok = GetOverlappedResult(handle_, &ov, &written, TRUE); // bounded by the time-outs
    const DWORD error = ok ? 0 : GetLastError();
    CloseHandle(ov.hEvent);
    if (!ok && error != ERROR_OPERATION_ABORTED && error != ERROR_TIMEOUT &&
        error != ERROR_SEM_TIMEOUT)
        LoseLine(error, PortStep::Write);
    return written;
}

} // namespace horavox
