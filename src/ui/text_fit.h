#pragma once
// Widgets that grow to the fixed texts they must show whole: the columns of a
// table view (their titles and, per column, fixed cell texts such as the
// status texts) and a line edit's placeholder. A size the widget was given
// stays where it is enough; only a widget whose text needs more room gets
// it. The fit is made again whenever the widget's font or style is set (the
// style sheet decides them only when the widget is first shown). And the
// widgets whose width the layout sets, which shorten a text that does not
// fit with "…" rather than cutting it, and a cell delegate that shows the
// whole text of a shortened cell as its tooltip.
#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QStyledItemDelegate>

#include <map>

class QLineEdit;
class QTableView;

namespace belvaro::ui {

// Columns given by index; a column the header stretches is left alone.
void keep_columns_fitting(QTableView* view, std::map<int, QStringList> cell_texts = {});

// The line edit is never narrower than its placeholder text needs.
void keep_placeholder_whole(QLineEdit* edit);

// A one-line label whose width the layout sets: it shows its text whole where
// there is room, else shortened at the end with "…", and then (when asked)
// the whole text as its tooltip. It asks for the room of the whole text and
// can be made as narrow as the layout needs, so its text never widens nor
// heightens the row it sits in; empty, it is as high as with a text.
// text() is the text as shown.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, bool whole_as_tooltip = true, QWidget* parent = nullptr);
    void set_full_text(const QString& text);
    const QString& full_text() const { return full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();
    // What an empty label lacks of the height of one line of text.
    int empty_line_shortfall() const;
    QString full_;
    bool whole_as_tooltip_;
};

// A drop-down box whose closed face shows the current text whole where it
// fits, else shortened at the end with "…", and then (when asked) the whole
// text as its tooltip. An editable box shows its line edit as usual.
class ElidingComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ElidingComboBox(bool whole_as_tooltip = true, QWidget* parent = nullptr);
    // The current text as the closed box shows it.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void update_tooltip();
    bool whole_as_tooltip_;
};

// A cell delegate for text columns that shorten their texts with "…" (a view
// without word wrap): a cell whose text is shortened has the whole text as
// its tooltip, unless the cell has a tooltip of its own.
class WholeTextTips : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The text as the cell of `option` shows it.
    QString shown_text(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace belvaro::ui
