#include "WinSpeaker.h"

#include "sound/NoteSound.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>

namespace horavox {

WinSpeaker::~WinSpeaker() {
    PlaySoundW(nullptr, nullptr, 0);
}

void WinSpeaker::Play(std::vector<std::int16_t> samples, int sampleRate) {
    // Stops what plays (and its reading of the old image) before the image is replaced.
    PlaySoundW(nullptr, nullptr, 0);
    wav_ = WavFileBytes(samples, sampleRate);
    const BOOL started = PlaySoundW(reinterpret_cast<LPCWSTR>(wav_.data()), nullptr,
                                    SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
    // No sound device (a server, or Wine without one): nothing plays, and it is said once.
    if (!started && !told_) {
        told_ = true;
        std::fprintf(stderr, "horavox: cannot play 测试音乐 on this computer (no sound device)\n");
    }
}

} // namespace horavox
