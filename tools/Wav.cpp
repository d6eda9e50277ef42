/*
 * Writes the bytes WavFileBytes builds for the samples to a file, and gives later melodies their
 * own file names.
 */
#include "Wav.h"

#include <fstream>

namespace horavox::board {

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int sampleRate) {
    const std::string out = WavFileBytes(samples, sampleRate);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    // The check comes after close, so failing to open, write or flush the file all return false.
    return !file.fail();
}

std::string WavPathFor(const std::string& path, int number) {
    if (number <= 1)
        return path;
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot that begins the name is no extension: with 2, "out/.wav" gives "out/.wav-2" but
    // "out/chime.wav" gives "out/chime-2.wav".
    const bool hasExtension =
        dot != std::string::npos && dot != 0 && (slash == std::string::npos || dot > slash + 1);
    const std::size_t cut = hasExtension ? dot : path.size();
    return path.substr(0, cut) + "-" + std::to_string(number) + path.substr(cut);
}

} // namespace horavox::board
