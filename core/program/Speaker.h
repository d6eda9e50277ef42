#pragma once

#include <cstdint>
#include <vector>

namespace horavox {

// The computer's own sound output, as a front-end offers it: 测试音乐 plays a melody there
// when no board is connected.
class Speaker {
public:
    // Starts playing the samples (mono, 16 bits) in the background and returns at once;
    // whatever this speaker was still playing stops first. With no sound device it does
    // nothing (and may say so once on standard error).
    virtual void Play(std::vector<std::int16_t> samples, int sampleRate) = 0;

protected:
    ~Speaker() = default;
};

} // namespace horavox
