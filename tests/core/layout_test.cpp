// The design's places on screens of other scales: what the Windows window builds its
// controls and frame from at 150 % and 200 %.
#include "program/WindowLayout.h"

#include <doctest/doctest.h>

using horavox::ControlRect;
using horavox::ScaleForDpi;

namespace {

// One expected result of scaling a single length from 96 DPI. The result is length × dpi / 96 with
// halves rounded away from zero, so 293 at 144 is 439.5 and becomes 440, and -3 becomes -5.
struct LengthCase {
    int length;
    int dpi;
    int scaled;
};

// The name labels the subcase. The expected rectangle comes from scaling the edges, not the sizes.
struct PlaceCase {
    const char* name;
    ControlRect place;
    int dpi;
    ControlRect scaled;
};

} // namespace

TEST_CASE("a length at 96, 120, 144 and 192 DPI") {
    const LengthCase cases[] = {
        {380, 96, 380},  {293, 96, 293}, {0, 144, 0},      {380, 144, 570}, {293, 144, 440},
        {293, 120, 366}, {1, 144, 2},    {3, 144, 5},      {293, 192, 586}, {12, 144, 18},
        {12, 120, 15},   {-3, 144, -5},  {-380, 96, -380}, {12, 72, 9},     {7, 168, 12},
    };
    for (const LengthCase& c : cases) {
        CAPTURE(c.length);
        CAPTURE(c.dpi);
        CHECK(ScaleForDpi(c.length, c.dpi) == c.scaled);
    }
}

TEST_CASE("a place: each edge scaled on its own") {
    const PlaceCase cases[] = {
        {"at 96 DPI nothing moves", {58, 16, 72, 24}, 96, {58, 16, 72, 24}},
        {"150 %", {8, 8, 360, 88}, 144, {12, 12, 540, 132}},
        {"150 %, odd edges round away from zero", {66, 56, 72, 24}, 144, {99, 84, 108, 36}},
        {"150 %, an odd left edge", {81, 17, 3, 3}, 144, {122, 26, 4, 4}},
        {"200 %", {16, 120, 344, 24}, 192, {32, 240, 688, 48}},
        {"125 %", {24, 56, 48, 24}, 120, {30, 70, 60, 30}},
        {"125 %, a width that rounds differently than its edges", {1, 1, 1, 1}, 120, {1, 1, 2, 2}},
    };
    for (const PlaceCase& c : cases) {
        SUBCASE(c.name) {
            // Width is the scaled right edge minus the scaled left edge. For {1,1,1,1} at 120, the
            // right edge 2.5 rounds to 3 and the left edge 1.25 rounds to 1, so the width is 2.
            CHECK(ScaleForDpi(c.place, c.dpi) == c.scaled);
        }
    }
    // Two controls that meet on the design's screen still meet at every scale.
    for (int dpi : {96, 120, 144, 168, 192}) {
        CAPTURE(dpi);
        const ControlRect a = ScaleForDpi(ControlRect{7, 3, 13, 5}, dpi);
        const ControlRect b = ScaleForDpi(ControlRect{20, 3, 9, 5}, dpi);
        // a's right edge, 7 + 13, and b's left edge are both 20. Both are scaled from the same
        // number, so they stay equal.
        CHECK(a.left + a.width == b.left);
    }
}
