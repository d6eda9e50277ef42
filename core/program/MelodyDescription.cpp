/*
 * Builds the melody box's description by walking the melody once with ForEachNoteEntry, the same
 * cutter playback uses, so the text shows exactly the codes the chime will send. The single pass
 * collects the note count, a list of the first 64 codes, and a line for each of the first 8
 * entries that are not note names. The text is then assembled as count, playing time, list, entry
 * lines, and a count of the entries left out.
 */
#include "program/MelodyDescription.h"

#include "board/Melody.h"

#include <cstddef>
#include <cstdint>

namespace horavox {

namespace {

// The description's own words, in code page 936.
constexpr std::string_view kNotes = "\xB8\xF6\xD2\xF4\xB7\xFB"; // 个音符
constexpr std::string_view kSeconds = "\xC3\xEB";               // 秒
constexpr std::string_view kComma = "\xA3\xAC";                 // ，
constexpr std::string_view kColon = "\xA3\xBA";                 // ：
constexpr std::string_view kEntry = "\xB5\xDA";                 // 第
constexpr std::string_view kEntryEnd = "\xCF\xEE";              // 项
constexpr std::string_view kOpenQuote = "\xA1\xB0";             // “
constexpr std::string_view kCloseQuote = "\xA1\xB1";            // ”
constexpr std::string_view kNotANote =                          // 不是音名，将发送
    "\xB2\xBB\xCA\xC7\xD2\xF4\xC3\xFB\xA3\xAC\xBD\xAB\xB7\xA2\xCB\xCD";
constexpr std::string_view kOpenParen = "\xA3\xA8";                                 // （
constexpr std::string_view kCloseParen = "\xA3\xA9";                                // ）
constexpr std::string_view kMore = "\xA1\xAD";                                      // …
constexpr std::string_view kOthers = "\xC1\xED\xD3\xD0";                            // 另有
constexpr std::string_view kOthersEnd = "\xCF\xEE\xB2\xBB\xCA\xC7\xD2\xF4\xC3\xFB"; // 项不是音名

// A tooltip of a few lines; beyond these the rest is counted, not listed.
constexpr std::size_t kListedNotes = 64;
constexpr std::size_t kListedEntries = 8;

bool IsNoteName(std::string_view token) {
    // Stricter than NoteCode: tokens such as "M9" or "X1" still get a code there, but only L, M or
    // H followed by 1..7 counts as a name here.
    return token.size() == 2 && (token[0] == 'L' || token[0] == 'M' || token[0] == 'H') &&
           token[1] >= '1' && token[1] <= '7';
}

// A code as the user reads it: its name, or the number the board gets.
Text CodeText(std::int32_t code) {
    const std::string name = NoteName(code);
    // Codes outside 1..21 have no name, so the number itself is shown.
    return name.empty() ? IntToText(code) : name;
}

// "10.5" for 21 notes at 500 ms each: the pause follows every note, the last one too.
Text Seconds(std::size_t notes) {
    // Only one decimal is kept: 3 notes make 1500 ms, printed as "1.5"; a whole number of seconds
    // prints with no decimal point.
    const long long ms = static_cast<long long>(notes) * kNotePause.count();
    Text text = std::to_string(ms / 1000);
    if (ms % 1000 != 0)
        text += '.' + std::to_string(ms % 1000 / 100);
    return text;
}

} // namespace

Text DescribeMelody(std::string_view melody) {
    std::size_t notes = 0;
    std::size_t others = 0;
    Text list;
    Text entries;
    ForEachNoteEntry(melody, [&](std::string_view token, std::int32_t code) {
        ++notes;
        // The first 64 codes are listed and the 65th adds one ellipsis. Later ones add nothing,
        // though `notes` keeps counting.
        if (notes <= kListedNotes) {
            if (!list.empty())
                list += ' ';
            list += CodeText(code);
        } else if (notes == kListedNotes + 1) {
            list += ' ';
            list += kMore;
        }
        // Note-name tokens stop here; every other entry counts toward `others`.
        if (IsNoteName(token))
            return;
        ++others;
        // Past the eighth such entry only the count grows; the rest are reported as a total after
        // the loop.
        if (others > kListedEntries)
            return;
        entries += '\n';
        entries += kEntry;
        // `notes` has already been incremented, so this is the entry's 1-based position.
        entries += ' ' + std::to_string(notes) + ' ';
        entries += kEntryEnd;
        entries += ' ';
        entries += kOpenQuote;
        entries += token;
        entries += kCloseQuote;
        entries += ' ';
        entries += kNotANote;
        entries += ' ' + IntToText(code);
        // The bracketed name shows which note a stray token falls on; for example, a code of 1
        // adds "L1".
        if (const std::string name = NoteName(code); !name.empty()) {
            entries += kOpenParen;
            entries += name;
            entries += kCloseParen;
        }
    });
    // An empty melody gives 0 notes, 0 seconds and no list, since ForEachNoteEntry visits nothing.
    Text text = std::to_string(notes) + ' ';
    text += kNotes;
    text += kComma;
    text += Seconds(notes) + ' ';
    text += kSeconds;
    if (!list.empty()) {
        text += kColon;
        text += list;
    }
    text += entries;
    // Reports how many non-name entries were left out beyond the eight listed.
    if (others > kListedEntries) {
        text += '\n';
        text += kOthers;
        text += ' ' + std::to_string(others - kListedEntries) + ' ';
        text += kOthersEnd;
    }
    return text;
}

} // namespace horavox
