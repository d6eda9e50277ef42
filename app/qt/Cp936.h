#pragma once

#include "text/Text.h"

#include <QString>

#include <memory>
#include <string_view>

namespace horavox {

// Between the widgets' Unicode text and the program's code page 936 bytes, with the
// converters kept open (the labels are set on every received byte).
class Cp936Codec {
public:
    Cp936Codec();
    ~Cp936Codec();
    Cp936Codec(const Cp936Codec&) = delete;
    Cp936Codec& operator=(const Cp936Codec&) = delete;

    // False when the system has no code page 936 converter; every text would then come out
    // empty.
    bool IsValid() const;
    // Characters the code page cannot hold become "?".
    Text Encode(const QString& unicode);
    QString Decode(std::string_view bytes);

private:
    struct Converters;
    std::unique_ptr<Converters> converters_;
};

// One-off conversions, for callers that convert rarely.
Text ToCp936(const QString& unicode);
QString FromCp936(std::string_view bytes);

} // namespace horavox
