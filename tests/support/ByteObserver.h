#pragma once

#include "serial/SerialLink.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace horavox::testing {

// Sees every byte the link delivers, right after the window's own handler, for as long as
// it lives.
class ByteObserver {
public:
    ByteObserver(SerialLink& link, std::function<void(std::int32_t)> observe)
        : link_(link), original_(link.ByteReceived()) {
        link_.SetByteReceived(
            [original = original_, observe = std::move(observe)](std::int32_t value) {
                original(value);
                observe(value);
            });
    }
    ~ByteObserver() { link_.SetByteReceived(original_); }
    ByteObserver(const ByteObserver&) = delete;
    ByteObserver& operator=(const ByteObserver&) = delete;

private:
    SerialLink& link_;
    const SerialLink::ByteHandler original_;
};

} // namespace horavox::testing
