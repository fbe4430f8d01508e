/*
 * Turns the bytes of a text file into a QString by trying one encoding after another.
 * read_text_file takes the first decoder that accepts the bytes, so the order matters: UTF-16
 * comes first because ASCII text stored that way is also valid UTF-8, full of zero characters, and
 * Windows-1252 comes after UTF-8 because it accepts nearly any bytes.
 */
#include "workspace/text_file.h"

#include "files.h"
#include "workspace/workspace_errors.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>

namespace belvaro::workspace {

std::optional<QString> decode_utf8_strict(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;
    QString out;
    out.reserve(n - i);
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.append(QChar(b));
            ++i;
            continue;
        }
        int extra;
        char32_t cp, min;
        // The lead byte gives the number of continuation bytes, and min is the smallest code point
        // that needs this length. C0 and C1 could only start overlong forms and F5 upwards only
        // values above U+10FFFF, so they are refused here.
        if (b >= 0xC2 && b <= 0xDF) { extra = 1; cp = b & 0x1F; min = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { extra = 2; cp = b & 0x0F; min = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { extra = 3; cp = b & 0x07; min = 0x10000; }
        else return std::nullopt;
        // i + extra is the index of the sequence's last byte; this check keeps the loop below from
        // reading past the end of a truncated sequence.
        if (i + extra >= n) return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char c = p[i + k];
            if ((c & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the
            // euro sign.
            cp = (cp << 6) | (c & 0x3F);
        }
        // E0 80 80 has a valid bit pattern but yields 0, below its min of 0x800, and is refused as
        // overlong.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        // QString holds UTF-16, so higher code points become a surrogate pair: U+1F600 gives v =
        // 0xF600 and the units D83D DE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out.append(QChar(char16_t(0xD800 + (v >> 10))));
            out.append(QChar(char16_t(0xDC00 + (v & 0x3FF))));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += extra + 1;
    }
    return out;
}

namespace {
// Windows-1252 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};
}  // namespace

std::optional<QString> decode_cp1252_strict(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F) {
            const char16_t u = kCp1252High[b - 0x80];
            if (u == 0) return std::nullopt;
            out.append(QChar(u));
        } else {
            out.append(QChar(char16_t(b)));
        }
    }
    return out;
}

namespace {

// Which byte of every pair is the high byte: 1 for little-endian, 0 for
// big-endian.
std::optional<int> utf16_high_byte(const QByteArray& bytes) {
    if (bytes.size() < 2) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) return 1;
    if (b0 == 0xFE && b1 == 0xFF) return 0;
    // Without a byte-order mark: a zero byte in every second position.
    if (bytes.size() % 2 != 0) return std::nullopt;
    // The bytes 41 00 42 00 have zeros at positions 1 and 3, which means little-endian. A single
    // character above U+00FF breaks the pattern, so such text needs its byte-order mark to be
    // recognised.
    for (const int high : {1, 0}) {
        bool all_zero = true;
        for (qsizetype i = high; i < bytes.size() && all_zero; i += 2) all_zero = bytes[i] == '\0';
        if (all_zero) return high;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> decode_utf16(const QByteArray& bytes) {
    const std::optional<int> high = utf16_high_byte(bytes);
    if (!high) return std::nullopt;
    QStringDecoder decode(*high == 1 ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decode(bytes);
    // ConvertInitialBom makes the decoder keep the mark as a character, so it is removed here.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

QString read_text_file(const QString& path) {
    QFile f(path);
    if (QFileInfo(path).isDir())
        throw ReadError(path + QStringLiteral(": ") + system_reason(EISDIR));
    if (!f.open(QIODevice::ReadOnly)) throw ReadError(path + QStringLiteral(": ") + file_reason(f, path));
    const QByteArray bytes = f.readAll();
    // readAll returns whatever it got before a failure, so only the error state shows that the
    // content is incomplete.
    if (f.error() != QFileDevice::NoError) throw ReadError(path + QStringLiteral(": ") + file_reason(f, path));
    if (auto text = decode_utf16(bytes)) return *text;
    if (auto text = decode_utf8_strict(bytes)) return *text;
    if (auto text = decode_cp1252_strict(bytes)) return *text;
    return QString::fromLatin1(bytes);
}

}  // namespace belvaro::workspace
