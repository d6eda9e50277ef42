#pragma once

#include "sound/NoteSound.h"

#include <cstdint>
#include <string>
#include <vector>

namespace horavox::board {

// The board's recordings sound as the program's 测试音乐 does (RenderMelody in the core).
inline constexpr int kWavSampleRate = kSoundSampleRate;

// A mono 16-bit PCM WAV file. False if it could not be written.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples,
              int sampleRate = kWavSampleRate);

// Where melody `number` goes: the first to `path` itself, later ones with "-<number>"
// before the extension (chime.wav, chime-2.wav, ...).
std::string WavPathFor(const std::string& path, int number);

} // namespace horavox::board
