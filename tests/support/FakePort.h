#pragma once

// Ports of the tests' own, handed to a link in place of the platform's: each open, write,
// byte and hang-up happens on cue, with no device, no pty and no waiting on a real line. The
// same on Linux and under Wine. No test framework.

#include "serial/Port.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace horavox::testing {

// The tests' hand on every port a link opens through Setup().
class FakePorts {
public:
    FakePorts() = default;
    // The ports it opens and its setup point back at it.
    FakePorts(const FakePorts&) = delete;
    FakePorts& operator=(const FakePorts&) = delete;

    // What the next opens do: fail with this error when it has a problem.
    PortError refuse;
    // What a write does: lets this many bytes through in all, then writes nothing more (a
    // line that stopped taking bytes; the write's time-out ran out).
    std::size_t writable = static_cast<std::size_t>(-1);
    // ... or fails outright, as the system would with this error (a problem of its own).
    PortError writeFails;
    // The ports there are, as the port box's tooltip and the sentences list them.
    std::vector<PresentPort> present;

    // Where a link finds these ports.
    const PortSetup& Setup() { return setup_; }

    int Opens() const { return opens_; }
    // The device the last open was asked for.
    const std::string& Device() const { return device_; }
    // Everything the links wrote, in order.
    std::string Written() const {
        std::lock_guard lock(state_->mutex);
        return state_->written;
    }
    // Bytes the board sends, as a reader thread would queue them.
    void Receive(std::string_view bytes) {
        if (Port* port = Open())
            port->Deliver(bytes);
    }
    // The driver counts these errors on the line; the link takes them with its next bytes.
    void CountLineErrors(const LineErrors& errors) {
        std::lock_guard lock(state_->mutex);
        state_->lineErrors += errors;
    }
    // The line goes away, as an unplugged adapter's does.
    void HangUp(PortProblem problem = PortProblem::HungUp, int error = 0,
                const std::string& text = {}) {
        PortError lost;
        lost.problem = problem;
        lost.step = PortStep::Read;
        lost.systemError = error;
        lost.systemText = text;
        if (Port* port = Open())
            port->MarkLost(std::move(lost));
    }
    // Whether a port of these is open now (opened and not yet closed by its link).
    bool IsOpen() const { return state_->open != nullptr; }

private:
    struct Shared;
    class Port final : public QueuedPort {
    public:
        Port(std::shared_ptr<Shared> shared, std::function<void()> wake)
            : QueuedPort(std::move(wake), kDefaultQueueCapacity), shared_(std::move(shared)) {}
        ~Port() override {
            queue_.Stop();
            std::lock_guard lock(shared_->mutex);
            if (shared_->open == this)
                shared_->open = nullptr;
        }
        std::size_t Write(std::string_view bytes) override {
            if (Lost())
                return 0;
            PortError failed;
            {
                std::lock_guard lock(shared_->mutex);
                const FakePorts& cues = *shared_->owner;
                if (!cues.writeFails) {
                    const std::size_t done = shared_->written.size();
                    const std::size_t room = cues.writable > done ? cues.writable - done : 0;
                    const std::size_t n = bytes.size() < room ? bytes.size() : room;
                    shared_->written.append(bytes.substr(0, n));
                    return n;
                }
                failed = cues.writeFails;
            }
            // Outside the lock: marking the line lost wakes the link.
            failed.step = PortStep::Write;
            MarkLost(std::move(failed));
            return 0;
        }
        LineErrors TakeLineErrors() override {
            std::lock_guard lock(shared_->mutex);
            return std::exchange(shared_->lineErrors, LineErrors{});
        }
        void Deliver(std::string_view bytes) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
            queue_.Push(std::span<const std::uint8_t>(data, bytes.size()));
        }

    private:
        std::shared_ptr<Shared> shared_;
    };
    struct Shared {
        std::mutex mutex;
        FakePorts* owner = nullptr;
        Port* open = nullptr;
        std::string written;
        LineErrors lineErrors;
    };

    Port* Open() {
        std::lock_guard lock(state_->mutex);
        return state_->open;
    }

    std::shared_ptr<Shared> state_ = [this] {
        auto shared = std::make_shared<Shared>();
        shared->owner = this;
        return shared;
    }();
    int opens_ = 0;
    std::string device_;
    PortSetup setup_{"",
                     [this](const std::string& device, const LineSettings&,
                            std::function<void()> wake,
                            PortError& error) -> std::unique_ptr<horavox::Port> {
                         ++opens_;
                         device_ = device;
                         if (refuse) {
                             error = refuse;
                             error.device = device;
                             return nullptr;
                         }
                         auto port = std::make_unique<Port>(state_, std::move(wake));
                         std::lock_guard lock(state_->mutex);
                         state_->open = port.get();
                         return port;
                     },
                     [this](const std::string&) { return present; }};
};

} // namespace horavox::testing
