#include "PulseSpeaker.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

namespace horavox {

// libpulse-simple's functions, loaded on the first melody: most runs never play one, and
// linking the library would load the sound server's client stack at every start.
struct PulseSpeaker::Library {
    void* handle = nullptr;
    decltype(&pa_simple_new) open = nullptr;
    decltype(&pa_simple_write) write = nullptr;
    decltype(&pa_simple_drain) drain = nullptr;
    decltype(&pa_simple_flush) flush = nullptr;
    decltype(&pa_simple_free) close = nullptr;
    decltype(&pa_strerror) error = nullptr;

    Library() {
        handle = ::dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        Load(open, "pa_simple_new");
        Load(write, "pa_simple_write");
        Load(drain, "pa_simple_drain");
        Load(flush, "pa_simple_flush");
        Load(close, "pa_simple_free");
        Load(error, "pa_strerror");
    }
    ~Library() {
        if (handle != nullptr)
            ::dlclose(handle);
    }
    bool Loaded() const { return open && write && drain && flush && close && error; }

private:
    template <typename F> void Load(F& f, const char* name) {
        f = reinterpret_cast<F>(::dlsym(handle, name));
    }
};

PulseSpeaker::PulseSpeaker() = default;

PulseSpeaker::~PulseSpeaker() {
    Stop();
}

void PulseSpeaker::Stop() {
    stop_ = true;
    if (player_.joinable())
        player_.join();
    stop_ = false;
}

void PulseSpeaker::Tell(const std::string& why) {
    if (!told_.exchange(true))
        std::fprintf(stderr, "horavox: cannot play 测试音乐 on this computer (%s)\n", why.c_str());
}

void PulseSpeaker::Play(std::vector<std::int16_t> samples, int sampleRate) {
    Stop();
    if (!library_)
        library_ = std::make_unique<Library>();
    if (!library_->Loaded()) {
        Tell("libpulse-simple.so.0 is not installed");
        return;
    }
    player_ = std::thread(
        [this, s = std::move(samples), sampleRate]() mutable { Run(std::move(s), sampleRate); });
}

void PulseSpeaker::Run(std::vector<std::int16_t> samples, int sampleRate) {
    const Library& pa = *library_;
    const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(sampleRate), 1};
    // A short buffer (200 ms) so that a second click, or closing the window, cuts the
    // melody off at once instead of after what the server has already taken, yet long
    // enough that a busy machine does not leave gaps in the sound.
    const auto buffered = static_cast<std::uint32_t>(sampleRate / 5) * 2;
    const pa_buffer_attr buffer{static_cast<std::uint32_t>(-1), buffered,
                                static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                static_cast<std::uint32_t>(-1)};
    int error = 0;
    pa_simple* stream = pa.open(nullptr, "Horavox", PA_STREAM_PLAYBACK, nullptr, "测试音乐",
                                &format, nullptr, &buffer, &error);
    if (stream == nullptr) {
        Tell(pa.error(error));
        return;
    }
    const std::size_t chunk = static_cast<std::size_t>(sampleRate / 20); // 50 ms
    for (std::size_t at = 0; at < samples.size() && !stop_; at += chunk) {
        const std::size_t n = std::min(chunk, samples.size() - at);
        if (pa.write(stream, samples.data() + at, n * sizeof(std::int16_t), &error) < 0)
            break;
    }
    if (stop_)
        (void)pa.flush(stream, &error);
    else
        (void)pa.drain(stream, &error);
    pa.close(stream);
}

} // namespace horavox
