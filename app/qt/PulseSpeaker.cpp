#include "PulseSpeaker.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstdio>

namespace horavox {

PulseSpeaker::~PulseSpeaker() {
    Stop();
}

void PulseSpeaker::Stop() {
    stop_ = true;
    if (player_.joinable())
        player_.join();
    stop_ = false;
}

void PulseSpeaker::Play(std::vector<std::int16_t> samples, int sampleRate) {
    Stop();
    player_ = std::thread(
        [this, s = std::move(samples), sampleRate]() mutable { Run(std::move(s), sampleRate); });
}

void PulseSpeaker::Run(std::vector<std::int16_t> samples, int sampleRate) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(sampleRate), 1};
    // A short buffer (200 ms) so that a second click, or closing the window, cuts the
    // melody off at once instead of after what the server has already taken, yet long
    // enough that a busy machine does not leave gaps in the sound.
    const auto buffered = static_cast<std::uint32_t>(sampleRate / 5) * 2;
    const pa_buffer_attr buffer{static_cast<std::uint32_t>(-1), buffered,
                                static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                static_cast<std::uint32_t>(-1)};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Horavox", PA_STREAM_PLAYBACK, nullptr, "测试音乐",
                                      &spec, nullptr, &buffer, &error);
    if (stream == nullptr) {
        if (!told_.exchange(true))
            std::fprintf(stderr, "horavox: cannot play 测试音乐 on this computer (%s)\n",
                         pa_strerror(error));
        return;
    }
    const std::size_t chunk = static_cast<std::size_t>(sampleRate / 20); // 50 ms
    for (std::size_t at = 0; at < samples.size() && !stop_; at += chunk) {
        const std::size_t n = std::min(chunk, samples.size() - at);
        if (pa_simple_write(stream, samples.data() + at, n * sizeof(std::int16_t), &error) < 0)
            break;
    }
    if (stop_)
        (void)pa_simple_flush(stream, &error);
    else
        (void)pa_simple_drain(stream, &error);
    pa_simple_free(stream);
}

} // namespace horavox
