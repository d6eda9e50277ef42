#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace horavox {

// How the board sounds its note codes, for hearing a melody on the computer: numbered
// notation with L1 = C4, M1 = C5, H1 = C6 (major scale, equal temperament), one tone per
// code for the 500 ms between notes.

inline constexpr int kSoundSampleRate = 22050;

// The pitch of a code in Hz; 0 for a code the board does not sound (0, or outside 1..21).
double NoteFrequency(std::int32_t code);

// Mono 16-bit PCM: a sine tone of NoteFrequency per code, each exactly one note pause long,
// with a few milliseconds of fade at both ends so that notes do not click; silence for a
// code without a pitch.
std::vector<std::int16_t> RenderMelody(const std::vector<std::int32_t>& codes,
                                       int sampleRate = kSoundSampleRate);

// The samples of RenderMelody made a piece at a time, as a player asks for them, so that a
// melody of any length costs its codes and not its samples (500 ms of them per code).
// Pieces of any size give the same samples as RenderMelody in one go.
class MelodyStream {
public:
    explicit MelodyStream(std::vector<std::int32_t> codes, int sampleRate = kSoundSampleRate);

    // Fills `out` with the next samples and returns how many it filled: all of `out`, or
    // fewer at the end of the melody (0 once it is over).
    std::size_t Fill(std::span<std::int16_t> out);
    bool Done() const { return note_ >= codes_.size(); }
    int SampleRate() const { return sampleRate_; }

private:
    std::vector<std::int32_t> codes_;
    int sampleRate_;
    std::size_t toneSamples_; // one note pause
    std::size_t note_ = 0;    // the code sounding now
    std::size_t at_ = 0;      // the next sample within it
    double frequency_ = 0.0;  // its pitch
};

// The same samples as the bytes of a WAV file (RIFF, PCM, mono, 16 bits), for a player that
// takes a whole file from memory and for writing one to disk.
std::string WavFileBytes(const std::vector<std::int16_t>& samples,
                         int sampleRate = kSoundSampleRate);

} // namespace horavox
