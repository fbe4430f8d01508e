#include "reason_figures.h"

namespace belvaro::measure {

NamedFigures figures_named_by(const QString& reason) {
    using reasons::Kind;
    const reasons::Reason r = reasons::read(reason);
    NamedFigures named;
    switch (r.kind) {
    // The doubt of an OCR reading, and the contradiction of a text layer:
    // each part ends only with an edit of its own figure ("Währung CZK?"
    // names the currency too: the receipt's own, which recognition does not
    // know).
    case Kind::OcrDoubt:
    case Kind::Contradiction: named = r.doubted; break;
    // The status decision gives these again at every edit for as long as the
    // figure is what it is: only an edit of the figure ends them.
    case Kind::DateOutside:
    case Kind::NoDate: named.date = true; break;
    case Kind::NoGross: named.gross = true; break;
    // The month the date files the receipt into is closed, unreadable or
    // holds the receipt already: kept through every re-decision, ended by an
    // edit of the date.
    case Kind::NotFiled: named.date = true; break;
    // Everything else names nothing. The VAT notes and the estimated rate go
    // once the gross, the VAT or the currency is edited (the edit marks the
    // receipt as the user's); the split sum goes when a single VAT rate is
    // chosen; the exchange-rate reason when a rate is typed; several receipts
    // in one file, a cancellation, a card statement, a receipt used in
    // another month and the vendor are about the document, not a figure.
    default: break;
    }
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
