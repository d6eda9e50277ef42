/*
 * Reassembles the 4-byte codes the program writes into notes and melodies, and formats both as log
 * lines. Add keeps a partial code between calls. Each completed code is timed from its first byte.
 * A closing 0 completes a melody. Unfinished reports a melody still open.
 */
#include "NoteLog.h"

#include "board/Melody.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace horavox::board {

namespace {

double Seconds(NoteLog::Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

std::string NoteName(std::int32_t code) {
    if (code == 0)
        return "end";
    // An empty name from the board's table means the code has no note, shown as "?".
    const std::string name = horavox::NoteName(code);
    return name.empty() ? "?" : name;
}

std::optional<NoteLog::Event> NoteLog::Add(std::uint8_t byte, Clock::time_point at) {
    if (pendingCount_ == 0)
        codeStart_ = at;
    // Bytes fill the code least significant first: 0x08 00 00 00 gives 8, and four 0xFF bytes give
    // -1 once cast to signed.
    pending_ |= std::uint32_t{byte} << (8 * pendingCount_);
    if (++pendingCount_ < 4)
        return std::nullopt;
    const auto code = static_cast<std::int32_t>(pending_);
    pending_ = 0;
    pendingCount_ = 0;

    if (!inMelody_) {
        inMelody_ = true;
        melodyStart_ = codeStart_;
        notes_.clear();
    }
    lastCode_ = codeStart_;
    Event event;
    // A note's time is measured from its first byte's arrival, not its last.
    event.note = Note{code, codeStart_ - melodyStart_};
    if (code == 0) {
        inMelody_ = false;
        // The melody count rises only when a closing 0 arrives, and notes_ stays filled until the
        // next melody starts.
        event.melody = Melody{++melodies_, notes_, lastCode_ - melodyStart_, true};
    } else {
        notes_.push_back(code);
    }
    return event;
}

std::optional<NoteLog::Melody> NoteLog::Unfinished() const {
    if (!inMelody_)
        return std::nullopt;
    // The unfinished melody takes the next number without using it up.
    return Melody{melodies_ + 1, notes_, lastCode_ - melodyStart_, false};
}

std::string FormatNote(const NoteLog::Note& note) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "note %.3f %d %s", Seconds(note.sinceStart),
                  static_cast<int>(note.code), NoteName(note.code).c_str());
    return buffer;
}

std::string FormatMelody(const NoteLog::Melody& melody) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "melody %d notes %zu seconds %.3f%s", melody.number,
                  melody.notes.size(), Seconds(melody.length),
                  melody.finished ? "" : " unfinished");
    return buffer;
}

} // namespace horavox::board
