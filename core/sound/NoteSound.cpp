#include "sound/NoteSound.h"

#include "board/Melody.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace horavox {

namespace {

constexpr std::array<int, 7> kMajorScale = {0, 2, 4, 5, 7, 9, 11}; // semitones above do
constexpr std::int32_t kHighestCode = 21;
// Half of full scale: loud enough to hear, with room so that a player's resampling never
// clips.
constexpr double kAmplitude = 0.5 * 32767;
constexpr double kFadeSeconds = 0.005;

void PutLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// One note pause in samples.
std::size_t NoteSamples(int sampleRate) {
    if (sampleRate <= 0)
        return 0;
    return static_cast<std::size_t>(sampleRate * std::chrono::duration<double>(kNotePause).count());
}

// Sample `i` of a tone of `toneSamples`, faded in and out. Each note starts at phase 0, so
// a note's samples depend on nothing before it.
std::int16_t ToneSample(double frequency, std::size_t i, std::size_t toneSamples, int sampleRate) {
    const double t = static_cast<double>(i) / sampleRate;
    const double edge = static_cast<double>(std::min(i, toneSamples - 1 - i));
    const double gain = std::min(1.0, edge / (kFadeSeconds * sampleRate));
    return static_cast<std::int16_t>(
        std::lround(kAmplitude * gain * std::sin(2 * std::numbers::pi * frequency * t)));
}

} // namespace

double NoteFrequency(std::int32_t code) {
    if (code < 1 || code > kHighestCode)
        return 0.0;
    const int octave = (code - 1) / 7;
    const int semitonesAboveA4 =
        12 * octave + kMajorScale[static_cast<std::size_t>((code - 1) % 7)] - 9;
    return 440.0 * std::pow(2.0, semitonesAboveA4 / 12.0);
}

MelodyStream::MelodyStream(std::vector<std::int32_t> codes, int sampleRate)
    : codes_(std::move(codes)), sampleRate_(sampleRate), toneSamples_(NoteSamples(sampleRate)) {
    if (toneSamples_ == 0)
        note_ = codes_.size(); // no rate, no sound
    else if (!codes_.empty())
        frequency_ = NoteFrequency(codes_.front());
}

std::size_t MelodyStream::Fill(std::span<std::int16_t> out) {
    std::size_t filled = 0;
    while (filled < out.size() && !Done()) {
        const std::size_t n = std::min(out.size() - filled, toneSamples_ - at_);
        std::int16_t* to = out.data() + filled;
        if (frequency_ <= 0.0) {
            std::fill(to, to + n, std::int16_t{0});
        } else {
            for (std::size_t k = 0; k < n; ++k)
                to[k] = ToneSample(frequency_, at_ + k, toneSamples_, sampleRate_);
        }
        filled += n;
        at_ += n;
        if (at_ == toneSamples_) {
            at_ = 0;
            if (++note_ < codes_.size())
                frequency_ = NoteFrequency(codes_[note_]);
        }
    }
    return filled;
}

std::vector<std::int16_t> RenderMelody(const std::vector<std::int32_t>& codes, int sampleRate) {
    // The whole melody at once, note by note: what the virtual board writes to a file, and
    // what MelodyStream's pieces must add up to.
    const std::size_t toneSamples = NoteSamples(sampleRate);
    std::vector<std::int16_t> samples;
    samples.reserve(toneSamples * codes.size());
    for (std::int32_t code : codes) {
        const double frequency = NoteFrequency(code);
        for (std::size_t i = 0; i < toneSamples; ++i)
            samples.push_back(frequency <= 0.0 ? std::int16_t{0}
                                               : ToneSample(frequency, i, toneSamples, sampleRate));
    }
    return samples;
}

std::string WavFileBytes(const std::vector<std::int16_t>& samples, int sampleRate) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    PutLE(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLE(out, 16, 4);                                         // fmt chunk size
    PutLE(out, 1, 2);                                          // PCM
    PutLE(out, 1, 2);                                          // mono
    PutLE(out, static_cast<std::uint32_t>(sampleRate), 4);     // samples per second
    PutLE(out, static_cast<std::uint32_t>(sampleRate) * 2, 4); // bytes per second
    PutLE(out, 2, 2);                                          // bytes per frame
    PutLE(out, 16, 2);                                         // bits per sample
    out += "data";
    PutLE(out, dataBytes, 4);
    for (std::int16_t s : samples)
        PutLE(out, static_cast<std::uint16_t>(s), 2);
    return out;
}

} // namespace horavox
