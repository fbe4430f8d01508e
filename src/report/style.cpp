/*
 * Supplies the shared look of the PDF documents and the wording of their settings lines. _styles()
 * holds the named text styles, _header_block() uses them for the top of a document, and _table()
 * turns rows of cells into a styled table. house_setup() adds margins, document info and the
 * footer that is drawn on each page. The text functions at the end read the owner and replace a
 * missing one with fixed defaults.
 */
#include "report/style.h"

#include "app_version.h"
#include "files.h"
#include "i18n.h"
#include "report/booking.h"
#include "workspace/client.h"

namespace belvaro::report {

using pdf::MM;

namespace {

pdf::ParagraphStyle style(const QString& font, double size, double leading, const QColor& color) {
    pdf::ParagraphStyle st;
    st.font = font;
    st.size = size;
    st.leading = leading;
    st.color = color;
    return st;
}

// No owner counts as "effektiv"; the value of an owner that is present is passed on unchanged.
QString method_of(const Owner& client) {
    return client.present() ? client.vat_method() : QStringLiteral("effektiv");
}

}  // namespace

// Documents look these names up with at(), which throws for an unknown key, so a name can't be
// changed here alone.
StyleSet _styles() {
    StyleSet st;
    st[QStringLiteral("title")] = style(pdf::HELVETICA_BOLD, 16, 22, TITLE_COLOR);
    // Spacing is set after the assignment, which replaces the whole style.
    st[QStringLiteral("title")].space_after = 2 * MM;
    st[QStringLiteral("sub")] = style(pdf::HELVETICA, 9.5, 13, SUB_COLOR);
    st[QStringLiteral("body")] = style(pdf::HELVETICA, 9, 12, Qt::black);
    st[QStringLiteral("banner")] = style(pdf::HELVETICA_BOLD, 14, 18, TITLE_COLOR);
    st[QStringLiteral("banner")].space_before = 1 * MM;
    st[QStringLiteral("warn")] = style(pdf::HELVETICA, 9, 12, WARN_COLOR);
    st[QStringLiteral("cell")] = style(pdf::HELVETICA, 8.5, 10.5, Qt::black);
    st[QStringLiteral("small")] = style(pdf::HELVETICA, 7.5, 9.5, Qt::black);
    return st;
}

// `widths` fixes the number of columns; entries of `right_cols` outside that range are ignored.
// Row 0 is styled as the heading.
pdf::Table _table(std::vector<std::vector<pdf::Cell>> data, std::vector<double> widths,
                  const std::vector<int>& right_cols, bool total_row) {
    pdf::Table t;
    t.widths = std::move(widths);
    t.repeat_rows = 1;
    // Reads t.widths, since `widths` itself has been moved from by now.
    t.col_align.assign(t.widths.size(), pdf::Align::Left);
    for (int c : right_cols)
        if (c >= 0 && static_cast<size_t>(c) < t.col_align.size()) t.col_align[static_cast<size_t>(c)] = pdf::Align::Right;

    pdf::RowStyle body;
    body.font = pdf::HELVETICA;
    body.size = 8.5;
    body.color = Qt::black;
    body.valign = pdf::VAlign::Middle;
    body.pad_top = body.pad_bottom = 3.5;
    body.pad_left = body.pad_right = 6;
    body.below = {0.3, GRID};

    pdf::RowStyle head = body;
    head.font = pdf::HELVETICA_BOLD;
    head.color = HEADER_TEXT;
    head.background = HEAD_BG;
    head.below = {0.8, GRID};

    pdf::RowStyle total = body;
    total.font = pdf::HELVETICA_BOLD;
    total.above = {0.8, TITLE_COLOR};

    // The heading is tested first, so a table of a single row gets the heading style even with
    // total_row set. Three rows with total_row give head, body, total.
    for (size_t r = 0; r < data.size(); ++r) {
        if (r == 0) t.row_styles.push_back(head);
        else if (total_row && r + 1 == data.size()) t.row_styles.push_back(total);
        else t.row_styles.push_back(body);
    }
    t.default_style = body;
    // Moved only now, because the loop above needs the number of rows.
    t.rows = std::move(data);
    return t;
}

QString creator_text() {
    return QString::fromUtf8(product_name) + QLatin1Char(' ') + QString::fromUtf8(version);
}

// The callback runs later, while pages are drawn, so it holds its own copy of `firm`. The clock is
// read at that time too, not when the setup is made.
pdf::PageCallback _footer(const QString& firm) {
    return [firm](pdf::Canvas& c) {
        // Saved and restored so that the footer's font and colour don't carry over into the rest
        // of the page.
        c.save_state();
        c.set_font(pdf::HELVETICA, 7.5);
        c.set_fill_color(FOOTER_COLOR);
        const LocalTime now = now_local();
        const QString stamp = now.date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
                              now.time.toString(QStringLiteral("HH:mm"));
        const QString sep = QStringLiteral(" · ");
        c.draw_string(18 * MM, 10 * MM, firm + sep + creator_text() + sep + stamp);
        c.draw_right_string(c.width() - 18 * MM, 10 * MM, belvaro::tr("Seite {n}", {{"n", c.page_number()}}));
        c.restore_state();
    };
}

pdf::Story _header_block(const StyleSet& st, const QString& title, const QString& firm, const Project& project,
                         const QStringList& extra) {
    pdf::Story out;
    out.push_back(pdf::Paragraph(title, st.at(QStringLiteral("title"))));
    out.push_back(pdf::Paragraph(firm + QStringLiteral(" · ") + period_text(project), st.at(QStringLiteral("sub"))));
    for (const QString& line : extra) out.push_back(pdf::Paragraph(line, st.at(QStringLiteral("sub"))));
    out.push_back(pdf::Spacer{5 * MM});
    return out;
}

pdf::DocumentSetup house_setup(const QString& title, const QString& firm, pdf::Orientation orientation) {
    pdf::DocumentSetup s;
    s.orientation = orientation;
    s.margins = pdf::Margins{18 * MM, 18 * MM, 16 * MM, 18 * MM};
    s.frame_padding = 6;
    s.info = {title, firm, creator_text()};
    s.first_page = _footer(firm);
    // The same callback for both, so the first page has the footer as well.
    s.later_pages = s.first_page;
    return s;
}

// Every value other than "saldo" and "keine" reads as "Effektiv", and so does a missing owner.
QString _vat_method_text(Owner client) {
    const QString m = method_of(client);
    const char* label = "Effektiv";
    if (m == QLatin1String("saldo")) label = "Saldosteuersatz";
    else if (m == QLatin1String("keine")) label = "Nicht MWST-pflichtig";
    return belvaro::tr(label);
}

// CHF stands in both for a missing owner and for an owner with an empty currency.
QString _currency(Owner client) {
    const QString cur = client.present() ? client.base_currency() : QString();
    return cur.isEmpty() ? QStringLiteral("CHF") : cur;
}

QString input_vat_text(Owner client) {
    if (method_of(client) != QLatin1String("effektiv")) return {};
    // Without an owner there is no chart to take a name from, so the bare account number is shown.
    const QString account = client.present() ? client.account_label(INPUT_VAT_ACCOUNT) : INPUT_VAT_ACCOUNT;
    return belvaro::tr("Vorsteuer (MWST-Betrag) auf Konto {account}", {{"account", account}});
}

// A missing owner and an empty contra account give the same placeholder.
QString _contra_text(Owner client) {
    if (client.present()) {
        const QString contra = client.contra_account();
        if (!contra.isEmpty()) return client.account_label(contra);
    }
    return belvaro::tr("(kein Konto)");
}

}  // namespace belvaro::report
