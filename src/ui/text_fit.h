#pragma once
// Widgets that grow to the fixed texts they must show whole: the columns of a
// table view (their titles and, per column, fixed cell texts such as the
// status texts) and a line edit's placeholder. A size the widget was given
// stays where it is enough; only a widget whose text needs more room gets
// it. The fit is made again whenever the widget's font or style is set (the
// style sheet decides them only when the widget is first shown).
#include <QList>
#include <QStringList>

#include <map>

class QLineEdit;
class QTableView;

namespace belvaro::ui {

// Columns given by index; a column the header stretches is left alone.
void keep_columns_fitting(QTableView* view, std::map<int, QStringList> cell_texts = {});

// The line edit is never narrower than its placeholder text needs.
void keep_placeholder_whole(QLineEdit* edit);

}  // namespace belvaro::ui
