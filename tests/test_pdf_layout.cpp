// The flowing PDF layout: tables over pages, keep-together groups, oversized
// rows, page callbacks, metadata, literal text and the canvas.
#include "pdf_layout/document.h"

#include "errors.h"
#include "pdf_read.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace belvaro;
using namespace belvaro::pdf;
using belvaro::testing::read_pdf;

namespace {

// The tests work out heights from this style: at 12 pt leading, n one-line paragraphs take n * 12
// pt. A change to the leading shifts the page breaks that the flow tests expect.
ParagraphStyle body() {
    ParagraphStyle st;
    st.size = 9;
    st.leading = 12;
    return st;
}

// The two callbacks write different words, so a test can tell which one drew a page. The label and
// the page number have no blank between them, so they read back as a single word such as "Seite2".
DocumentSetup setup_with_footer(Orientation o = Orientation::Portrait) {
    DocumentSetup s;
    s.orientation = o;
    s.first_page = [](Canvas& c) {
        c.set_font(HELVETICA, 7.5);
        // The canvas counts y upwards from the bottom edge, so 10 mm is the height of the baseline
        // above the page's foot. The word boxes read back later count downwards from the top.
        c.draw_right_string(c.width() - 18 * MM, 10 * MM, QStringLiteral("Erste%1").arg(c.page_number()));
    };
    s.later_pages = [](Canvas& c) {
        c.set_font(HELVETICA, 7.5);
        c.draw_right_string(c.width() - 18 * MM, 10 * MM, QStringLiteral("Seite%1").arg(c.page_number()));
    };
    return s;
}

// Builds one header row and `body_rows` body rows. `rows` and `row_styles` grow in step, so index
// 0 is the header in both and body row i sits at index i. `second_cell` is called with 1 to
// `body_rows`, before the function returns, so it may capture locals by reference.
Table header_table(int body_rows, const std::function<Cell(int)>& second_cell) {
    Table t;
    t.widths = {40 * MM, 100 * MM};
    RowStyle head;
    head.font = HELVETICA_BOLD;
    head.size = 8.5;
    head.background = QColor("#F4F4F7");
    head.below = {0.8, QColor("#DDDDE3")};
    RowStyle row;
    row.size = 8.5;
    row.below = {0.3, QColor("#DDDDE3")};
    t.rows.push_back({QStringLiteral("Kopfzeile"), QStringLiteral("Inhalt")});
    t.row_styles.push_back(head);
    for (int i = 1; i <= body_rows; ++i) {
        t.rows.push_back({QStringLiteral("Zeile%1").arg(i), second_cell(i)});
        t.row_styles.push_back(row);
    }
    return t;
}

// The page on which a word occurs, -1 when missing; fails on duplicates.
std::map<QString, std::vector<int>> pages_of_words(const belvaro::testing::PdfRead& r) {
    // Each occurrence adds its zero-based page: a word found twice on page 2 gives {2, 2}, and a
    // missing word has no key. Looking one up with [] then gives an empty list, which fails a
    // comparison with an expected page.
    std::map<QString, std::vector<int>> out;
    for (int p = 0; p < r.pages(); ++p)
        for (const auto& w : r.words(p)) out[w.text].push_back(p);
    return out;
}

}  // namespace

TEST(PdfLayoutTable, LongTableRepeatsHeaderAndNeverSplitsRows) {
    const int n = 150;
    auto t = header_table(n, [](int i) {
        // Every third row holds a two-line paragraph: both lines must share a page.
        Paragraph p(QStringLiteral("oben%1").arg(i), body());
        // The 60-letter word stands between obenN and untenN to push them onto different lines.
        // Finding both on one page then shows that the row was not cut between its lines.
        if (i % 3 == 0) p.add(QStringLiteral(" ") + QString(60, QLatin1Char('x')) + QStringLiteral(" unten%1").arg(i));
        return Cell(p);
    });
    t.col_align = {Align::Left, Align::Left};
    auto r = read_pdf(render(setup_with_footer(), {Paragraph(QStringLiteral("Titel"), body()), t}));
    ASSERT_GE(r.pages(), 3);
    auto where = pages_of_words(r);
    for (int p = 0; p < r.pages(); ++p) {
        // The first table word on every page is the header.
        auto words = r.words(p);
        std::vector<belvaro::testing::Word> table_words;
        for (const auto& w : words)
            if (w.text.startsWith(QStringLiteral("Zeile")) || w.text == QStringLiteral("Kopfzeile"))
                table_words.push_back(w);
        // An empty list would make min_element return end(), which must not be dereferenced below,
        // so the test stops here.
        ASSERT_FALSE(table_words.empty());
        // The topmost word is found by its box and not by its place in the list, so the check
        // doesn't depend on the order in which the reader returns words.
        auto top = std::min_element(table_words.begin(), table_words.end(),
                                    [](const auto& a, const auto& b) { return a.box.top() < b.box.top(); });
        EXPECT_EQ(top->text, QStringLiteral("Kopfzeile")) << "page " << p;
        // No content inside the bottom margin except the footer.
        for (const auto& w : words) {
            if (w.text.startsWith(QStringLiteral("Seite")) || w.text.startsWith(QStringLiteral("Erste"))) continue;
            EXPECT_LT(w.box.bottom(), r.page_size(p).height() - 18 * MM) << w.text.toStdString();
        }
    }
    for (int i = 1; i <= n; ++i) {
        auto z = where[QStringLiteral("Zeile%1").arg(i)];
        // Whole words are the keys, so "Zeile1" doesn't also count "Zeile10". Exactly one entry
        // means that the row was neither lost nor drawn again at a page break.
        ASSERT_EQ(z.size(), 1u) << i;
        // `z` holds a single page, so equal lists mean that the second cell's text occurs once and
        // on the same page as its row label.
        EXPECT_EQ(where[QStringLiteral("oben%1").arg(i)], z) << i;
        if (i % 3 == 0) { EXPECT_EQ(where[QStringLiteral("unten%1").arg(i)], z) << i; }
    }
    // With the check above that the header tops every page, a total equal to the page count leaves
    // exactly one header per page.
    EXPECT_EQ(where[QStringLiteral("Kopfzeile")].size(), static_cast<size_t>(r.pages()));
}

TEST(PdfLayoutFlow, KeepTogetherMovesWholeBlockToNextPage) {
    // Usable height of an A4 portrait page in points: the page less 16 mm at the top, 18 mm at the
    // bottom and 12 pt of frame padding, about 733.5 pt.
    const double frame = 297 * MM - 16 * MM - 18 * MM - 12;
    KeepTogether k;
    for (int i = 0; i < 4; ++i) k.items.push_back(Paragraph(QStringLiteral("Block%1").arg(i), body()));
    // "Anfang" takes 12 pt and the spacer all but 30 pt of the rest. The block needs 4 * 12 = 48
    // pt, so it doesn't fit, although two of its lines would. Without the grouping, Block0 and
    // Block1 would stay on the first page.
    Story story{Paragraph(QStringLiteral("Anfang"), body()), Spacer{frame - 12 - 30}, k,
                Paragraph(QStringLiteral("Danach"), body())};
    auto r = read_pdf(render(DocumentSetup{}, story));
    ASSERT_EQ(r.pages(), 2);
    auto where = pages_of_words(r);
    EXPECT_EQ(where[QStringLiteral("Anfang")], std::vector<int>{0});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(where[QStringLiteral("Block%1").arg(i)], std::vector<int>{1});
    // What follows the block continues below it on the new page and doesn't go back to fill the 30
    // pt left free.
    EXPECT_EQ(where[QStringLiteral("Danach")], std::vector<int>{1});

    // A block taller than a page flows on instead of moving.
    KeepTogether big;
    // 80 lines of 12 pt need 960 pt, more than the 733.5 pt of an empty page. After "Anfang" about
    // 721 pt remain, room for 60 lines, so the block starts on page 0 and its last 20 lines go to
    // page 1.
    for (int i = 0; i < 80; ++i) big.items.push_back(Paragraph(QStringLiteral("Gross%1").arg(i), body()));
    auto r2 = read_pdf(render(DocumentSetup{}, {Paragraph(QStringLiteral("Anfang"), body()), big}));
    auto where2 = pages_of_words(r2);
    EXPECT_EQ(where2[QStringLiteral("Gross0")], std::vector<int>{0});
    EXPECT_EQ(where2[QStringLiteral("Gross79")], std::vector<int>{1});
}

TEST(PdfLayoutTable, OversizedRowIsPlacedAloneAndTheBuildEnds) {
    QString huge;
    // 4000 words in one cell make a row taller than any page. Moving it to a fresh page can't make
    // it fit, so a layout that only ever moved such a row on would never finish.
    for (int i = 0; i < 4000; ++i) huge += QStringLiteral("wort%1 ").arg(i);
    auto t = header_table(3, [&](int i) {
        return i == 2 ? Cell(Paragraph(huge, body())) : Cell(QStringLiteral("normal%1").arg(i));
    });
    auto r = read_pdf(render(DocumentSetup{}, {t}));
    // One page for the header and row 1, one for the oversized row and one for row 3. A row after
    // the oversized one must start on a new page.
    ASSERT_EQ(r.pages(), 3);
    auto where = pages_of_words(r);
    EXPECT_EQ(where[QStringLiteral("normal1")], std::vector<int>{0});
    EXPECT_EQ(where[QStringLiteral("Zeile2")], std::vector<int>{1});
    EXPECT_EQ(where[QStringLiteral("wort0")], std::vector<int>{1});
    EXPECT_EQ(where[QStringLiteral("normal3")], std::vector<int>{2});
}

TEST(PdfLayoutPage, CallbacksDrawPageTextRightAlignedOnPortraitAndLandscape) {
    for (auto o : {Orientation::Portrait, Orientation::Landscape}) {
        Story story;
        // 120 lines of 12 pt are 1440 pt. That fills two portrait pages of about 733 pt, or three
        // landscape pages of about 487 pt, so both the first-page and the later-page callback run
        // in either orientation.
        for (int i = 0; i < 120; ++i) story.push_back(Paragraph(QStringLiteral("Absatz%1").arg(i), body()));
        auto r = read_pdf(render(setup_with_footer(o), story));
        ASSERT_GE(r.pages(), 2);
        for (int p = 0; p < r.pages(); ++p) {
            const QSizeF size = r.page_size(p);
            if (o == Orientation::Landscape) { EXPECT_GT(size.width(), size.height()); }
            else EXPECT_LT(size.width(), size.height());
            // The reader counts pages from 0, the canvas from 1, so page index 1 must carry
            // "Seite2".
            const QString want = (p == 0 ? QStringLiteral("Erste") : QStringLiteral("Seite")) + QString::number(p + 1);
            // The position checks run only for a matching word. Without this flag a page with no
            // footer at all would pass.
            bool found = false;
            for (const auto& w : r.words(p)) {
                if (w.text != want) continue;
                found = true;
                EXPECT_NEAR(w.box.right(), size.width() - 18 * MM, 1.0);
                // The text is placed by its baseline, but its box reaches below that by about 0.3
                // of the font size. At 7.5 pt this is 2.25 pt, which the tolerance of 2.5 has to
                // cover.
                EXPECT_NEAR(w.box.bottom(), size.height() - 10 * MM, 2.5);
            }
            EXPECT_TRUE(found) << want.toStdString();
        }
    }
}

TEST(PdfLayoutDocument, MetadataRoundTripsAndDataTextStaysLiteral) {
    DocumentSetup s;
    // The umlauts, the ampersand and the angle brackets would come back changed if the values were
    // written in too narrow an encoding or escaped as markup.
    s.info = {QStringLiteral("Buchungsvorschlag März 2026 & Co"), QStringLiteral("Müller & Söhne <AG>"),
              QStringLiteral("Belvaro 6.4.0")};
    Paragraph p(QStringLiteral("<b>x</b> & y"), body());
    // The bold run brings its own leading blank, as the expected text "y fett" has one between the
    // two runs.
    p.add_bold(QStringLiteral(" fett"));
    auto r = read_pdf(render(s, {p}));
    EXPECT_EQ(r.info("Title"), s.info.title);
    EXPECT_EQ(r.info("Author"), s.info.author);
    EXPECT_EQ(r.info("Creator"), s.info.creator);
    EXPECT_TRUE(r.flat_text(0).contains(QStringLiteral("<b>x</b> & y fett"))) << r.flat_text(0).toStdString();
}

TEST(PdfLayoutParagraph, WrapsInsideTheFrameCollapsesBlanksAndSplitsLongWords) {
    QString text = QStringLiteral("Anfang   \n\t  zweites");
    for (int i = 0; i < 60; ++i) text += QStringLiteral(" Wort%1").arg(i);
    // One word of 400 letters without a break point, far wider than the line, so it can only be
    // split between letters.
    text += QStringLiteral(" ") + QString(400, QLatin1Char('W'));
    auto r = read_pdf(render(DocumentSetup{}, {Paragraph(text, body())}));
    ASSERT_EQ(r.pages(), 1);
    // The text area runs from margin to margin less 6 pt of frame padding on each side: 18 mm + 6
    // = 57.0 pt to 192 mm - 6 = 538.3 pt on A4.
    const double left = 18 * MM + 6, right = 210 * MM - 18 * MM - 6;
    int lines_of_w = 0;
    for (const auto& w : r.words(0)) {
        EXPECT_GE(w.box.left(), left - 0.5) << w.text.toStdString();
        EXPECT_LE(w.box.right(), right + 0.5) << w.text.toStdString();
        if (w.text.startsWith(QStringLiteral("WWW"))) ++lines_of_w;
    }
    EXPECT_GE(lines_of_w, 3);
    EXPECT_TRUE(r.flat_text(0).startsWith(QStringLiteral("Anfang zweites Wort0"))) << r.flat_text(0).toStdString();
    // Each of the 60 "WortN" words holds one W and the long word 400, so 460 in total means that
    // splitting neither dropped nor repeated a letter.
    EXPECT_EQ(r.flat_text(0).count(QLatin1Char('W')), 400 + 60);
}

TEST(PdfLayoutTable, CentredColumnsAlignAndWideTableOverhangsEqually) {
    Table t;
    // The columns add up to 174 mm, the page less its two 18 mm margins. The frame inside its
    // padding is 12 pt narrower, so the table has to stick out by 6 pt on each side to stay
    // centred.
    t.widths = {87 * MM, 87 * MM};
    t.col_align = {Align::Left, Align::Right};
    t.rows = {{QStringLiteral("links"), QStringLiteral("rechts")}};
    auto r = read_pdf(render(DocumentSetup{}, {t}));
    for (const auto& w : r.words(0)) {
        // 174 mm run from margin to margin; 6 pt cell padding inside.
        if (w.text == QStringLiteral("links")) { EXPECT_NEAR(w.box.left(), 18 * MM + 6, 0.8); }
        if (w.text == QStringLiteral("rechts")) { EXPECT_NEAR(w.box.right(), 192 * MM - 6, 0.8); }
    }
}

TEST(PdfLayoutCanvas, DrawsShapesStringsAndRotatedText) {
    auto bytes = draw_page(QSizeF(300, 200), [](Canvas& c) {
        c.set_font(HELVETICA_BOLD, 9);
        const double tw = c.string_width(QStringLiteral("Nr. 3"));
        EXPECT_GT(tw, 15);
        // Without a font argument the width is taken in the current font, so both calls must
        // agree, and the regular face in the next check must come out narrower than the bold one.
        EXPECT_NEAR(tw, c.string_width(QStringLiteral("Nr. 3"), HELVETICA_BOLD, 9), 1e-9);
        EXPECT_LT(c.string_width(QStringLiteral("Nr. 3"), HELVETICA, 9), tw);
        c.set_fill_color(Qt::white);
        c.set_stroke_color(QColor("#D42A29"));
        c.set_line_width(0.8);
        // The box runs from 300 - tw - 19 to 300 - 9, and the text starts 5 pt inside it, so it
        // ends at 300 - 14 with 5 pt left on the right as well.
        c.round_rect(300 - tw - 19, 176, tw + 10, 15, 3, true, true);
        // Text is painted in the fill colour, which is still white from the box. Without this line
        // the label would be white on white.
        c.set_fill_color(QColor("#D42A29"));
        c.draw_string(300 - tw - 14, 180, QStringLiteral("Nr. 3"));
        c.save_state();
        c.translate(100, 50);
        c.rotate(90);
        c.set_font(HELVETICA, 12);
        c.draw_string(0, 0, QStringLiteral("Gedreht"));
        // Undoes the translation and the rotation. Otherwise "Mitte" would be drawn sideways and
        // away from x = 150.
        c.restore_state();
        c.draw_centred_string(150, 100, QStringLiteral("Mitte"));
    });
    auto r = read_pdf(bytes);
    ASSERT_EQ(r.pages(), 1);
    EXPECT_NEAR(r.page_size(0).width(), 300, 0.01);
    for (const auto& w : r.words(0)) {
        // The reader splits at the blank, so "3" is the last word of the label and its right edge
        // is where the label ends.
        if (w.text == QStringLiteral("3")) {
            EXPECT_NEAR(w.box.right(), 300 - 14, 1.0);
            // The baseline at y = 180 on a 200 pt page lies 20 pt below the top, and the box
            // reaches about 0.3 * 9 = 2.7 pt further down.
            EXPECT_NEAR(w.box.bottom(), 20 + 0.3 * 9, 1.0);
        }
        if (w.text == QStringLiteral("Gedreht")) { EXPECT_GT(w.box.height(), w.box.width()); }
        if (w.text == QStringLiteral("Mitte")) { EXPECT_NEAR(w.box.center().x(), 150, 1.0); }
    }
    // The loop checks only words that it finds, so these two lines make sure that the label and
    // the rotated text were there to be checked.
    EXPECT_TRUE(r.flat_text(0).contains(QStringLiteral("Nr. 3")));
    EXPECT_TRUE(r.flat_text(0).contains(QStringLiteral("Gedreht")));
}

TEST(PdfLayoutDocument, FailuresRaiseAndKeepTheExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    {
        // The inner scope closes the file, so the old bytes are on disk before the build runs.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old bytes");
    }
    DocumentSetup failing;
    failing.first_page = [](Canvas&) { throw std::runtime_error("boom"); };
    EXPECT_THROW(build(failing, {Paragraph(QStringLiteral("x"), body())}, path), std::runtime_error);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old bytes"));

    // A directory where the file must go, and a missing folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked.pdf")));
    EXPECT_THROW(build(DocumentSetup{}, {}, dir.filePath(QStringLiteral("blocked.pdf"))), WriteError);
    EXPECT_THROW(build(DocumentSetup{}, {}, dir.filePath(QStringLiteral("missing/x.pdf"))), WriteError);
    EXPECT_THROW(set_info(QByteArray("no pdf"), {}), RenderError);

    // An empty story still gives one page.
    build(DocumentSetup{}, {}, path);
    auto r = belvaro::testing::read_pdf_file(path);
    EXPECT_EQ(r.pages(), 1);
}

// Cell text too wide for its column, read back as Poppler word boxes: body
// words break at their break points, a word without one between characters;
// header text and fixed text stay on one line, set smaller inside the padding.
TEST(PdfLayoutTable, TooWideCellTextWrapsAtBreakPointsInsideItsPadding) {
    ParagraphStyle cell = body();
    cell.size = 8.5;
    cell.leading = 10.5;
    ParagraphStyle small = body();
    small.size = 7.5;
    small.leading = 9.5;
    // Each case is one column of a single table: its header goes into row 0 and its body into row
    // 1.
    struct Case {
        const char* what;
        double width_mm;
        Cell header;
        Cell body;
        // The words as read back, row by row, in reading order; empty: split
        // between characters, checked by their joined text.
        QStringList head_words, body_words;
        bool head_smaller = false;  // wider than the column at full size
        bool body_one_line = false;
    };
    const Case cases[] = {
        {"blanks and a slash", 30, QStringLiteral("Gegenkonto / Zahlungsweg"),
         Paragraph(QStringLiteral("Bank-/Kartengebühren"), cell),
         {"Gegenkonto", "/", "Zahlungsweg"}, {"Bank-/", "Kartengebühren"}, true},
        {"header far too wide", 17, QStringLiteral("Abgeschlossen"), OneLine{QStringLiteral("nein")}, {"Abgeschlossen"},
         {"nein"}, true, true},
        {"header just too wide", 17, QStringLiteral("Personalnr."), QStringLiteral("P-17"), {"Personalnr."}, {"P-17"},
         true},
        {"short header barely too wide", 12, QStringLiteral("MWST"), QStringLiteral("8.1%"), {"MWST"}, {"8.1%"}, true},
        {"hyphen", 14, QStringLiteral("MWST-Betrag"), QStringLiteral("4.50"), {"MWST-Betrag"}, {"4.50"}, true},
        {"fixed text with a blank", 16, QStringLiteral("Konto"), OneLine{QStringLiteral("(kein Konto)")}, {"Konto"},
         {"(kein", "Konto)"}, false, true},
        {"file name", 36, QStringLiteral("Datei"), Paragraph(QStringLiteral("Spesen_6640_Reise_2026-03.pdf"), small),
         {"Datei"}, {"Spesen_6640_Reise", "_2026-03.pdf"}},
        {"no break point", 30, QStringLiteral("Notiz"),
         Paragraph(QStringLiteral("Verpflegungsentschädigungspauschale"), cell), {"Notiz"}, {}},
    };
    Table t;
    RowStyle head;
    head.font = HELVETICA_BOLD;
    head.size = 8.5;
    head.pad_top = head.pad_bottom = 3.5;
    RowStyle row = head;
    row.font = HELVETICA;
    t.row_styles = {head, row};
    // Row 0 collects the headers and row 1 the bodies. The loop appends width, header and body
    // together, so column i belongs to case i throughout.
    t.rows.resize(2);
    double total = 0;
    for (const Case& c : cases) {
        t.widths.push_back(c.width_mm * MM);
        t.rows[0].push_back(c.header);
        t.rows[1].push_back(c.body);
        total += c.width_mm * MM;
    }
    auto r = read_pdf(render(DocumentSetup{}, {t}));
    ASSERT_EQ(r.pages(), 1);
    // The table is centred on the 210 mm page. The widths add up to 172 mm, so its left edge is at
    // 105 - 86 = 19 mm.
    const double x0 = 105 * MM - total / 2;
    // The header row alone, laid out in the same place, tells its words apart.
    Table head_only = t;
    head_only.rows.resize(1);
    double body_top = 0;
    // The lowest header word plus half a point becomes the dividing line: in the full table a word
    // whose top lies above it belongs to the header. This holds because the header row starts at
    // the same height in both documents.
    for (const auto& w : read_pdf(render(DocumentSetup{}, {head_only})).words(0))
        body_top = std::max(body_top, w.box.bottom() + 0.5);

    double left = x0;
    double reference_height = 0;  // a header word set at full size
    // "Notiz" is short for its 30 mm column and so keeps the full header size.
    for (const auto& w : r.words(0))
        if (w.text == QStringLiteral("Notiz")) reference_height = w.box.height();
    ASSERT_GT(reference_height, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double right = left + c.width_mm * MM;
        std::vector<belvaro::testing::Word> in_head, in_body;
        for (const auto& w : r.words(0)) {
            // A word belongs to the column that holds its centre. One that sticks out a little is
            // thus still found here and then fails the padding checks.
            const double mid = w.box.center().x();
            if (mid < left || mid > right) continue;
            const bool in_header = w.box.top() < body_top;
            (in_header ? in_head : in_body).push_back(w);
            // The padding of 6 pt stays on both sides.
            EXPECT_GE(w.box.left(), left + 6 - 0.6) << w.text.toStdString();
            EXPECT_LE(w.box.right(), right - 6 + 0.6) << w.text.toStdString();
        }
        for (auto* words : {&in_head, &in_body})
            std::stable_sort(words->begin(), words->end(), [](const auto& a, const auto& b) {
                // Tops within 1 pt count as one line and are ordered from left to right; otherwise
                // the higher word comes first. Lines are at least 9.5 pt apart, so the tolerance
                // doesn't mix them.
                return a.box.top() + 1 < b.box.top() || (std::abs(a.box.top() - b.box.top()) <= 1 && a.box.left() < b.box.left());
            });
        auto texts = [](const std::vector<belvaro::testing::Word>& words) {
            QStringList out;
            for (const auto& w : words) out << w.text;
            return out;
        };
        auto cell_text = [](const Cell& cell) {
            if (const auto* one = std::get_if<OneLine>(&cell)) return one->text;
            return std::holds_alternative<QString>(cell) ? std::get<QString>(cell) : std::get<Paragraph>(cell).plain_text();
        };
        auto one_line = [](const std::vector<belvaro::testing::Word>& words) {
            return std::all_of(words.begin(), words.end(),
                               [&](const auto& w) { return std::abs(w.box.top() - words.front().box.top()) <= 1; });
        };
        const QStringList head_words = texts(in_head), body_words = texts(in_body);
        EXPECT_EQ(head_words, c.head_words);
        EXPECT_TRUE(one_line(in_head));
        // Only what does not fit is set smaller.
        for (const auto& w : in_head) {
            if (c.head_smaller) {
                // For example, "Personalnr." is about 46.8 pt wide in 8.5 pt Helvetica bold, while
                // its 17 mm column leaves 48.2 - 12 = 36.2 pt, so it has to shrink.
                EXPECT_LT(w.box.height(), reference_height - 0.2) << w.text.toStdString();
            } else {
                EXPECT_NEAR(w.box.height(), reference_height, 0.2) << w.text.toStdString();
            }
        }
        if (c.body_one_line) {
            EXPECT_TRUE(one_line(in_body));
        }
        if (!c.body_words.isEmpty()) {
            EXPECT_EQ(body_words, c.body_words);
        } else {
            EXPECT_GE(body_words.size(), 2);
            // Joined without separators, the pieces must give the original word, so the split may
            // add no hyphen and lose no letter.
            EXPECT_EQ(body_words.join(QString()), cell_text(c.body));
        }
        // The next column begins where this one ends, so the cases must be visited in the order in
        // which the table was filled.
        left = right;
    }
}
