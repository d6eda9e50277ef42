#pragma once

#include "text/Text.h"

#include <string_view>

namespace horavox {

// What the melody box will play, in Chinese, for its tooltip and its screen-reader
// description, in code page 936 like every text of the window: the number of notes and the
// playing time, the notes as the board will get them (names for codes 1..21, the number
// for any other code), and each entry that is not a note name L1..H7 with what it becomes,
// e.g. "第 2 项 “ L” 不是音名，将发送 1（L1）". Cut by the same encoder the chime plays with.
// Long melodies are cut short after the first notes and entries, so that the text stays
// readable and cheap to recompute on every key.
Text DescribeMelody(std::string_view melody);

} // namespace horavox
