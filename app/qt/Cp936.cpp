#include "Cp936.h"

#include "text/Text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace horavox {

namespace {

QString WithoutVanishingCharacters(const QString& unicode) {
    // Qt's GBK encoder already writes "?" for a character the code page cannot hold; only a
    // lone surrogate and the default-ignorable characters would vanish (and shift every byte
    // after them), so they are turned into "?" first.
    QString clean = unicode;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean.at(i);
        if (c.isHighSurrogate() && i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate()) {
            if (IsDefaultIgnorable(QChar::surrogateToUcs4(c, clean.at(i + 1))))
                clean.replace(i, 2, QLatin1Char('?'));
            else
                ++i;
        } else if (c.isSurrogate() || IsDefaultIgnorable(c.unicode())) {
            clean[i] = QLatin1Char('?');
        }
    }
    return clean;
}

} // namespace

struct Cp936Codec::Converters {
    QStringEncoder encoder{"GBK", QStringConverter::Flag::Stateless};
    QStringDecoder decoder{"GBK", QStringConverter::Flag::Stateless};
};

Cp936Codec::Cp936Codec() : converters_(std::make_unique<Converters>()) {}

Cp936Codec::~Cp936Codec() = default;

bool Cp936Codec::IsValid() const {
    return converters_->encoder.isValid() && converters_->decoder.isValid();
}

Text Cp936Codec::Encode(const QString& unicode) {
    const QByteArray bytes = converters_->encoder.encode(WithoutVanishingCharacters(unicode));
    return Text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString Cp936Codec::Decode(std::string_view bytes) {
    return converters_->decoder.decode(
        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

Text ToCp936(const QString& unicode) {
    return Cp936Codec().Encode(unicode);
}

QString FromCp936(std::string_view bytes) {
    return Cp936Codec().Decode(bytes);
}

} // namespace horavox
