#pragma once
// Reading a user's text file in whatever common encoding it was written.
#include <QByteArray>
#include <QString>

#include <optional>

namespace belvaro::workspace {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF); a
// leading byte-order mark is dropped. nullopt when any byte is not valid UTF-8.
std::optional<QString> decode_utf8_strict(const QByteArray& bytes);

// Strict Windows-1252: nullopt when a byte the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) occurs.
std::optional<QString> decode_cp1252_strict(const QByteArray& bytes);

// UTF-16 for bytes that begin with its byte-order mark (FF FE little-endian,
// FE FF big-endian; the mark is dropped) or, without one, have an even length
// and a zero byte in every second position (the odd ones: little-endian, the
// even ones: big-endian). nullopt for any other bytes. Invalid sequences
// decode to U+FFFD.
std::optional<QString> decode_utf16(const QByteArray& bytes);

// The whole file as text: UTF-16 as above, else UTF-8, else Windows-1252, else
// ISO-8859-1 (which decodes every byte). Line ends stay as they are. Throws ReadError when the
// file cannot be read (missing, a folder, no permission).
QString read_text_file(const QString& path);

}  // namespace belvaro::workspace
