#include "WinSpeaker.h"

#include "Winmm.h"

#include "sound/NoteSound.h"

#include <windows.h>

#include <array>
#include <cstdio>

namespace horavox {

namespace {

// Four buffers of 200 ms: one plays while the others wait, so a busy machine leaves no
// gap (the device is reset at once when a melody is stopped, so their length costs no
// delay there).
constexpr std::size_t kBuffers = 4;
constexpr int kBufferDivisor = 5; // a fifth of a second a buffer

} // namespace

// One melody on its way to the device. Everything it uses is its own or shared, so that a
// player left behind by Stop outlives the speaker safely.
struct WinSpeaker::Player final : MelodyPlayer {
    std::shared_ptr<SoundTrouble> trouble;
    MelodyStream melody;
    // Set by Stop; wakes the player out of its wait for a played buffer.
    HANDLE stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    Player(std::shared_ptr<SoundTrouble> t, std::vector<std::int32_t> codes)
        : trouble(std::move(t)), melody(std::move(codes)) {}
    ~Player() {
        if (stopEvent != nullptr)
            CloseHandle(stopEvent);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void AskToStop() override { SetEvent(stopEvent); }

    void Sound() override {
        HANDLE played = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (played == nullptr || stopEvent == nullptr) {
            if (played != nullptr)
                CloseHandle(played);
            trouble->Say("no event for the player");
            return;
        }
        const int rate = melody.SampleRate();
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = static_cast<DWORD>(rate);
        format.wBitsPerSample = 16;
        format.nBlockAlign = 2;
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        const WinmmFunctions* mm = Winmm();
        if (mm == nullptr) {
            CloseHandle(played);
            trouble->Say("no multimedia library");
            return;
        }
        HWAVEOUT device = nullptr;
        // No sound device (a server, or Wine without one): nothing plays, and it is said once.
        if (mm->waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(played), 0,
                            CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            CloseHandle(played);
            trouble->Say("no sound device");
            return;
        }
        std::array<std::vector<std::int16_t>, kBuffers> samples;
        std::array<WAVEHDR, kBuffers> headers{};
        std::array<bool, kBuffers> queued{};
        // Renders the next piece into buffer b and hands it to the device; false at the end.
        auto feed = [&](std::size_t b) {
            const std::size_t n = melody.Fill(samples[b]);
            if (n == 0)
                return false;
            headers[b].dwBufferLength = static_cast<DWORD>(n * sizeof(std::int16_t));
            headers[b].dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            queued[b] = mm->waveOutWrite(device, &headers[b], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
            return queued[b];
        };
        bool prepared = true;
        for (std::size_t b = 0; b < kBuffers; ++b) {
            samples[b].resize(static_cast<std::size_t>(rate / kBufferDivisor));
            headers[b].lpData = reinterpret_cast<LPSTR>(samples[b].data());
            headers[b].dwBufferLength = static_cast<DWORD>(samples[b].size() * 2);
            prepared = prepared && mm->waveOutPrepareHeader(device, &headers[b], sizeof(WAVEHDR)) ==
                                       MMSYSERR_NOERROR;
        }
        bool more = prepared;
        for (std::size_t b = 0; b < kBuffers && more; ++b)
            more = feed(b);
        const HANDLE waits[2] = {stopEvent, played};
        for (;;) {
            bool playing = false;
            for (std::size_t b = 0; b < kBuffers; ++b) {
                if (queued[b] && (headers[b].dwFlags & WHDR_DONE) != 0) {
                    queued[b] = false;
                    if (more)
                        more = feed(b);
                }
                playing = playing || queued[b];
            }
            if (!playing)
                break;
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
                break; // asked to stop (or the wait failed): cut it off
        }
        // Hands back whatever is still queued, played or not, before the buffers go.
        mm->waveOutReset(device);
        for (std::size_t b = 0; b < kBuffers; ++b)
            mm->waveOutUnprepareHeader(device, &headers[b], sizeof(WAVEHDR));
        mm->waveOutClose(device);
        CloseHandle(played);
    }
};

WinSpeaker::WinSpeaker() = default;
WinSpeaker::~WinSpeaker() = default;

void WinSpeaker::Play(std::vector<std::int32_t> codes) {
    players_.Start(std::make_shared<Player>(players_.Trouble(), std::move(codes)));
}

} // namespace horavox
