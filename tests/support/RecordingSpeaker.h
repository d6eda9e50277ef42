#pragma once

#include "program/Speaker.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace horavox::testing {

// Stands in for the computer's sound output and keeps what it was asked to play.
class RecordingSpeaker final : public Speaker {
public:
    // Each Play's codes, in order.
    std::vector<std::vector<std::int32_t>> played;

    void Play(std::vector<std::int32_t> codes) override { played.push_back(std::move(codes)); }
};

} // namespace horavox::testing
