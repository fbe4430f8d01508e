#pragma once
// The exchange-rate settings of the current client (a settings rubric): the
// mode (per receipt, per month, fixed) and the rates it uses. Saved only by
// "Speichern", into the client's file.
#include "workspace/client.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QLabel;
class QRadioButton;
class QTableWidget;

namespace belvaro::ui {

// A typed rate: blanks around it, apostrophes and decimal commas allowed, an
// exponent too ("1.2e2" is 120). Only finite numbers above zero are rates.
std::optional<double> _num(const QString& text);

class FxPage : public QWidget {
    Q_OBJECT
public:
    explicit FxPage(QWidget* parent = nullptr);

    ClientPtr client;
    QLabel* base_label;
    QLabel* table_label;
    QLabel* info;
    QButtonGroup* group;  // ids 0 "beleg", 1 "monat", 2 "fest"
    QRadioButton* r_beleg;
    QRadioButton* r_monat;
    QRadioButton* r_fest;
    QTableWidget* table;  // each cell: UserRole = {month key or "", currency}

    // Shows the client's settings; with none the page is disabled and keeps
    // what it showed. Never emits.
    void set_client(ClientPtr client);

    QStringList _currencies() const;
    QString _mode() const;
    // Month keys "YYYY-MM", newest first: stored monthly rates, the last
    // twelve months and the client's month folders.
    QStringList _months() const;
    void _fill();
    // Checks every cell first; any invalid text stops the save with nothing
    // changed. A failing client file restores the client's rates and mode and
    // goes on to the caller.
    void _save();

Q_SIGNALS:
    void changed();

private:
    void _on_mode(int id);
};

}  // namespace belvaro::ui
