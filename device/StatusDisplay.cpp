/*
 * Keeps the time and temperature labels in step with the DeviceClock, setting a caption only when
 * its text has changed.
 */
#include "StatusDisplay.h"

namespace horavox {

namespace {

void Show(Controls& window, Controls::Label label, Text& shown, Text caption) {
    if (caption == shown)
        return;
    window.SetLabelCaption(label, caption);
    // The caption is recorded only after the label is set, so the next call compares against what
    // the window shows.
    shown = std::move(caption);
}

} // namespace

void DecodeStatusByte(DeviceClock& clock, StatusCaptions& shown, Controls& window,
                      std::int32_t value) {
    StoreStatusByte(clock, value);
    RefreshStatusLabels(clock, shown, window);
}

void RefreshStatusLabels(const DeviceClock& clock, StatusCaptions& shown, Controls& window) {
    Show(window, Controls::Label::Time, shown.time, TimeText(clock));
    Show(window, Controls::Label::Temperature, shown.temperature, TemperatureText(clock));
}

} // namespace horavox
