#include "Cp936.h"

#include "text/Text.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <iconv.h>

namespace horavox {

namespace {

QString WithoutVanishingCharacters(const QString& unicode) {
    // The encoder writes "?" for a character the code page cannot hold; a lone surrogate
    // (which UTF-8 cannot carry) and the default-ignorable characters, which would vanish
    // and shift every byte after them, are turned into "?" first.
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

// The C library's converters (iconv): Qt's GBK converter is ICU's, whose tables and code
// cost the window about 1 MB of memory; the C library loads a module of some 100 kB.
struct Cp936Codec::Converters {
    iconv_t encoder = iconv_open("CP936", "UTF-8");
    iconv_t decoder = iconv_open("UTF-8", "CP936");
    Converters() = default;
    ~Converters() {
        for (iconv_t cd : {encoder, decoder})
            if (cd != kNone)
                iconv_close(cd);
    }
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

    // Converts all of `in`. A sequence the target cannot hold, or that is not valid in the
    // source, becomes `standIn` and the converter goes on after its first `skip(byte)`
    // bytes; an incomplete sequence at the end is dropped.
    template <typename Skip>
    static std::string Convert(iconv_t cd, std::string_view in, std::string_view standIn,
                               Skip skip) {
        std::string out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // no state from an earlier text
        char* from = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buffer[1024];
        while (left > 0) {
            char* to = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t done = iconv(cd, &from, &left, &to, &room);
            out.append(buffer, static_cast<std::size_t>(to - buffer));
            if (done != static_cast<std::size_t>(-1) || errno == E2BIG)
                continue;
            if (errno != EILSEQ)
                break; // EINVAL: incomplete at the end
            out.append(standIn);
            const std::size_t n = std::min(left, skip(static_cast<unsigned char>(*from)));
            from += n;
            left -= n;
        }
        return out;
    }
};

Cp936Codec::Cp936Codec() : converters_(std::make_unique<Converters>()) {}

Cp936Codec::~Cp936Codec() = default;

bool Cp936Codec::IsValid() const {
    return converters_->encoder != Converters::kNone && converters_->decoder != Converters::kNone;
}

Text Cp936Codec::Encode(const QString& unicode) {
    if (!IsValid())
        return {};
    const QByteArray utf8 = WithoutVanishingCharacters(unicode).toUtf8();
    // A character the code page cannot hold is one "?", however many UTF-8 bytes it has.
    return Converters::Convert(
        converters_->encoder,
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), "?",
        [](unsigned char lead) -> std::size_t {
            return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        });
}

QString Cp936Codec::Decode(std::string_view bytes) {
    if (!IsValid())
        return {};
    const std::string utf8 = Converters::Convert(converters_->decoder, bytes, "\uFFFD",
                                                 [](unsigned char) -> std::size_t { return 1; });
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Text ToCp936(const QString& unicode) {
    return Cp936Codec().Encode(unicode);
}

QString FromCp936(std::string_view bytes) {
    return Cp936Codec().Decode(bytes);
}

} // namespace horavox
