#include "reason_figures.h"

#include "processor.h"

#include <QRegularExpression>

namespace belvaro::measure {

namespace {

// "<prefix>Brutto 8.55, Datum 13.04.2020, Währung GBP – bitte prüfen": the
// doubt of an OCR reading, and the contradiction of a text layer in the same
// form. Each part ends only with an edit of its own figure ("Währung CZK?"
// names the currency too: the receipt's own, which recognition does not know).
const QString kDoubtPrefixes[] = {QStringLiteral("Texterkennung unsicher: "),
                                  QStringLiteral("Beleg widerspricht sich: ")};
const QString kDoubtSuffix = QStringLiteral(" – bitte prüfen");

std::optional<NamedFigures> doubt_figures(const QString& reason) {
    for (const QString& prefix : kDoubtPrefixes) {
        if (!reason.startsWith(prefix) || !reason.endsWith(kDoubtSuffix)) continue;
        NamedFigures named;
        const QString inner = reason.mid(prefix.size(), reason.size() - prefix.size() - kDoubtSuffix.size());
        for (const QString& part : inner.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
            if (part.startsWith(QStringLiteral("Brutto "))) named.gross = true;
            else if (part.startsWith(QStringLiteral("Datum "))) named.date = true;
            else if (part.startsWith(QStringLiteral("Währung "))) named.currency = true;
        }
        return named;
    }
    return std::nullopt;
}

}  // namespace

NamedFigures figures_named_by(const QString& reason) {
    if (const auto doubt = doubt_figures(reason)) return *doubt;
    NamedFigures named;
    // The status decision gives these again at every edit for as long as the
    // figure is what it is: only an edit of the figure ends them.
    static const QRegularExpression other_month(
        QStringLiteral(R"(^Datum \d{2}\.\d{2}\.\d{4} ausserhalb \d{2}/\d+$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    if (reason == QLatin1StringView("Datum nicht erkannt") || other_month.match(reason).hasMatch()) {
        named.date = true;
    } else if (reason == QLatin1StringView("Brutto-Betrag nicht erkannt")) {
        named.gross = true;
    } else if (processor::is_not_filed_reason(reason)) {
        // The month the date files the receipt into is closed or unreadable:
        // kept through every re-decision, ended by an edit of the date.
        named.date = true;
    }
    // Everything else names nothing. The VAT notes and the estimated rate go
    // once the gross, the VAT or the currency is edited (the edit marks the
    // receipt as the user's); the split sum goes when a single VAT rate is
    // chosen; the exchange-rate reason when a rate is typed; several receipts
    // in one file, a cancellation, a card statement, a receipt used in
    // another month and the vendor are about the document, not a figure.
    return named;
}

NamedFigures figures_named_by(const QStringList& reasons) {
    NamedFigures named;
    for (const QString& reason : reasons) {
        const NamedFigures one = figures_named_by(reason);
        named.gross = named.gross || one.gross;
        named.date = named.date || one.date;
        named.currency = named.currency || one.currency;
    }
    return named;
}

}  // namespace belvaro::measure
