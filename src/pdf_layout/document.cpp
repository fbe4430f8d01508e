/*
 * Lays out a story of paragraphs, spacers, tables and kept groups on pages and turns it into PDF
 * bytes. Flow walks the story with a cursor that runs down the page; it has Wrapper or measure()
 * break the text into lines first, then decides on page breaks from the heights, and then draws
 * through a Canvas. Layout positions count down from the page top and are flipped only when handed
 * to the Canvas. paint_pdf supplies writer, painter and fonts, and set_info rewrites the finished
 * bytes with the metadata before write_pdf stores them.
 */
#include "pdf_layout/document.h"

#include "errors.h"
#include "files.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>

namespace belvaro::pdf {

namespace {

// Used for both the writer's resolution and the FontBook's scale; if the two differed, text would
// be measured and placed at the wrong size.
constexpr int DPI = 1200;

bool is_break_space(QChar c) {
    // No-break spaces keep words together; every other white space breaks.
    if (c == QChar(0x00A0) || c == QChar(0x2007) || c == QChar(0x202F)) return false;
    return c.isSpace();
}

QString font_of(const ParagraphStyle& st, bool bold) { return bold ? HELVETICA_BOLD : st.font; }

// ---- breaking a word wider than its line ----------------------------------

bool breaks_after(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('-'); }
bool breaks_before(QChar c) { return c == QLatin1Char('.') || c == QLatin1Char('_'); }

// A word that ends in a file-name suffix of one to five letters or digits,
// at least one a letter (".pdf", ".jpeg"); "02.03.2026" and "z.B." are none.
bool is_file_name(const QString& w) {
    // For "scan.jpeg" the dot is at 4 and the suffix has 9 - 4 - 1 = 4 characters. A dot at 0 or
    // none at all is rejected, as is an empty suffix.
    const qsizetype dot = w.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || w.size() - dot - 1 < 1 || w.size() - dot - 1 > 5) return false;
    bool letter = false;
    for (qsizetype i = dot + 1; i < w.size(); ++i) {
        if (!w[i].isLetterOrNumber()) return false;
        letter = letter || w[i].isLetter();
    }
    return letter;
}

// A word may break before position p (0 < p < size): after "/" or "-" (not
// inside a run of them, "Bank-/" stays whole), and in a file name before "."
// or "_" ("…2026-03|.pdf").
bool break_point(const QString& w, qsizetype p, bool file_name) {
    const QChar prev = w[p - 1], cur = w[p];
    // The character before p decides first. In "a--b" position 2 is refused because another "-"
    // follows, and position 3 is accepted.
    if (breaks_after(prev)) return !breaks_after(cur);
    if (file_name && breaks_before(cur)) return !breaks_before(prev);
    return false;
}

qsizetype char_step(const QString& w, qsizetype i) {
    // A surrogate pair counts as one character of two units; cutting between them would leave two
    // broken halves.
    return (w[i].isHighSurrogate() && i + 1 < w.size() && w[i + 1].isLowSurrogate()) ? 2 : 1;
}

// A position past `pos` up to which the characters are surely wider than
// `avail` (width(pos, bound) > avail), or the end of the word. Found by
// doubling the span, so it lies within about twice a line's characters and
// costs a few measurements of at most that length.
qsizetype overflow_bound(const QString& w, qsizetype pos, double avail,
                         const std::function<double(qsizetype, qsizetype)>& width) {
    // With room for 40 characters the spans 16 and 32 still fit and 64 does not, so the bound is
    // pos + 64, or one more where a pair would be cut.
    for (qsizetype span = 16;; span *= 2) {
        qsizetype q = pos + span;
        if (q >= w.size()) return w.size();
        if (w[q].isLowSurrogate()) ++q;  // a pair stays whole
        if (width(pos, q) > avail) return q;
    }
}

// Cuts a word into lines of at most `avail` points: at its break points
// where they are, between characters only inside a stretch with no break
// point that fits (at least one character per line, so it always ends). With
// `split_chars` false such a stretch stays whole and runs over. Gives the end
// of every line; width(a, b) is the width of the characters [a, b). Widths
// grow with the range, so only ranges of about a line are measured: the
// work grows linearly with the length of the word.
std::vector<qsizetype> cut_word(const QString& w, double avail,
                                const std::function<double(qsizetype, qsizetype)>& width, bool split_chars) {
    std::vector<qsizetype> ends;
    const bool file_name = is_file_name(w);
    // The break points in order, the end of the word last.
    std::vector<qsizetype> points;
    // Positions are collected in ascending order; the search below relies on this to stop at the
    // first one that is too wide.
    for (qsizetype p = 1; p < w.size(); ++p)
        if (break_point(w, p, file_name)) points.push_back(p);
    points.push_back(w.size());
    // Only moves forward, as pos does. The end of the word is the last entry and lies past pos, so
    // the skip below stays inside the list.
    size_t first_point = 0;
    qsizetype pos = 0;
    while (pos < w.size()) {
        while (points[first_point] <= pos) ++first_point;
        const qsizetype bound = overflow_bound(w, pos, avail, width);
        qsizetype best = -1, too_wide = w.size();
        for (size_t k = first_point; k < points.size(); ++k) {
            const qsizetype p = points[k];
            // A point beyond the bound is known to be too wide, which saves measuring a long
            // range. With room for 8 characters of equal width, "Nord/Ost-West" has the points 5,
            // 9 and 13: from 0 only 5 fits, from 5 both 9 and 13 fit, so the lines are "Nord/" and
            // "Ost-West".
            if (p > bound || width(pos, p) > avail) {
                too_wide = p;
                break;
            }
            best = p;
        }
        // Not even the nearest break point fits, so too_wide is that point.
        if (best < 0) {
            if (!split_chars) {
                best = too_wide;
            } else {
                // The first character is taken without measuring, so pos advances even when a
                // single character is wider than the line. With room for 4 equal characters,
                // "abcdefghij" is cut at 4, 8 and 10.
                best = pos + char_step(w, pos);
                while (best < too_wide) {
                    const qsizetype next = best + char_step(w, best);
                    if (width(pos, next) > avail) break;
                    best = next;
                }
            }
        }
        ends.push_back(best);
        pos = best;
    }
    return ends;
}

// ---- paragraph wrapping ------------------------------------------------

struct Piece {
    // Text in a single font; a word that changes weight, or is cut, yields several pieces.
    QString text;
    QString font;
    double x = 0.0;  // offset from the line start
    double width = 0.0;
};

// The width covers the pieces and the spaces between words, so alignment can work from it alone.
struct Line {
    std::vector<Piece> pieces;
    double width = 0.0;
};

// The part of a word that comes from one run, and so has one weight.
struct Fragment {
    QString text;
    bool bold;
};
using Word = std::vector<Fragment>;

std::vector<Word> words_of(const Paragraph& p) {
    std::vector<Word> words;
    // Survives the change from one run to the next: "Rech" in regular followed by "nung" in bold
    // is one word of two fragments, and no line break can slip in between unless the word is too
    // wide.
    bool in_word = false;
    for (const auto& run : p.runs()) {
        QString cur;
        auto flush = [&] {
            if (cur.isEmpty()) return;
            if (!in_word) words.emplace_back();
            words.back().push_back({cur, run.bold});
            in_word = true;
            cur.clear();
        };
        for (QChar c : run.text) {
            // Several blanks in a row make one gap, and a line feed is a blank like the others, so
            // it does not force a new line.
            if (is_break_space(c)) {
                flush();
                in_word = false;
            } else {
                cur.append(c);
            }
        }
        flush();
    }
    return words;
}

// Fills lines greedily, word by word. It keeps references to the fonts and the style, which must
// outlive it, and wrap() moves the result out, so each paragraph needs a Wrapper of its own.
class Wrapper {
public:
    // A column without usable width still gets one point, so wrapping goes on with about one
    // character per line.
    Wrapper(const FontBook& fonts, const ParagraphStyle& st, double avail)
        : fonts_(fonts), st_(st), avail_(std::max(avail, 1.0)) {}

    std::vector<Line> wrap(const Paragraph& p) {
        for (const Word& w : words_of(p)) add_word(w);
        // The line still open is added at the end. A paragraph without words gives no lines and so
        // has no height.
        if (!line_.pieces.empty()) lines_.push_back(std::move(line_));
        return std::move(lines_);
    }

private:
    double width_of(const Fragment& f) const { return fonts_.string_width(f.text, font_of(st_, f.bold), st_.size); }

    void place(const Fragment& f, double w, bool space_before) {
        if (space_before) line_.width += fonts_.string_width(QStringLiteral(" "), font_of(st_, f.bold), st_.size);
        line_.pieces.push_back({f.text, font_of(st_, f.bold), line_.width, w});
        line_.width += w;
    }

    void new_line() {
        lines_.push_back(std::move(line_));
        // Moving the line away leaves its width standing, so the line is reset as a whole.
        line_ = Line{};
    }

    void add_word(const Word& word) {
        double total = 0.0;
        for (const auto& f : word) total += width_of(f);
        if (!line_.pieces.empty()) {
            // Measured in the font of the word's first fragment, the same one place() uses for the
            // gap; otherwise the fit test and the placed width would disagree.
            const double space = fonts_.string_width(QStringLiteral(" "), font_of(st_, word.front().bold), st_.size);
            if (line_.width + space + total <= avail_) {
                bool first = true;
                for (const auto& f : word) {
                    // Only the first fragment gets a space before it; the others continue the same
                    // word.
                    place(f, width_of(f), first);
                    first = false;
                }
                return;
            }
            new_line();
        }
        // The line is empty from here on, either from the start or through new_line(), so no space
        // is placed.
        if (total <= avail_) {
            for (const auto& f : word) place(f, width_of(f), false);
            return;
        }
        split_word(word);
    }

    // A word wider than the line, on lines of its own: broken at its break
    // points, between characters only where it has none that fits. The last
    // piece stays on the line for what follows.
    void split_word(const Word& word) {
        QString text;
        std::vector<qsizetype> starts;  // where each fragment begins in `text`
        for (const auto& f : word) {
            starts.push_back(text.size());
            text += f.text;
        }
        // The end of the text closes the list, so fragment k covers [starts[k], starts[k + 1]) for
        // the last one too.
        starts.push_back(text.size());
        // The fragments overlapping [a, b), each with its part of the range.
        auto each_part = [&](qsizetype a, qsizetype b, const auto& fn) {
            for (size_t k = 0; k < word.size(); ++k) {
                // With fragments "Rech" at [0, 4) and "nung" at [4, 8), the range [2, 6) gives
                // "ch" and "nu".
                const qsizetype lo = std::max(a, starts[k]), hi = std::min(b, starts[k + 1]);
                if (lo < hi) fn(word[k], text.mid(lo, hi - lo));
            }
        };
        auto width = [&](qsizetype a, qsizetype b) {
            double w = 0.0;
            each_part(a, b, [&](const Fragment& f, const QString& part) {
                // Each part is measured in its own weight, as it is when placed below, so a cut
                // found to fit does fit once drawn.
                w += fonts_.string_width(part, font_of(st_, f.bold), st_.size);
            });
            return w;
        };
        qsizetype pos = 0;
        const std::vector<qsizetype> ends = cut_word(text, avail_, width, true);
        for (size_t i = 0; i < ends.size(); ++i) {
            // The first piece needs no new line, since add_word hands over an empty one.
            if (i > 0) new_line();
            each_part(pos, ends[i], [&](const Fragment& f, const QString& part) {
                place({part, f.bold}, fonts_.string_width(part, font_of(st_, f.bold), st_.size), false);
            });
            pos = ends[i];
        }
    }

    const FontBook& fonts_;
    const ParagraphStyle& st_;
    double avail_;
    Line line_;
    std::vector<Line> lines_;
};

// Baseline of a line inside its line box: the cap height centred in the box.
double baseline_offset(const FontBook& fonts, const QString& font, double size, double leading) {
    // With a leading of 12, size 10 and a cap height of 0.7 the baseline is (12 + 7) / 2 = 9.5
    // below the top, leaving 2.5 above the capitals and 2.5 below the baseline.
    return (leading + fonts.cap_height(font) * size) / 2.0;
}

// Points to the paragraph without owning it, so the story or table must outlive the measurement.
struct WrappedPara {
    const Paragraph* para = nullptr;
    std::vector<Line> lines;
    // Leaves out the space before and after: height_of() adds it for paragraphs in the flow, while
    // table cells go without it.
    double height() const { return para->style().leading * static_cast<double>(lines.size()); }
};

void draw_line(Canvas& c, const FontBook& fonts, const ParagraphStyle& st, const Line& line, double x,
               double width, double top) {
    // Stays 0 for an alignment other than Right or Centre, which starts the line at the left edge.
    double dx = 0.0;
    if (st.align == Align::Right) dx = width - line.width;
    else if (st.align == Align::Centre) dx = (width - line.width) / 2.0;
    // Taken from the style's font rather than the piece's, so regular and bold pieces share one
    // baseline.
    const double base = top + baseline_offset(fonts, st.font, st.size, st.leading);
    c.set_fill_color(st.color);
    for (const auto& piece : line.pieces) {
        c.set_font(piece.font, st.size);
        c.draw_string(x + dx + piece.x, c.height() - base, piece.text);
    }
}

// ---- tables ------------------------------------------------------------

struct MeasuredCell {
    // Set for a Paragraph cell only; such a cell leaves the plain text lines and size at their
    // defaults.
    std::optional<WrappedPara> para;
    QStringList lines;  // plain text
    double size = 0.0;  // font size of plain text
    double content_height = 0.0;
};

// Plain cell text in lines of at most `avail` points: broken at "\n" and at
// blanks, and a word wider than the column at its break points; a stretch
// that still does not fit stays whole (and the caller sets it smaller).
QStringList wrap_plain(const QString& text, double avail, const std::function<double(const QString&)>& width) {
    QStringList out;
    for (const QString& para : text.split(QLatin1Char('\n'))) {
        // A paragraph that fits is kept as it is, with its runs of blanks; one that gets wrapped
        // is joined again with single blanks.
        if (width(para) <= avail) {
            out << para;
            continue;
        }
        QString line;
        for (const QString& word : para.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!line.isEmpty()) {
                const QString joined = line + QLatin1Char(' ') + word;
                // With room for 12 equal characters, "Miete Januar 2026" gives "Miete Januar" and
                // then "2026", since the full text needs 17.
                if (width(joined) <= avail) {
                    line = joined;
                    continue;
                }
                out << line;
                line.clear();
            }
            if (width(word) <= avail) {
                line = word;
                continue;
            }
            const auto ends = cut_word(
                word, avail, [&](qsizetype a, qsizetype b) { return width(word.mid(a, b - a)); }, false);
            qsizetype pos = 0;
            for (size_t i = 0; i < ends.size(); ++i) {
                const QString piece = word.mid(pos, ends[i] - pos);
                // The last piece stays open so that following words can still join it on the same
                // line.
                if (i + 1 < ends.size()) out << piece;
                else line = piece;
                pos = ends[i];
            }
        }
        // Adds the open line of each wrapped paragraph. One of blanks only, too wide to fit, comes
        // out as an empty line.
        out << line;
    }
    return out;
}

struct MeasuredRow {
    std::vector<MeasuredCell> cells;
    double height = 0.0;
};

const RowStyle& style_of(const Table& t, size_t r) {
    // Rows without a style of their own take the table's default.
    return r < t.row_styles.size() ? t.row_styles[r] : t.default_style;
}

// Follows the row's size, not the reduced size of a cell, so text set smaller keeps the line
// spacing of its neighbours: 12 points for size 10.
double plain_leading(const RowStyle& rs) { return rs.size * 1.2; }

// Breaks all cell text and fixes sizes and row heights before anything is drawn; page breaks and
// draw_row both work from this result. Paragraph cells are pointed to, so the table must stay
// alive and unchanged while the rows are in use.
std::vector<MeasuredRow> measure(const Table& t, const FontBook& fonts) {
    std::vector<MeasuredRow> out;
    out.reserve(t.rows.size());
    // A negative count means no head rows; cast unclamped, it would become a huge number and make
    // every row a head row.
    const size_t head_rows = static_cast<size_t>(std::max(t.repeat_rows, 0));
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const RowStyle& rs = style_of(t, r);
        MeasuredRow mr;
        double content = 0.0;
        for (size_t c = 0; c < t.rows[r].size(); ++c) {
            // A cell beyond the given widths has width 0; its text is then laid out for the
            // minimum of one point.
            const double w = c < t.widths.size() ? t.widths[c] : 0.0;
            const double inner = w - rs.pad_left - rs.pad_right;
            MeasuredCell mc;
            if (auto* p = std::get_if<Paragraph>(&t.rows[r][c])) {
                WrappedPara wp{p, Wrapper(fonts, p->style(), inner).wrap(*p)};
                mc.content_height = wp.height();
                mc.para = std::move(wp);
            } else {
                const auto* fixed_cell = std::get_if<OneLine>(&t.rows[r][c]);
                const QString& text = fixed_cell ? fixed_cell->text : std::get<QString>(t.rows[r][c]);
                // Head rows are treated like OneLine cells: they break at line feeds only and
                // shrink instead of wrapping.
                const bool fixed = fixed_cell || r < head_rows;
                const double avail = std::max(inner, 1.0);
                auto width_at = [&](double size) {
                    // The size is copied because the returned function outlives this call; fonts
                    // and row style live longer and are held by reference.
                    return [&fonts, &rs, size](const QString& x) { return fonts.string_width(x, rs.font, size); };
                };
                mc.size = rs.size;
                mc.lines = fixed ? text.split(QLatin1Char('\n')) : wrap_plain(text, avail, width_at(rs.size));
                double widest = 0.0;
                for (const QString& line : mc.lines) widest = std::max(widest, width_at(rs.size)(line));
                // Widths grow in proportion to the size, so one division is enough: size 10 with
                // 80 points of text in 50 gives 10 * 50 / 80 * 0.999 = 6.24. The factor keeps the
                // width just below the limit, so that rounding does not make draw_row take it for
                // too wide.
                if (widest > avail && fixed) {
                    // Fixed text keeps its lines whole and is set smaller
                    // until it fits inside its padding.
                    mc.size = std::max(0.1, rs.size * avail / widest * 0.999);
                } else if (widest > avail) {
                    // In a body row such a word may use the padding; beyond
                    // that it is set smaller, so it never runs into a neighbour.
                    for (const QString& line : mc.lines) {
                        const double lw = width_at(rs.size)(line);
                        // Leaves one point on either side, as draw_row centres such a line in the
                        // column. Size 10, a column of 60 and a line of 80 give 10 * 58 / 80 =
                        // 7.25. The smallest result counts for the whole cell. The test for lw > 0
                        // keeps empty lines in very narrow columns out of the division.
                        if (lw > w - 2.0 && lw > 0)
                            mc.size = std::min(mc.size, rs.size * std::max(w - 2.0, 1.0) / lw);
                    }
                }
                mc.content_height = plain_leading(rs) * static_cast<double>(mc.lines.size());
            }
            content = std::max(content, mc.content_height);
            mr.cells.push_back(std::move(mc));
        }
        // The tallest cell sets the height; a row without cells is as high as its padding.
        mr.height = content + rs.pad_top + rs.pad_bottom;
        out.push_back(std::move(mr));
    }
    return out;
}

double table_width(const Table& t) {
    double w = 0.0;
    for (double x : t.widths) w += x;
    return w;
}

// `oversized`: the row runs over the page; its cells are then set from the
// top, so the beginning of every cell is on the page.
void draw_row(Canvas& c, const FontBook& fonts, const Table& t, size_t r, const MeasuredRow& mr, double x0,
              double top, bool oversized = false) {
    const RowStyle& rs = style_of(t, r);
    const double tw = table_width(t);
    const double h = mr.height;
    const double H = c.height();
    // The background goes first so that text and rules are painted over it. The rectangle is given
    // by its lower edge, hence top and height are both subtracted.
    if (rs.background) {
        c.set_fill_color(*rs.background);
        c.rect(x0, H - top - h, tw, h, false, true);
    }
    double x = x0;
    for (size_t col = 0; col < mr.cells.size(); ++col) {
        const double w = col < t.widths.size() ? t.widths[col] : 0.0;
        const MeasuredCell& mc = mr.cells[col];
        const double inner_w = w - rs.pad_left - rs.pad_right;
        const double avail_h = h - rs.pad_top - rs.pad_bottom;
        double y = top + rs.pad_top;
        // Spare height is split evenly: 30 points for 12 points of content move the text down by
        // 9.
        if (!oversized && rs.valign == VAlign::Middle) y += (avail_h - mc.content_height) / 2.0;
        if (!oversized && rs.valign == VAlign::Bottom) y += avail_h - mc.content_height;
        const double cx = x + rs.pad_left;
        if (mc.para) {
            const ParagraphStyle& st = mc.para->para->style();
            for (const auto& line : mc.para->lines) {
                draw_line(c, fonts, st, line, cx, inner_w, y);
                y += st.leading;
            }
        } else {
            const Align al = col < t.col_align.size() ? t.col_align[col] : Align::Left;
            const double lead = plain_leading(rs);
            // Must precede the string_width(s) call below, which measures with the canvas's
            // current font.
            c.set_font(rs.font, mc.size);
            c.set_fill_color(rs.color);
            for (const QString& s : mc.lines) {
                // The box has the leading of the row and the cap height the cell's own size, so
                // reduced text is still centred in its line.
                const double base = y + baseline_offset(fonts, rs.font, mc.size, lead);
                const double lw = c.string_width(s);
                if (lw > inner_w) c.draw_centred_string(x + w / 2.0, H - base, s);  // uses the padding
                else if (al == Align::Right) c.draw_right_string(cx + inner_w, H - base, s);
                else if (al == Align::Centre) c.draw_centred_string(cx + inner_w / 2.0, H - base, s);
                else c.draw_string(cx, H - base, s);
                y += lead;
            }
        }
        x += w;
    }
    // Both rules lie centred on the row's edges, so half of their width falls outside the row.
    if (rs.below.width > 0) {
        c.set_stroke_color(rs.below.color);
        c.set_line_width(rs.below.width);
        c.line(x0, H - top - h, x0 + tw, H - top - h);
    }
    if (rs.above.width > 0) {
        c.set_stroke_color(rs.above.color);
        c.set_line_width(rs.above.width);
        c.line(x0, H - top, x0 + tw, H - top);
    }
}

// ---- the page flow -----------------------------------------------------

class Flow {
public:
    Flow(QPdfWriter& writer, QPainter& painter, const FontBook& fonts, const DocumentSetup& setup, QSizeF page)
        : writer_(writer), painter_(painter), fonts_(fonts), setup_(setup), page_(page) {
        // The frame is what margins and padding leave: a page 842 high with margins of 50 and a
        // padding of 6 runs from 56 to 786.
        const Margins& m = setup.margins;
        left_ = m.left + setup.frame_padding;
        width_ = page.width() - m.left - m.right - 2 * setup.frame_padding;
        top_ = m.top + setup.frame_padding;
        bottom_ = page.height() - m.bottom - setup.frame_padding;
    }

    void run(const Story& story) {
        // Comes before the loop because placing needs a canvas; an empty story thus still gives
        // one page with its callback drawn.
        begin_page();
        for (const auto& f : story) place(f);
    }

private:
    double frame_height() const { return bottom_ - top_; }
    // Guards the page breaks: content too tall for the frame is drawn on the fresh page instead of
    // causing another, empty one.
    bool at_top() const { return y_ <= top_; }

    void begin_page() {
        // The first page is already open once the painter has begun, so only later pages are
        // requested.
        if (page_number_ > 0 && !writer_.newPage()) throw RenderError(QStringLiteral("cannot start a new PDF page"));
        ++page_number_;
        canvas_.emplace(painter_, fonts_, page_, page_number_);
        y_ = top_;
        const PageCallback& cb = page_number_ == 1 ? setup_.first_page : setup_.later_pages;
        if (cb) {
            // The callback gets a canvas of its own, so fonts, colours and transforms it sets do
            // not carry over into the flow. It runs before the content, which is painted over it.
            Canvas c(painter_, fonts_, page_, page_number_);
            cb(c);
        }
    }

    double height_of(const Flowable& f) {
        if (auto* p = std::get_if<Paragraph>(&f.item)) {
            WrappedPara wp{p, Wrapper(fonts_, p->style(), width_).wrap(*p)};
            // Counts space_before even though place_paragraph drops it at the top of a page, so
            // the sum may come out larger than what is used, not smaller.
            return p->style().space_before + wp.height() + p->style().space_after;
        }
        if (auto* s = std::get_if<Spacer>(&f.item)) return s->height;
        if (auto* t = std::get_if<Table>(&f.item)) {
            double h = 0.0;
            for (const auto& r : measure(*t, fonts_)) h += r.height;
            return h;
        }
        // Groups may be nested; height_of_keep calls back into this method for each item.
        return height_of_keep(std::get<KeepTogether>(f.item));
    }

    double height_of_keep(const KeepTogether& k) {
        double h = 0.0;
        for (const auto& item : k.items) h += height_of(item);
        return h;
    }

    void place(const Flowable& f) {
        if (auto* p = std::get_if<Paragraph>(&f.item)) place_paragraph(*p);
        else if (auto* s = std::get_if<Spacer>(&f.item)) place_spacer(*s);
        else if (auto* t = std::get_if<Table>(&f.item)) place_table(*t);
        else place_keep(std::get<KeepTogether>(f.item));
    }

    void place_paragraph(const Paragraph& p) {
        const ParagraphStyle& st = p.style();
        if (!at_top()) y_ += st.space_before;
        const auto lines = Wrapper(fonts_, st, width_).wrap(p);
        for (const auto& line : lines) {
            // Breaks between any two lines: with the bottom at 786, a leading of 14 at 780 would
            // reach 794 and moves to the next page. The space before is not repeated there.
            if (y_ + st.leading > bottom_ && !at_top()) begin_page();
            draw_line(*canvas_, fonts_, st, line, left_, width_, y_);
            y_ += st.leading;
        }
        y_ += st.space_after;
    }

    void place_spacer(const Spacer& s) {
        if (y_ + s.height > bottom_) {
            begin_page();  // the space is taken by the page break
            return;
        }
        y_ += s.height;
    }

    void place_keep(const KeepTogether& k) {
        const double h = height_of_keep(k);
        // A group taller than the whole frame would not fit on a fresh page either, so it starts
        // where it is and breaks like loose items.
        if (!at_top() && y_ + h > bottom_ && h <= frame_height()) begin_page();
        for (const auto& item : k.items) place(item);
    }

    void place_table(const Table& t) {
        if (t.rows.empty()) return;
        const auto rows = measure(t, fonts_);
        // Limited to the rows there are, since the count may exceed them.
        const size_t head = std::min(static_cast<size_t>(std::max(t.repeat_rows, 0)), rows.size());
        double head_h = 0.0;
        for (size_t i = 0; i < head; ++i) head_h += rows[i].height;
        // Centres the table: 400 points in a frame of 480 start 40 further right. A wider table
        // sticks out equally on both sides.
        const double x0 = left_ + (width_ - table_width(t)) / 2.0;

        // The head and the first body row are tested together, so the head is not left alone at
        // the foot of a page.
        const double first = head_h + (head < rows.size() ? rows[head].height : 0.0);
        if (!at_top() && y_ + first > bottom_) begin_page();
        auto draw_head = [&] {
            for (size_t i = 0; i < head; ++i) {
                draw_row(*canvas_, fonts_, t, i, rows[i], x0, y_);
                y_ += rows[i].height;
            }
        };
        draw_head();
        // Tells whether a body row stands on this page. Without it, a row too tall to fit below
        // the head would leave behind a page holding only the head.
        bool body_on_page = false;
        for (size_t r = head; r < rows.size(); ++r) {
            if (y_ + rows[r].height > bottom_ && body_on_page) {
                begin_page();
                draw_head();
                body_on_page = false;
            }
            // A row taller than an empty frame is drawn alone on its page,
            // running over the bottom; the next row starts a new page.
            draw_row(*canvas_, fonts_, t, r, rows[r], x0, y_, y_ + rows[r].height > bottom_);
            y_ += rows[r].height;
            body_on_page = true;
        }
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    const FontBook& fonts_;
    const DocumentSetup& setup_;
    QSizeF page_;
    double left_, width_, top_, bottom_;
    double y_ = 0.0;
    int page_number_ = 0;
    // Replaced on each page with emplace, because Canvas holds references and cannot be assigned.
    // Empty until begin_page() has run.
    std::optional<Canvas> canvas_;
};

// Paints with a QPdfWriter into memory; `paint` gets the writer, the painter,
// the fonts and the page size in points.
QByteArray paint_pdf(const QPageLayout& layout, const DocInfo* info,
                     const std::function<void(QPdfWriter&, QPainter&, const FontBook&, QSizeF)>& paint) {
    // Declared outside the block, so it outlives the writer and painter that write into it; the
    // bytes are read only after both are gone.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(DPI);
        if (!writer.setPageLayout(layout)) throw RenderError(QStringLiteral("invalid page layout"));
        if (info) {
            writer.setTitle(info->title);
            writer.setCreator(info->creator);
        }
        QPainter painter;
        if (!painter.begin(&writer)) throw RenderError(QStringLiteral("cannot start painting the PDF"));
        // Whole points, with the orientation applied: A4 portrait is 595 by 842.
        const QSizeF page = writer.pageLayout().fullRectPoints().size();
        FontBook fonts(&writer, DPI);
        try {
            paint(writer, painter, fonts, page);
        } catch (...) {
            // Ends the painting while the writer still exists, then lets the error of the paint
            // function through unchanged.
            painter.end();
            throw;
        }
        if (!painter.end()) throw RenderError(QStringLiteral("cannot finish the PDF"));
    }
    QByteArray bytes = buffer.data();
    if (bytes.isEmpty()) throw RenderError(QStringLiteral("the PDF writer produced no bytes"));
    return bytes;
}

}  // namespace

Paragraph Paragraph::bold(const QString& text, ParagraphStyle style) {
    Paragraph p;
    p.style_ = std::move(style);
    p.add(text, true);
    return p;
}

Paragraph& Paragraph::add(const QString& text, bool bold) {
    // Runs are joined without a blank, so the text must bring its own where a word ends.
    runs_.push_back({text, bold});
    return *this;
}

QString Paragraph::plain_text() const {
    QString out;
    for (const auto& r : runs_) out += r.text;
    return out;
}

QByteArray render(const DocumentSetup& setup, const Story& story) {
    // The layout has no margins because Flow applies those of the setup itself; margins here would
    // shift everything a second time.
    QPageLayout layout(QPageSize(QPageSize::A4),
                       setup.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    QByteArray bytes = paint_pdf(layout, &setup.info,
                                 [&](QPdfWriter& w, QPainter& p, const FontBook& fonts, QSizeF page) {
                                     Flow flow(w, p, fonts, setup, page);
                                     flow.run(story);
                                 });
    // Writes all three entries, including the author, which paint_pdf does not set.
    return set_info(bytes, setup.info);
}

void build(const DocumentSetup& setup, const Story& story, const QString& path) {
    // Rendering finishes before the file is opened, so a failure there leaves an existing file
    // untouched.
    write_pdf(path, render(setup, story));
}

QByteArray draw_page(QSizeF size, const std::function<void(Canvas&)>& draw) {
    // ExactMatch keeps the given size instead of snapping to a standard size close to it.
    QPageLayout layout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    return paint_pdf(layout, nullptr, [&](QPdfWriter&, QPainter& p, const FontBook& fonts, QSizeF page) {
        Canvas c(p, fonts, page, 1);
        draw(c);
    });
}

QByteArray set_info(const QByteArray& pdf, const DocInfo& info) {
    try {
        QPDF q;
        // Otherwise qpdf would print its warnings to the error stream.
        q.setSuppressWarnings(true);
        // qpdf reads from this memory without copying it, so the input must stay in place until
        // the writer is done.
        q.processMemoryFile("document", pdf.constData(), static_cast<size_t>(pdf.size()));
        QPDFObjectHandle trailer = q.getTrailer();
        QPDFObjectHandle dict = trailer.getKey("/Info");
        if (!dict.isDictionary()) {
            // The trailer has to refer to /Info as an indirect object, so a new dictionary is
            // registered with the file first.
            dict = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", dict);
        }
        // newUnicodeString expects UTF-8, which is what toStdString returns. An existing entry is
        // replaced, also by an empty text.
        dict.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(info.title.toStdString()));
        dict.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(info.author.toStdString()));
        dict.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(info.creator.toStdString()));
        QPDFWriter w(q);
        w.setOutputMemory();
        w.write();
        auto buf = w.getBufferSharedPointer();
        // Copies the bytes, as the buffer is released on return.
        return QByteArray(reinterpret_cast<const char*>(buf->getBuffer()), static_cast<qsizetype>(buf->getSize()));
    } catch (const std::exception& e) {
        throw RenderError(QStringLiteral("cannot set the PDF metadata: ") + QString::fromUtf8(e.what()));
    }
}

void write_pdf(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a reader of the
    // path does not see a half-written PDF.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw file_error(path, file);
    if (file.write(bytes) != bytes.size()) {
        // Taken before cancelWriting(), which sets an error of its own on the file.
        const WriteError error = file_error(path, file);
        file.cancelWriting();
        throw error;
    }
    if (!file.commit()) throw file_error(path, file);
}

}  // namespace belvaro::pdf
