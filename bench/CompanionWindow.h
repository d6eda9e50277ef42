#pragma once

// The same-job floor of the Linux figures: the companion as most Qt developers would write
// it. The layout table's controls as plain widgets (all but its timer and its port object),
// QSerialPort opened by 连接 on the UI thread at the same line settings, every received byte
// decoded and both labels set, and a 100 ms timer that plays the melody at the full hours,
// with plain writes and sleeps.
// No reader thread, no queue, no health, no tooltips, no sound.

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSerialPort>
#include <QTimer>

#include <array>
#include <cstdint>
#include <string>

namespace horavox::bench {

class CompanionWindow final : public QMainWindow {
public:
    // `portDir`: where COMn is found, as for the program (HORAVOX_PORT_DIR; empty for the
    // system's devices).
    explicit CompanionWindow(std::string portDir);

    QSerialPort& Port() { return port_; }
    const QLabel& TimeLabel() const { return *time_; }
    const QLabel& TemperatureLabel() const { return *temperature_; }

private:
    void Connect();
    void Received();
    void Tick();
    void PlayMelody();

    QSerialPort port_;
    QTimer tick_;
    QLineEdit* portBox_ = nullptr;
    QLineEdit* baudBox_ = nullptr;
    QLineEdit* melodyBox_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* temperature_ = nullptr;
    std::array<int, 7> digits_{};
    int lastChimeHour_ = 0;
    const std::string portDir_;
};

} // namespace horavox::bench
