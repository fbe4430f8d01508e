#pragma once
// Which figures of a receipt a review reason names. A reason names a figure
// when it is about that figure and stays until that figure's own field is
// edited or the receipt is confirmed as a whole ("✓ OK", "Als OK markieren").
// A reason that goes at an edit of another field names nothing: resolving
// that other field would turn the receipt "OK" with the figure unseen.
//
// The measure of belvaro-ocr-trust judges by this table whether a wrong
// figure is held in review by a reason about it.
#include "reasons.h"

#include <QString>
#include <QStringList>

namespace belvaro::measure {

using NamedFigures = reasons::Figures;

// The figures `reason` names; none for a text the table does not know.
NamedFigures figures_named_by(const QString& reason);
// The figures any of `reasons` names.
NamedFigures figures_named_by(const QStringList& reasons);

}  // namespace belvaro::measure
