#pragma once

// What the window's tests against a pty board add to the shared board helpers.

#include "BoardSupport.h"
#include "ByteObserver.h"
#include "MainWindow.h"
#include "PtyBoard.h"
#include "serial/SerialLink.h"

#include <QByteArray>
#include <QTest>
#include <QtGlobal>

#include <cstdint>
#include <string>
#include <vector>

namespace horavox::testing {

// Points the program's COMn at the given folder.
inline void UsePortDir(ProgramState& state, const TempPortDir& dir) {
    state.ports.portDir = dir.Path();
}

} // namespace horavox::testing

// A failed QCOMPARE of codes prints them.
template <> inline char* QTest::toString(const std::vector<std::int32_t>& codes) {
    QByteArray out = "{";
    for (std::size_t i = 0; i < codes.size(); ++i)
        out += (i > 0 ? ", " : "") + QByteArray::number(codes[i]);
    return qstrdup(out + "}");
}

// ... and bytes, in hex.
template <> inline char* QTest::toString(const std::string& bytes) {
    return QTest::toHexRepresentation(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
