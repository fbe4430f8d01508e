#pragma once
// Reading receipt PDFs in a process of its own. The PDF library can abort the
// whole process when memory runs out on a crafted file, or hang on a page;
// neither may end the program. The reader program (`belvaro-reader`, beside
// the main program) runs process_pdf for one file at a time, under an
// address-space limit, and answers in JSON lines; a ReaderClient feeds it,
// watches the time each page and the whole file take, and turns a reader that
// dies, is killed or runs over into the file's error entry and a fresh reader
// for the next file. A ReaderPool reads several files at once, each in a
// reader of its own.
//
// The conversation, one JSON object per line:
//   to the reader:   {"settings": {...}}   the recognition settings snapshot
//                    {"known_hashes": {hash: month label, ...}}
//                    {"read": {"path", "year", "month", "base_currency"}}
//   from the reader: {"ready": true}  once it is set up,
//                    {"hash": h}  the file's content hash, first,
//                    {"page": i, "pages": n, "text": "Lese Seite i/n..."}
//                    before each page of the file read,
//                    {"entry": {...}, "pages": n, "used_ocr": bool}  the result.
//
// The preview's pages are drawn by a reader too, so no receipt is drawn in
// the window's process (render_client.h):
//   to the reader:   {"page_sizes": {"path"}}
//                    {"render": {"path", "page", "scale"}}  page from 0
//   from the reader: {"sizes": [[w, h], ...]}  in points, in page order,
//                    {"image": {"width", "height", "bytes"}}  and right after
//                    its line `bytes` bytes: the rows of a 24-bit RGB image
//                    from the top, each a byte 0 for a white row, else a
//                    byte 1 and the row's width × 3 bytes (a receipt is
//                    mostly white: its image passes in a fraction of the time),
//                    {"not_rendered": {"text", "too_costly"}}  for a file or
//                    page not shown.
//
// This unit holds the messages of that conversation, both sides' shapes of
// them: the program and the reader build and read each one here.
#include "config.h"
#include "extractor/receipt.h"
#include "json_util.h"
#include "processor/status.h"
#include "project.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <string>
#include <variant>
#include <vector>

namespace belvaro::reader {

// The fields of the recognition settings snapshot the reader is given, each
// with its key: serialising, parsing and their tests all walk this one table,
// which must name every field of RecognitionSettings (checked at compile time).
struct SettingsField {
    template <typename T>
    using Member = T RecognitionSettings::*;
    const char* key;
    std::variant<Member<std::vector<VendorRule>>, Member<QStringList>, Member<std::vector<double>>, Member<QString>,
                 Member<int>>
        member;
};
inline constexpr std::array<SettingsField, 6> SETTINGS_FIELDS{{
    {"vendor_rules", &RecognitionSettings::vendor_rules},
    {"categories", &RecognitionSettings::categories},
    {"mwst_rates", &RecognitionSettings::mwst_rates},
    {"currencies", &RecognitionSettings::currencies},
    {"ocr_language", &RecognitionSettings::ocr_language},
    {"ocr_dpi", &RecognitionSettings::ocr_dpi},
}};

// The recognition settings snapshot as the reader is given it, and back.
// from_json throws std::invalid_argument for a wrongly shaped object (also
// one that lacks a field).
ojson settings_to_json(const RecognitionSettings& settings);
RecognitionSettings settings_from_json(const ojson& j);

// The content hashes known from other months (hash -> month label) as the
// reader is given them, and back. from_json throws std::invalid_argument for
// anything but an object of texts.
ojson hashes_to_json(const DupeMap& hashes);
DupeMap hashes_from_json(const ojson& j);

// One message as the line it travels in: compact JSON and a line feed.
std::string json_line(const ojson& message);

// ---- To the reader ----------------------------------------------------------

ojson settings_request(const RecognitionSettings& settings);
ojson hashes_request(const DupeMap& hashes);

// What a "read" request asks for.
struct ReadRequest {
    QString path;
    processor::TargetMonth target_month;
    QString base_currency;
};
ojson read_request(const ReadRequest& request);
// The body of a "read" request; throws std::invalid_argument for one that is
// no object and nlohmann::json::exception for a missing or mistyped field.
ReadRequest read_request_from_json(const ojson& body);

// ---- From the reader --------------------------------------------------------

ojson ready_answer();
ojson hash_answer(const QString& file_hash);
ojson page_answer(int page, int pages, const QString& text);
ojson result_answer(const ReceiptEntry& entry, const extractor::ReadInfo& info);

// True for the answer of a reader that is set up.
bool is_ready_answer(const ojson& answer);

// One answer of the reader while it reads a file, as the program reads it:
// the hash, a page begun, else the result. Throws nlohmann::json::exception
// (and LoadError, for the entry of a result) for an answer that is not what
// its key promises.
struct Answer {
    enum class Kind { Hash, Page, Result };
    Kind kind = Kind::Result;
    QString file_hash;  // Hash
    int page = 0;       // Page: the page begun, of `pages`
    int pages = 0;
    QString text;
    EntryPtr entry;  // Result, with `info`
    extractor::ReadInfo info;
};
Answer read_answer(const ojson& answer);

// ---- Page images for the preview ------------------------------------------

struct RenderRequest {
    QString path;
    int page = 0;  // from 0
    double scale = 1.0;
};
ojson page_sizes_request(const QString& path);
ojson render_request(const RenderRequest& request);
// The bodies of those requests; throw as read_request_from_json does.
QString page_sizes_request_from_json(const ojson& body);
RenderRequest render_request_from_json(const ojson& body);

ojson sizes_answer(const std::vector<QSizeF>& sizes);
// The line before the rows of an image; `bytes`: what encoded_rows made.
ojson image_answer(int width, int height, qint64 bytes);
// The rows of `image` (Format_RGB888) as they follow that line.
QByteArray encoded_rows(const QImage& image);
// Tags of those rows.
inline constexpr char WHITE_ROW = 0;
inline constexpr char PIXEL_ROW = 1;
ojson not_rendered_answer(const QString& text, bool too_costly);

// One answer to a page_sizes or render request, as the program reads it.
// Throws nlohmann::json::exception for an answer that is not what its key
// promises (also one of no known key).
struct RenderAnswer {
    enum class Kind { Sizes, Image, NotRendered };
    Kind kind = Kind::NotRendered;
    std::vector<QSizeF> sizes;          // Sizes
    int width = 0, height = 0;          // Image: the bytes that follow
    qint64 bytes = 0;
    QString text;                       // NotRendered: why, unless too costly
    bool too_costly = false;
};
RenderAnswer read_render_answer(const ojson& answer);

}  // namespace belvaro::reader
