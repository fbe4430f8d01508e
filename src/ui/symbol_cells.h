#pragma once
// A cell painter for texts that begin with one symbol and two blanks, such as
// the receipts table's status ("⚠  Prüfen"). Symbols such as ⚠ or 📅 come
// from a colour emoji font whose glyphs are large bitmaps, scaled down anew
// each time the text is drawn; a table full of them takes tens of
// milliseconds a paint. This painter draws each symbol once into a pixmap,
// per font, colour and pixel ratio, and from then on draws the pixmap; the
// rest of the text is drawn as the style draws it. Other texts are left to
// the style.
class QObject;
class QStyledItemDelegate;

namespace belvaro::ui {

QStyledItemDelegate* symbol_cell_delegate(QObject* parent);

}  // namespace belvaro::ui
