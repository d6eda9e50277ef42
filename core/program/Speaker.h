#pragma once

#include <cstdint>
#include <vector>

namespace horavox {

// The computer's own sound output, as a front-end offers it: 测试音乐 plays a melody there
// when no board is connected.
class Speaker {
public:
    // Starts sounding the note codes (as MelodyStream renders them) in the background and
    // returns at once, whatever the melody's length: the samples are made on the player's
    // thread a piece at a time while it plays. Whatever this speaker was still playing
    // stops first. With no sound device it does nothing (and may say so once on standard
    // error).
    virtual void Play(std::vector<std::int32_t> codes) = 0;

protected:
    ~Speaker() = default;
};

} // namespace horavox
