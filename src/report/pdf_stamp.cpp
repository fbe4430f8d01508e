/*
 * Reads page geometry, draws a text label onto pages and merges pages into new PDF bytes, all
 * through qpdf. A document enters through open_pdf(), is split by pages_of() into pages that share
 * ownership of it, and leaves through pdf_bytes(). In between, stamp_page() may alter a page: it
 * finds the visible box, registers the font from stamp_font() in the page's resources and appends
 * the stream made by stamp_content(). Text is encoded once to WinAnsi, and the same bytes are both
 * measured and drawn.
 */
#include "report/pdf_stamp.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace belvaro::report {

namespace {

// Helvetica-Bold advance widths (1/1000 em) for WinAnsi codes 32 to 255; 0
// marks a code WinAnsi leaves undefined.
constexpr std::array<short, 224> kBoldWidths = {
    // 32-63
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    // 64-95
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    // 96-127
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584, 0,
    // 128-159
    556, 0, 278, 556, 500, 1000, 556, 556, 333, 1000, 667, 333, 1000, 0, 611, 0,
    0, 278, 278, 500, 500, 350, 556, 1000, 333, 1000, 556, 333, 944, 0, 500, 667,
    // 160-191
    278, 333, 556, 556, 556, 556, 280, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 611, 556, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    // 192-223
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    // 224-255
    556, 556, 556, 556, 556, 556, 889, 556, 556, 556, 556, 556, 278, 278, 278, 278,
    611, 611, 611, 611, 611, 611, 611, 584, 611, 611, 611, 611, 611, 556, 611, 556,
};

// Unicode code points of WinAnsi codes 128 to 159 (0 = undefined).
constexpr std::array<char16_t, 32> kWinAnsi80 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Codes 0x20 to 0x7E and 0xA0 to 0xFF equal their Unicode values and are cast directly. Codes 0x80
// to 0x9F are found by position in the table: index 0 gives 0x80, index 31 gives 0x9F. Control
// characters, line breaks among them, match neither and become "?".
char win_ansi_byte(char32_t cp) {
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i) {
        // Without the test for 0, the character U+0000 would match the first undefined slot.
        if (kWinAnsi80[i] != 0 && kWinAnsi80[i] == cp) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// A number for a content stream: fixed point, at most three decimals,
// trailing zeros dropped ("12", "12.5", "-0.25").
QByteArray num(double v) {
    // Such a value would print as "-0.000" when negative and be trimmed to "-0".
    if (std::fabs(v) < 0.0005) v = 0.0;
    char buf[64];
    // to_chars ignores the locale, so the decimal sign is the point that PDF requires, and the
    // fixed format rules out exponents, which PDF numbers don't allow.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    std::string s(buf, res.ptr);
    // Zeros are dropped only behind a decimal point: "12.500" becomes "12.5", and "12.000" becomes
    // "12." and then "12".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return QByteArray::fromStdString(s);
}

QByteArray rgb(const QColor& c) {
    return num(c.redF()) + ' ' + num(c.greenF()) + ' ' + num(c.blueF());
}

// The page's own value of `key`, else the nearest page-tree ancestor's.
QPDFObjectHandle inherited(QPDFObjectHandle node, const std::string& key) {
    // A malformed tree may loop; no real tree is this deep.
    for (int depth = 0; depth < 64 && node.isDictionary(); ++depth) {
        if (node.hasKey(key)) {
            // A key holding null counts as absent, so the search goes on in the parent.
            QPDFObjectHandle v = node.getKey(key);
            if (!v.isNull()) return v;
        }
        // The root has no /Parent; getKey() then returns null, which is no dictionary and ends the
        // loop.
        node = node.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

// PDF allows any two opposite corners, so they are sorted here: [595 842 0 0] becomes 0, 0, 595,
// 842. On failure `out` keeps its old value.
bool read_box(QPDFObjectHandle v, PdfBox& out) {
    if (!v.isArray() || v.getArrayNItems() != 4) return false;
    double n[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle e = v.getArrayItem(i);
        if (!e.isNumber()) return false;
        n[i] = e.getNumericValue();
        if (!std::isfinite(n[i])) return false;
    }
    out = {std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
    return true;
}

}  // namespace

// Without a usable number the page counts as upright. -90 leaves the modulo as -90 and becomes
// 270; 450 becomes 90. The result 1 stands for values that must not pass as upright but have no
// proper angle.
int effective_rotation(QPDFObjectHandle page) {
    QPDFObjectHandle v = inherited(page, "/Rotate");
    if (!v.isNumber()) return 0;
    double d = v.getNumericValue();
    if (!std::isfinite(d)) return 0;
    // Beyond any whole turn a writer means: never upright (and no integer
    // conversion out of range).
    if (std::abs(d) > 1e15) return 1;
    long long r = std::llround(d);
    if (static_cast<double>(r) != d) return 1;  // not a whole number: never counts as upright
    r %= 360;
    if (r < 0) r += 360;
    return static_cast<int>(r);
}

// Only a bad media box throws; a missing or malformed crop box falls back to the media box. With
// media 0, 0, 595, 842 and crop 20, 20, 700, 800 the result is 20, 20, 595, 800.
PdfBox visible_box(QPDFObjectHandle page) {
    PdfBox media;
    if (!read_box(inherited(page, "/MediaBox"), media) || media.width() <= 0 || media.height() <= 0)
        throw std::runtime_error("page has no valid media box");
    PdfBox crop;
    if (!read_box(inherited(page, "/CropBox"), crop)) return media;
    PdfBox v{std::max(crop.x0, media.x0), std::max(crop.y0, media.y0), std::min(crop.x1, media.x1),
             std::min(crop.y1, media.y1)};
    // A crop box outside the media box leaves nothing visible; viewers then
    // show the media box.
    if (v.width() <= 0 || v.height() <= 0) return media;
    return v;
}

QByteArray win_ansi(const QString& text) {
    QByteArray out;
    // Whole code points, not UTF-16 units: a character stored as a surrogate pair becomes one "?",
    // not two.
    const auto cps = text.toUcs4();
    out.reserve(cps.size());
    for (char32_t cp : cps) out.append(win_ansi_byte(cp));
    return out;
}

// Widths are summed as whole units and scaled once: two glyphs of 722 units at 9 pt give 1444 * 9
// / 1000 = 12.996 pt.
double helvetica_bold_width(const QByteArray& text, double size) {
    long units = 0;
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up would otherwise be negative and index in front
        // of the table.
        const auto b = static_cast<unsigned char>(ch);
        if (b < 32) continue;
        short w = kBoldWidths[b - 32];
        // Codes without a glyph of their own are measured as "?".
        units += w != 0 ? w : kBoldWidths['?' - 32];
    }
    return units * size / 1000.0;
}

QByteArray pdf_literal(const QByteArray& bytes) {
    QByteArray out = "(";
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '(' || ch == ')' || ch == '\\') {
            out.append('\\').append(ch);
        } else if (b < 32 || b > 126) {
            // Three octal digits in every case, so a digit that follows in the text isn't read as
            // part of the escape. Byte 228 gives 3, 4, 4 and is written \344.
            char oct[5] = {'\\', static_cast<char>('0' + ((b >> 6) & 7)),
                           static_cast<char>('0' + ((b >> 3) & 7)), static_cast<char>('0' + (b & 7)), 0};
            out.append(oct);
        } else {
            out.append(ch);
        }
    }
    out.append(')');
    return out;
}

// All positions derive from the top-right corner of `box`. For a box 595 by 842 and a text 40 pt
// wide, the text starts at 541, 822 and the frame runs from 536, 818 to 586, 833, which leaves 9
// pt at the right and at the top.
QByteArray stamp_content(const PdfBox& box, const QString& text, const QColor& frame,
                         const QByteArray& font_resource) {
    constexpr double size = 9.0;
    const QByteArray encoded = win_ansi(text);
    const double tw = helvetica_bold_width(encoded, size);
    const double x = box.x1 - tw - 14;
    const double y = box.y1 - 20;
    // Rounded rectangle: lower-left (x-5, y-4), tw+10 wide, 15 high, radius 3.
    const double rx0 = x - 5, ry0 = y - 4, rx1 = rx0 + tw + 10, ry1 = ry0 + 15, r = 3;
    const double k = r * 0.5522847498;  // Bezier handle length of a quarter circle
    auto p = [](double a, double b) { return num(a) + ' ' + num(b); };
    QByteArray s;
    // q here and Q at the end keep colours and line width inside the stamp. The path that follows
    // runs counterclockwise from the lower-left corner, one line and one curve per side.
    s += "q\n1 1 1 rg\n" + rgb(frame) + " RG\n0.8 w\n";
    s += p(rx0 + r, ry0) + " m\n";
    s += p(rx1 - r, ry0) + " l\n";
    s += p(rx1 - r + k, ry0) + ' ' + p(rx1, ry0 + r - k) + ' ' + p(rx1, ry0 + r) + " c\n";
    s += p(rx1, ry1 - r) + " l\n";
    s += p(rx1, ry1 - r + k) + ' ' + p(rx1 - r + k, ry1) + ' ' + p(rx1 - r, ry1) + " c\n";
    s += p(rx0 + r, ry1) + " l\n";
    s += p(rx0 + r - k, ry1) + ' ' + p(rx0, ry1 - r + k) + ' ' + p(rx0, ry1 - r) + " c\n";
    s += p(rx0, ry0 + r) + " l\n";
    s += p(rx0, ry0 + r - k) + ' ' + p(rx0 + r - k, ry0) + ' ' + p(rx0 + r, ry0) + " c\n";
    // h closes the path; B fills it white and strokes the frame in one step.
    s += "h B\n";
    // Text is painted in the fill colour, which is still white from the box.
    s += rgb(frame) + " rg\n";
    s += "BT\n" + font_resource + ' ' + num(size) + " Tf\n" + p(x, y) + " Td\n" + pdf_literal(encoded) +
         " Tj\nET\nQ\n";
    return s;
}

// Being an indirect object, one font can be referenced from every stamped page of the document.
QPDFObjectHandle stamp_font(QPDF& pdf) {
    QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
    font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
    font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Helvetica-Bold"));
    font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
    return pdf.makeIndirectObject(font);
}

void stamp_page(QPDF& pdf, QPDFObjectHandle page, const QString& text, const QColor& frame,
                QPDFObjectHandle font) {
    // Comes first because it may throw; the page is then still unchanged.
    const PdfBox box = visible_box(page);

    // Resources: the page's own or inherited dictionary may be shared with
    // other pages, and so may its font dictionary; both are copied onto this
    // page before anything is added, so the other pages stay as they were.
    QPDFObjectHandle res = inherited(page, "/Resources");
    // shallowCopy() copies the top level only, so /Font inside the copy is still the shared one
    // and needs the copy of its own below.
    res = res.isDictionary() ? res.shallowCopy() : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle fonts = res.getKey("/Font");
    fonts = fonts.isDictionary() ? fonts.shallowCopy() : QPDFObjectHandle::newDictionary();
    std::string name = "/BvStamp";
    // A name already in use belongs to content drawn earlier and must keep its font. A page that
    // has /BvStamp gets /BvStamp1, then /BvStamp2.
    for (int i = 1; fonts.hasKey(name); ++i) name = "/BvStamp" + std::to_string(i);
    fonts.replaceKey(name, font);
    res.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", res);

    QPDFPageObjectHelper helper(page);
    // Placed before the old content; the Q that opens the appended stream is its counterpart, so
    // the two insertions belong together.
    helper.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
    const QByteArray content =
        "Q\n" + stamp_content(box, text, frame, QByteArray::fromStdString(name));
    helper.addPageContents(QPDFObjectHandle::newStream(&pdf, content.toStdString()), false);
}

std::shared_ptr<SourcePdf> open_pdf(QByteArray bytes, const QString& description) {
    auto doc = std::make_shared<SourcePdf>();
    // Stored in the document before parsing, because qpdf reads from this memory later on and
    // doesn't copy it.
    doc->bytes = std::move(bytes);
    doc->pdf.setSuppressWarnings(true);
    const std::string name = description.toStdString();
    doc->pdf.processMemoryFile(name.c_str(), doc->bytes.constData(),
                               static_cast<size_t>(doc->bytes.size()));
    // Pages taken into another document leave their page tree behind, so values such as an
    // inherited /MediaBox have to sit on the page itself.
    doc->pdf.pushInheritedAttributesToPage();
    return doc;
}

PageList pages_of(const std::shared_ptr<SourcePdf>& doc) {
    PageList out;
    for (const QPDFObjectHandle& page : doc->pdf.getAllPages()) out.push_back({doc, page});
    return out;
}

// `pages` keeps the source documents open through its shared pointers until write() has read their
// streams.
QByteArray pdf_bytes(const PageList& pages, const std::optional<pdf::DocInfo>& meta) {
    QPDF out;
    out.setSuppressWarnings(true);
    out.emptyPDF();
    QPDFPageDocumentHelper helper(out);
    for (const PdfPage& p : pages) helper.addPage(QPDFPageObjectHelper(p.page), false);
    if (meta) {
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(meta->title.toStdString()));
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(meta->author.toStdString()));
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(meta->creator.toStdString()));
        out.getTrailer().replaceKey("/Info", out.makeIndirectObject(info));
    }
    QPDFWriter writer(out);
    writer.setOutputMemory();
    // Derives the id from the output's content instead of from time and file name; it has to be
    // set before write().
    writer.setDeterministicID(true);
    writer.setCompressStreams(true);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    std::shared_ptr<Buffer> buf = writer.getBufferSharedPointer();
    // The QByteArray takes a copy, as qpdf's buffer is released on return.
    return QByteArray(reinterpret_cast<const char*>(buf->getBuffer()), static_cast<qsizetype>(buf->getSize()));
}

}  // namespace belvaro::report
