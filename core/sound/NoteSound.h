#pragma once

#include <cstdint>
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

// The same samples as the bytes of a WAV file (RIFF, PCM, mono, 16 bits), for a player that
// takes a whole file from memory and for writing one to disk.
std::string WavFileBytes(const std::vector<std::int16_t>& samples,
                         int sampleRate = kSoundSampleRate);

} // namespace horavox
