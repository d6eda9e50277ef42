#pragma once

#include "program/Speaker.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace horavox::testing {

// Stands in for the computer's sound output and keeps what it was asked to play.
class RecordingSpeaker final : public Speaker {
public:
    // Each Play's samples and rate, in order.
    std::vector<std::vector<std::int16_t>> played;
    std::vector<int> rates;

    void Play(std::vector<std::int16_t> samples, int sampleRate) override {
        played.push_back(std::move(samples));
        rates.push_back(sampleRate);
    }
};

} // namespace horavox::testing
