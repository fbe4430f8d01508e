/*
 * Looks through the widgets below a window for text that is cut, widgets of one layout that
 * overlap and characters the font cannot draw, and returns each finding as a line of text.
 * inspect_window hands the window to an Inspector, whose run picks the widgets in view, compares
 * their children and passes each on to the check for its kind. The checks work out the room a text
 * needs and the room it has, and collect their findings in one list; the caller's rules say what
 * may be cut and which table columns are measured. Sizes are read as they stand, so the window
 * must be laid out before the call.
 */
#include "look_inspect.h"

#include "ui/text_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>

#include <algorithm>

namespace belvaro::xcbtest {

namespace {

// A pixel of rounding between Qt's measures is no cut.
constexpr int SLACK = 1;

QString quoted(const QString& text) { return QStringLiteral("«") + text + QStringLiteral("»"); }

// The text as shown: "&&" is an ampersand, a single "&" marks the shortcut.
QString without_mnemonic(QString text) {
    // The pairs are parked as a control character first; removing "&" straight away would lose
    // them too. "Save && &Close" becomes "Save & Close".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// A text with line breaks needs the width of its longest line, not of all lines together; an empty
// text needs 0.
int widest_line(const QFontMetrics& fm, const QString& text) {
    int w = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// Goes down into nested layouts as well, since their widgets are still direct children of the
// widget that carries the outer one.
bool in_layout(const QLayout* layout, const QWidget* w) {
    if (!layout) return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) return true;
        if (item->layout() && in_layout(item->layout(), w)) return true;
    }
    return false;
}

// Some part of the widget lies within every widget around it (a widget
// scrolled out of its scroll area is not looked at).
bool in_view(const QWidget* w) {
    QRect r = w->rect();
    for (const QWidget* p = w; p->parentWidget() && !p->isWindow(); p = p->parentWidget()) {
        // r is in the coordinates of p; each step moves it into the parent's and keeps what lies
        // inside. A widget 20 px high at y = 300 in a parent 200 px high leaves nothing and is out
        // of view, as is one without any size.
        r = r.translated(p->pos()).intersected(p->parentWidget()->rect());
        if (r.isEmpty()) return false;
    }
    return true;
}

class Inspector {
public:
    Inspector(QWidget* top, const LookRules& rules) : top_(top), rules_(rules) {}

    QStringList run() {
        for (QWidget* w : top_->findChildren<QWidget*>()) {
            // isVisibleTo asks whether the widget would show once top_ does, so top_ itself may
            // still be hidden, while pages hidden behind another one are passed over.
            if (!w->isVisibleTo(top_) || w->isWindow() || !in_view(w)) continue;
            check_overlaps(w);
            if (auto* label = qobject_cast<QLabel*>(w)) check_label(label);
            else if (auto* button = qobject_cast<QAbstractButton*>(w)) check_button(button);
            else if (auto* bar = qobject_cast<QTabBar*>(w)) check_tabs(bar);
            else if (auto* header = qobject_cast<QHeaderView*>(w)) check_header(header);
            else if (auto* list = qobject_cast<QListWidget*>(w)) check_list(list);
            else if (auto* edit = qobject_cast<QLineEdit*>(w)) check_placeholder(edit);
            else if (auto* combo = qobject_cast<QComboBox*>(w)) check_combo(combo);
            if (auto* table = qobject_cast<QTableView*>(w)) check_cells(table);
        }
        // The same text can give the same line many times, for example one character missing in
        // equal cells of a table.
        found_.removeDuplicates();
        return found_;
    }

private:
    // An unset rule excuses nothing.
    bool may_cut(const QWidget* w) const { return rules_.may_cut && rules_.may_cut(w); }

    // need and have are widths, except for wrapped labels, where they are heights.
    void cut(const QWidget* w, const QString& text, int need, int have) {
        if (may_cut(w)) return;
        found_ << QStringLiteral("%1: %2 cut (needs %3 px, has %4)").arg(widget_path(w), quoted(text)).arg(need).arg(have);
    }

    // Not subject to may_cut: a widget whose text may be cut must still be able to draw it.
    void glyphs(const QWidget* w, const QString& text, const QFont& font) {
        const QStringList missing = missing_glyphs(text, font);
        if (!missing.isEmpty())
            found_ << QStringLiteral("%1: no glyph for %2 in %3 (font %4)")
                          .arg(widget_path(w), missing.join(QLatin1Char(' ')), quoted(text), font.family());
    }

    // Two shown widgets of the same layout lying over each other.
    void check_overlaps(QWidget* w) {
        const QLayout* layout = w->layout();
        if (!layout) return;
        QList<QWidget*> kids;
        // Only direct children share one coordinate system, so that their geometries can be
        // compared. Those the layout does not place, such as a button laid freely over a field,
        // may overlap on purpose and are left out.
        for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (c->isVisibleTo(top_) && !c->isWindow() && in_layout(layout, c)) kids << c;
        for (qsizetype i = 0; i < kids.size(); ++i)
            for (qsizetype j = i + 1; j < kids.size(); ++j) {
                const QRect both = kids[i]->geometry().intersected(kids[j]->geometry());
                // Both sides must exceed the slack: a shared strip of 40×1 px passes, one of 40×2
                // px is reported.
                if (both.width() > SLACK && both.height() > SLACK)
                    found_ << QStringLiteral("%1 overlaps %2 by %3×%4 px")
                                  .arg(widget_path(kids[i]), widget_path(kids[j]))
                                  .arg(both.width())
                                  .arg(both.height());
            }
    }

    void check_label(QLabel* label) {
        QString text = label->text();
        if (text.isEmpty() || !label->pixmap().isNull()) return;
        // Decides as the label itself does: automatic format counts as rich text when the text
        // looks like markup.
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        // The label's margin lies inside its contents rectangle: 100 px with a margin of 4 leave
        // 92 for the text.
        const int m = label->margin();
        const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
        if (rich) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            // A text document adds a margin of its own by default, which would make the text seem
            // larger than the label draws it.
            doc.setDocumentMargin(0);
            doc.setHtml(text);
            // From here on the text is without markup, so tags appear neither in the message nor
            // in the glyph check.
            text = doc.toPlainText();
            if (label->wordWrap()) {
                // With wrapping the width is given and the height shows whether lines are lost;
                // without it the ideal width is compared instead.
                doc.setTextWidth(room.width());
                if (doc.size().height() > room.height() + SLACK)
                    cut(label, text, int(doc.size().height()), room.height());
            } else if (doc.idealWidth() > room.width() + SLACK) {
                cut(label, text, int(doc.idealWidth()), room.width());
            }
        } else {
            // A plain label treats "&" as a shortcut mark only when it has a buddy; otherwise the
            // sign is drawn and has to be measured.
            if (label->buddy()) text = without_mnemonic(text);
            const QFontMetrics fm(label->font());
            if (label->wordWrap()) {
                // heightForWidth includes the margins, so it is compared with the height of the
                // whole label and not with room.
                const int need = label->heightForWidth(label->width());
                if (need > label->height() + SLACK) cut(label, text, need, label->height());
            } else if (const int need = widest_line(fm, text); need > room.width() + SLACK) {
                cut(label, text, need, room.width());
            }
        }
        glyphs(label, text, label->font());
    }

    void check_button(QAbstractButton* button) {
        const QString text = without_mnemonic(button->text());
        if (text.isEmpty()) return;
        glyphs(button, text, button->font());
        // The button's own way of filling this option is protected, so the parts the style needs
        // are copied by hand.
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        QStyle::SubElement room_of;
        if (qobject_cast<QPushButton*>(button)) room_of = QStyle::SE_PushButtonContents;
        else if (qobject_cast<QCheckBox*>(button)) room_of = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton*>(button)) room_of = QStyle::SE_RadioButtonContents;
        else return;  // tool buttons show symbols in their own size
        // The style knows how much its frame or its check mark takes away; what is left is the
        // room for icon and text.
        const QRect room = button->style()->subElementRect(room_of, &opt, button);
        int need = QFontMetrics(button->font()).horizontalAdvance(text);
        // The icon and a gap of 4 px come on top: a text of 60 px with an icon of 16 px needs 80.
        // A room of 79 px still passes within the slack, 78 px does not.
        if (!opt.icon.isNull()) need += opt.iconSize.width() + 4;
        if (need > room.width() + SLACK) cut(button, text, need, room.width());
    }

    void check_tabs(QTabBar* bar) {
        QStringList texts;
        for (int i = 0; i < bar->count(); ++i) {
            // A hidden tab takes no room and would only mislead in the message.
            if (!bar->isTabVisible(i)) continue;
            const QString text = without_mnemonic(bar->tabText(i));
            texts << text;
            glyphs(bar, text, bar->font());
        }
        // Tabs that do not fit get scroll arrows or shortened titles.
        if (bar->sizeHint().width() > bar->width() + SLACK)
            cut(bar, texts.join(QStringLiteral(" | ")), bar->sizeHint().width(), bar->width());
    }

    void check_header(QHeaderView* header) {
        if (header->orientation() != Qt::Horizontal || !header->model()) return;
        // Qt's own measure of a title; the sort arrow's room only on the
        // column it marks.
        const bool arrow = header->isSortIndicatorShown();
        QList<int> plain;
        // While the indicator is shown, the size hint adds room for the arrow to each column. It
        // is switched off for the plain widths and must be back on before the sorted column is
        // measured below.
        if (arrow) header->setSortIndicatorShown(false);
        for (int i = 0; i < header->count(); ++i) plain << header->sectionSizeHint(i);
        if (arrow) header->setSortIndicatorShown(true);
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i)) continue;
            const QString text = header->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            if (text.isEmpty()) continue;
            glyphs(header, text, header->font());
            // The sorted column is measured with its arrow, the others by their plain width;
            // without an indicator all use the plain one.
            const int need = arrow && header->sortIndicatorSection() == i ? header->sectionSizeHint(i) : plain[i];
            if (need > header->sectionSize(i) + SLACK) cut(header, text, need, header->sectionSize(i));
        }
    }

    void check_cells(QTableView* table) {
        // Without this rule no table cell is checked, not even for glyphs.
        if (!rules_.fixed_columns || !table->model()) return;
        const QAbstractItemModel* model = table->model();
        for (int col : rules_.fixed_columns(table)) {
            if (table->isColumnHidden(col)) continue;
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex idx = model->index(row, col);
                const QString text = idx.data(Qt::DisplayRole).toString();
                if (text.isEmpty()) continue;
                glyphs(table, text, table->font());
                // Filled with what the delegate reads for its size hint: font, icon size and the
                // widget, through which it finds the style. With another font or icon size the
                // width would not be that of the drawn cell.
                QStyleOptionViewItem opt;
                opt.initFrom(table->viewport());
                opt.widget = table;
                opt.font = table->font();
                opt.fontMetrics = QFontMetrics(opt.font);
                opt.decorationSize = table->iconSize();
                opt.showDecorationSelected = true;
                const int need = table->itemDelegateForIndex(idx)->sizeHint(opt, idx).width();
                // Goes straight to the findings and past may_cut: by naming the column the caller
                // has already asked for it to fit.
                if (need > table->columnWidth(col) + SLACK)
                    found_ << QStringLiteral("%1: cell %2 of column %3 cut (needs %4 px, has %5)")
                                  .arg(widget_path(table), quoted(text))
                                  .arg(col)
                                  .arg(need)
                                  .arg(table->columnWidth(col));
            }
        }
    }

    void check_list(QListWidget* list) {
        for (int i = 0; i < list->count(); ++i) glyphs(list, list->item(i)->text(), list->font());
        // The widest item decides for the whole list, so there is one finding at most. It names
        // the first item followed by "…" to stand for the list, which need not be the item that is
        // too wide.
        const int need = list->sizeHintForColumn(0);
        if (list->count() && need > list->viewport()->width() + SLACK)
            cut(list, list->item(0)->text() + QStringLiteral("…"), need, list->viewport()->width());
    }

    void check_placeholder(QLineEdit* edit) {
        const QString hint = edit->placeholderText();
        if (hint.isEmpty()) return;
        glyphs(edit, hint, edit->font());
        // The hint is drawn only in an empty field, so its width matters only there; the glyphs
        // are checked in either case because the field may be emptied later.
        if (!edit->text().isEmpty()) return;
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.rect = edit->rect();
        // A field without a frame must pass 0, or the style would take off a border that is not
        // drawn.
        opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
        room = room.marginsRemoved(edit->textMargins());
        // For example, 120 px left by the style and the text margins give 116 px for the hint.
        const int have = room.width() - 4;  // the line edit's own margin of 2 on each side
        // Shortened as the line edit shortens it when painting.
        const QFontMetrics fm(edit->font());
        // The hint fits exactly when shortening returns it unchanged, so no slack is added here.
        if (fm.elidedText(hint, Qt::ElideRight, have) != hint) cut(edit, hint, fm.horizontalAdvance(hint), have);
    }

    // The items are drawn; the current text of a closed box fits beside the
    // arrow, whole or shortened with "…" by a box that shortens its text.
    void check_combo(QComboBox* combo) {
        // Covers the whole list, as any item may become the current one; the width is checked for
        // the current text alone.
        for (int i = 0; i < combo->count(); ++i) glyphs(combo, combo->itemText(i), combo->font());
        if (combo->isEditable()) return;  // its line edit shows the text
        const QString whole = combo->currentText();
        // A box that shortens its text is asked what it shows; for any other the whole text has to
        // fit.
        const auto* eliding = qobject_cast<const ui::ElidingComboBox*>(combo);
        const QString shown = eliding ? eliding->shown_text() : whole;
        if (shown.isEmpty()) return;
        // A text that differs without ending in "…" hides from the reader that something is
        // missing. It is reported as such and not measured as well.
        if (shown != whole && !shown.endsWith(QStringLiteral("…"))) {
            found_ << QStringLiteral("%1: %2 shown as %3").arg(widget_path(combo), quoted(whole), quoted(shown));
            return;
        }
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = false;
        opt.frame = combo->hasFrame();
        opt.subControls = QStyle::SC_All;
        opt.currentText = whole;
        opt.currentIcon = combo->itemIcon(combo->currentIndex());
        opt.iconSize = combo->iconSize();
        // The field beside the arrow, less the pixel the common style keeps
        // free on each side and the room of an icon.
        int have = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo).width() - 2;
        // A field of 100 px leaves 98, and with an icon of 16 px and its gap 78.
        if (!opt.currentIcon.isNull()) have -= opt.iconSize.width() + 4;
        // Measures what is shown, while the message below quotes the whole text so that the entry
        // can be found.
        const int need = QFontMetrics(combo->font()).horizontalAdvance(shown);
        if (need > have + SLACK) cut(combo, whole, need, have);
    }

    QWidget* top_;
    // Held by reference, so the rules must outlive the inspector; inspect_window uses it up within
    // one expression.
    const LookRules& rules_;
    QStringList found_;
};

}  // namespace

QStringList inspect_window(QWidget* top, const LookRules& rules) { return Inspector(top, rules).run(); }

// Names a widget by up to three object names, outermost first. Ancestors without a name, or with
// one of Qt's internal "qt_" names, are skipped and do not count; the widget itself then gives its
// class name. An unnamed label in "form" within "page" becomes "page/form/QLabel", and a null
// widget gives an empty text.
QString widget_path(const QWidget* w) {
    QStringList parts;
    for (const QWidget* p = w; p && parts.size() < 3; p = p->parentWidget()) {
        const QString name = p->objectName();
        if (!name.isEmpty() && !name.startsWith(QStringLiteral("qt_"))) parts.prepend(name);
        else if (p == w) parts.prepend(QString::fromLatin1(p->metaObject()->className()));
    }
    return parts.join(QLatin1Char('/'));
}

QStringList missing_glyphs(const QString& text, const QFont& font) {
    // QFontMetrics resolves the character as painting does: the font's
    // families in order, then the fallbacks Qt asks the font configuration for.
    const QFontMetrics fm(font);
    QStringList out;
    // Goes by whole code points, so a character stored as a surrogate pair is looked up once and
    // not as two halves.
    for (const char32_t c : text.toUcs4()) {
        // Control characters, spaces, the joiner and the variation selectors draw nothing of their
        // own; a font without them loses nothing visible.
        if (c < 0x20 || QChar::isSpace(c) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)) continue;
        if (QChar::category(c) == QChar::Other_Format) continue;
        if (!fm.inFontUcs4(c)) {
            // Padded to four digits, as code points are usually written: é gives "U+00E9 (é)". A
            // character that occurs several times is listed once.
            const QString item = QStringLiteral("U+%1 (%2)")
                                     .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')),
                                          QString::fromUcs4(&c, 1));
            if (!out.contains(item)) out << item;
        }
    }
    return out;
}

}  // namespace belvaro::xcbtest
