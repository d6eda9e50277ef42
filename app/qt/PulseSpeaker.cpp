#include "PulseSpeaker.h"

#include "sound/NoteSound.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <dlfcn.h>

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
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool Loaded() const { return open && write && drain && flush && close && error; }

private:
    template <typename F> void Load(F& f, const char* name) {
        f = reinterpret_cast<F>(::dlsym(handle, name));
    }
};

// One melody on its way to the server. Everything it uses is its own or shared, so that a
// player left behind by Stop outlives the speaker safely.
struct PulseSpeaker::Player final : MelodyPlayer {
    std::shared_ptr<const Library> library;
    std::shared_ptr<SoundTrouble> trouble;
    MelodyStream melody;
    std::atomic<bool> stop{false};

    Player(std::shared_ptr<const Library> l, std::shared_ptr<SoundTrouble> t,
           std::vector<std::int32_t> codes)
        : library(std::move(l)), trouble(std::move(t)), melody(std::move(codes)) {}

    void AskToStop() override { stop = true; }

    void Sound() override {
        const Library& pa = *library;
        const int rate = melody.SampleRate();
        const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(rate), 1};
        // A short buffer (200 ms) so that a second click, or closing the window, cuts the
        // melody off at once instead of after what the server has already taken, yet long
        // enough that a busy machine does not leave gaps in the sound.
        const auto buffered = static_cast<std::uint32_t>(rate / 5) * 2;
        const pa_buffer_attr buffer{static_cast<std::uint32_t>(-1), buffered,
                                    static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                    static_cast<std::uint32_t>(-1)};
        int error = 0;
        pa_simple* stream = pa.open(nullptr, "Horavox", PA_STREAM_PLAYBACK, nullptr, "测试音乐",
                                    &format, nullptr, &buffer, &error);
        if (stream == nullptr) {
            trouble->Say(pa.error(error));
            return;
        }
        // 50 ms a piece, rendered just before the server takes it.
        std::vector<std::int16_t> piece(static_cast<std::size_t>(rate / 20));
        while (!stop) {
            const std::size_t n = melody.Fill(piece);
            if (n == 0 || pa.write(stream, piece.data(), n * sizeof(std::int16_t), &error) < 0)
                break;
        }
        if (stop)
            (void)pa.flush(stream, &error);
        else
            (void)pa.drain(stream, &error);
        pa.close(stream);
    }
};

PulseSpeaker::PulseSpeaker() = default;
PulseSpeaker::~PulseSpeaker() = default;

void PulseSpeaker::Play(std::vector<std::int32_t> codes) {
    players_.Stop();
    if (!library_)
        library_ = std::make_shared<const Library>();
    if (!library_->Loaded()) {
        players_.Trouble()->Say("libpulse-simple.so.0 is not installed");
        return;
    }
    players_.Start(std::make_shared<Player>(library_, players_.Trouble(), std::move(codes)));
}

} // namespace horavox
