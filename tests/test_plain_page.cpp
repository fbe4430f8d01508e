// The cheap first look that spares a plain text page the full walk of its
// drawing: every page that can hide text, cost more than its bounds or draw
// anything besides text and paths goes on to the walk; the plain pages it
// clears get a clean sight from the walk too.
#include "extractor/plain_page.h"
#include "extractor/scan_layer.h"
#include "extractor_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <memory>
#include <string>
#include <vector>

using namespace belvaro::extractor;

namespace {

// A one-page PDF with a correct cross-reference table: 1 the catalog, 2 the
// page tree (`kids`, `count`), 3 the page (`page_keys` added to its
// dictionary, `resources` to its resources), 4 its drawing (`drawing_keys`
// added to its dictionary), 5 a Helvetica font, then `more` as 6, 7, ….
std::string pdf_of(const std::string& drawing, const std::string& resources = "", const std::string& page_keys = "",
                   const std::string& drawing_keys = "", const std::vector<std::string>& more = {},
                   const std::string& kids = "[3 0 R]", int count = 1) {
    // Objects are numbered by position, so the order here fixes the references written inside the
    // strings. /Length counts the drawing alone, without the newline before endstream. The drawing
    // is stored as it is given, so a caller adding /Filter /FlateDecode gets a stream that cannot
    // be decoded.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids " + kids + " /Count " + std::to_string(count) + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> " +
            resources + " >> " + page_keys + " >>",
        "<< /Length " + std::to_string(drawing.size()) + " " + drawing_keys + " >>\nstream\n" + drawing +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    // Five objects come before these, so the first extra one is object 6, the number the callers
    // write into their resources and annotations.
    objects.insert(objects.end(), more.begin(), more.end());
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object header is written, because a cross-reference entry
        // must point at the object number. The first object follows the nine-byte header line, so
        // its entry reads 0000000009.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Object 0, the head of the free list, has an entry of its own, hence one more than the
    // objects written; /Size in the trailer counts it too.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t at : offsets) {
        // A cross-reference entry is exactly 20 bytes: ten digits, a space, five digits, a space,
        // n, a space and a newline. The last byte of the buffer holds the terminating null.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// QPDF reads from the caller's buffer without copying it, so the bytes must outlive the returned
// document. Silencing warnings keeps the damaged samples from filling the test output.
std::unique_ptr<QPDF> open(const std::string& bytes) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile("page.pdf", bytes.data(), bytes.size());
    return pdf;
}

// The temporary document lives until the end of the full expression, so the reference stays valid
// throughout the call. The count is passed separately from the bytes, which lets a case claim a
// number of pages the file does not have.
bool plain(const std::string& bytes, int page_count) { return page_is_plain(*open(bytes), 0, page_count); }

// No colour or render mode is set, so the PDF defaults apply: black, filled text at 12 pt. Other
// cases put operators in front of it to change just that state.
const std::string kLine = "BT /F1 12 Tf 50 700 Td (Total CHF 12.50) Tj ET";
// Both tests use this space with the same text: 1 1 1 scn must be refused and 0 0 0 scn cleared,
// so the name has to be resolved and the components judged.
const std::string kRgbSpace = "/ColorSpace << /CSp /DeviceRGB >>";

}  // namespace

TEST(PlainPage, PagesThatMayHideTextOrCostMoreGoToTheFullWalk) {
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /Length 1 >>\nstream\n\xff\nendstream";
    // As object 6, its own resources name object 6 again, so following /Fm0 without a guard would
    // never end.
    const std::string self_form = "<< /Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /XObject << "
                                  "/Fm0 6 0 R >> >> /Length 8 >>\nstream\n/Fm0 Do\nendstream";
    const std::string appearance = "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length 15 >>\nstream\n"
                                   "0 0 100 100 re f\nendstream";
    std::string saves;
    // The loop includes its bound, so it writes one q more than the allowed number of saved
    // states.
    for (int i = 0; i <= PLAIN_MAX_SAVED_STATES; ++i) saves += "q ";
    std::string bad_xref = pdf_of(kLine);
    // The ten characters of the marker are skipped to reach the three-digit offset. 999 lies past
    // the end of this short file, so the table can't be found there, while the page itself stays
    // the plain one.
    bad_xref.replace(bad_xref.rfind("startxref\n") + 10, 3, "999");
    // Sizes must be judged after scaling: 12 pt under a 0.2 matrix is 2.4 pt, and under a 0.25
    // text matrix 3 pt. Colours must follow the saved states: in the saved black case Q drops the
    // black, and the later q carries the white on to the text.
    const struct {
        const char* name;
        std::string pdf;
        int page_count = 1;
    } cases[] = {
        {"invisible text (render mode 3)", pdf_of("BT /F1 12 Tf 3 Tr 50 700 Td (Total CHF 12.50) Tj ET")},
        {"invisible clipping text (render mode 7)", pdf_of("BT 7 Tr /F1 12 Tf 50 700 Td (Total) Tj ET")},
        {"outlined text (render mode 1, the stroke colour)", pdf_of("1 G BT 1 Tr /F1 12 Tf (Total) Tj ET")},
        {"white text on a blank page", pdf_of("1 g " + kLine)},
        {"near-white text in RGB", pdf_of("0.9 0.95 0.9 rg " + kLine)},
        {"white text in a named RGB space", pdf_of("/CSp cs 1 1 1 scn " + kLine, kRgbSpace)},
        {"white text in CMYK", pdf_of("0 0 0 0 k " + kLine)},
        {"white text after a saved black", pdf_of("q 0 g Q 1 g q " + kLine + " Q")},
        {"3 pt type", pdf_of("BT /F1 3 Tf 50 700 Td (Total CHF 12.50) Tj ET")},
        {"12 pt type scaled to 2.4 pt by the matrix", pdf_of("0.2 0 0 0.2 0 0 cm " + kLine)},
        {"12 pt type scaled to 3 pt by the text matrix", pdf_of("BT /F1 12 Tf 0.25 0 0 0.25 50 700 Tm [(Total)] TJ ET")},
        {"type just above the visible size", pdf_of("BT /F1 4.1 Tf 50 700 Td (Total) Tj ET")},
        {"text shown before any font size", pdf_of("BT 50 700 Td (Total) Tj ET")},
        {"a font size taken from the wrong operand", pdf_of("BT /F1 /F2 12 Tf (Total) Tj ET")},
        {"a form drawn inside itself", pdf_of("/Fm0 Do " + kLine, "/XObject << /Fm0 6 0 R >>", "", "", {self_form})},
        {"an image covering the page",
         pdf_of("q 595 0 0 842 0 0 cm /Im0 Do Q " + kLine, "/XObject << /Im0 6 0 R >>", "", "", {image})},
        {"an inline image", pdf_of("q 10 0 0 10 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \xff EI Q " + kLine)},
        {"an annotation with an appearance",
         pdf_of(kLine, "", "/Annots [<< /Type /Annot /Subtype /Stamp /Rect [0 0 100 100] /AP << /N 6 0 R >> >>]", "",
                 {appearance})},
        {"a shading", pdf_of("/Sh0 sh " + kLine)},
        {"text filled with a pattern", pdf_of("/Pattern cs /P0 scn " + kLine)},
        {"a colour space the look does not resolve",
         pdf_of("/CS0 cs 0 sc " + kLine, "/ColorSpace << /CS0 6 0 R >>", "", "", {"[/ICCBased 5 0 R]"})},
        {"a string that never ends", pdf_of("BT /F1 12 Tf (Total Tj ET")},
        {"an operator the look does not know", pdf_of("0 0 m 1 1 xyz " + kLine)},
        {"more saved states than its bound", pdf_of(saves + kLine)},
        {"a drawing beyond its bytes", pdf_of(std::string(std::size_t(PLAIN_MAX_CONTENT_BYTES), '\n') + kLine)},
        {"a drawing that cannot be decoded", pdf_of(kLine, "", "", "/Filter /FlateDecode")},
        {"a damaged cross-reference table", bad_xref},
        {"a page tree the PDF library counts otherwise", pdf_of(kLine), 2},
        {"a page tree that holds itself", pdf_of(kLine, "", "", "", {}, "[3 0 R 2 0 R]", 2), 2},
    };
    for (const auto& c : cases) EXPECT_FALSE(plain(c.pdf, c.page_count)) << c.name;
}

TEST(PlainPage, PlainTextPagesAreClearedAndTheFullWalkAgrees) {
    // These guard against refusing too much. The 0.9 grey fills a box after the text has ended, so
    // a light colour alone must not count, and 6 pt type under a matrix of 2 is drawn at 12 pt.
    const struct {
        const char* name;
        std::string pdf;
    } cases[] = {
        {"black text", pdf_of(kLine)},
        {"dark grey, dark red and dark CMYK text in every show operator with lines and boxes",
         pdf_of("0.3 g BT /F1 9 Tf 1 0 0 1 50 700 Tm [(Tot) -20 (al)] TJ 0.5 0 0 rg 12 TL (CHF) ' "
                 "0 0 0 0.6 k 1 2 (12.50) \" ET 0.5 w 0 0 m 100 0 l S 0.9 g 0 0 100 20 re f")},
        {"text in a named device space", pdf_of("/CSp cs 0 0 0 scn " + kLine, kRgbSpace)},
        {"marked content, comments and a saved state",
         pdf_of("/P <</MCID 0>> BDC q % a comment\n" + kLine + " Q EMC")},
        {"6 pt type drawn twice as large", pdf_of("2 0 0 2 0 0 cm BT /F1 6 Tf 20 300 Td <0041> Tj ET")},
        {"an empty list of annotations", pdf_of(kLine, "", "/Annots []")},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<QPDF> pdf = open(c.pdf);
        EXPECT_TRUE(page_is_plain(*pdf, 0, 1)) << c.name;
        const TextLayerSight sight = look_at_text_layer(*pdf, 0, {});
        EXPECT_EQ(sight.hidden_chars, 0) << c.name;
        // Without this, a walk that found no text at all would also pass the check for no hidden
        // characters.
        EXPECT_GT(sight.visible_chars, 0) << c.name;
        EXPECT_EQ(sight.image_share, 0.0) << c.name;
        EXPECT_TRUE(sight.complete) << c.name;
    }
    // A receipt as the program's PDF writer draws it, as every generated
    // text receipt is.
    QTemporaryDir dir;
    const QString receipt = dir.filePath(QStringLiteral("receipt.pdf"));
    fixtures::write_receipt_pdf(receipt, {{"Restaurant Sonne", ""}, {"Total", "CHF 45.50"}, {"Bar", "CHF 50.00"}});
    // Declared after the directory, the document is destroyed first and lets go of its file before
    // the directory is removed.
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(receipt.toStdString().c_str());
    EXPECT_TRUE(page_is_plain(pdf, 0, 1));
}

TEST(PlainPage, DrawingsOfEveryShapeEndWithoutAFault) {
    // Cut short anywhere, a plain drawing is read to its end without a fault.
    const std::string drawing =
        "/P <</MCID 0 /Alt (a (b) \\) c)>> BDC .3 g BT /F1 9. Tf [(Tot) -.5 <41 42>] TJ ET EMC";
    // The cuts run from the empty drawing to the whole one, falling inside names, nested brackets,
    // an escaped parenthesis and numbers such as -.5. The answers are dropped because a cut may
    // land on either one; only returning matters.
    for (std::size_t n = 0; n <= drawing.size(); ++n) (void)drawing_is_plain(drawing.substr(0, n), {});
    EXPECT_TRUE(drawing_is_plain(drawing, {}));
    // Each fragment stands before a line that is cleared on its own, so the refusal must come from
    // the fragment: a stray or unclosed bracket, a bad hex digit, or a malformed number, as PDF
    // has no exponent form.
    for (const char* odd : {")", ">", "]", "}", "{", "<<", "[[[[[[[[[[", "<4g>", "1..2 g", "- g", "1e5 g"})
        EXPECT_FALSE(drawing_is_plain(std::string(odd) + " " + kLine, {})) << odd;
}
