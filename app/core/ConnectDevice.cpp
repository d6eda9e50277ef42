/*
 * Each click reads both boxes anew as code page 936 text, converts them with TextToInt, and sets
 * all four link settings before calling Open.
 */
#include "ConnectDevice.h"

namespace horavox {

void ConnectDevice(Controls& window, SerialLink& link) {
    link.SetPortNumber(TextToInt(window.ReadEditBox(Controls::EditBox::Port)));
    link.SetBaudRate(TextToInt(window.ReadEditBox(Controls::EditBox::Baud)));
    link.SetParityCheck(false);
    link.SetStopBits(1);
    (void)link.Open();
}

} // namespace horavox
