#pragma once
// The recognition settings (a settings rubric: vendor rules, categories, VAT
// rates, currencies) and, as a widget of their own, the general settings with
// the factory reset. Edits stay in the widgets until "Speichern"; both
// "Speichern" buttons run the same checked save of every key.
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace belvaro::ui {

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);

    QTabWidget* tabs;
    QTableWidget* v_table;  // pattern, name, category, VAT rate
    QListWidget* l_categories;
    QListWidget* l_mwst_rates;
    QListWidget* l_currencies;
    QLabel* info;

    // The general settings, shown as a rubric of its own.
    QWidget* general;
    QLabel* g_info;
    QComboBox* s_lang;
    QDoubleSpinBox* s_warn;
    QDoubleSpinBox* s_warn_hi;
    QLineEdit* s_file;
    QComboBox* s_ocr;
    QSpinBox* s_dpi;
    QDoubleSpinBox* s_pdfmax;
    QCheckBox* s_rq;
    QCheckBox* s_ry;
    QCheckBox* s_sig;

    // Fills every control of both rubrics from the configuration; leaves the
    // result lines alone.
    void reload();
    // Checks rules and rates (the first problem goes to `info`, nothing is
    // written), then replaces each key with a whole new value, saves the
    // settings file, refreshes the recogniser's lists and emits saved().
    // A failing settings file is not caught.
    void _save();
    // Asks first; on Yes every setting but working folder, language and last
    // client goes back to its default, is saved and reloaded; emits saved().
    void _reset();

    void _v_add();
    void _v_del();
    void _v_move(int d);

Q_SIGNALS:
    void saved();

private:
    QWidget* _tab_vendors();
    QWidget* _tab_list(const QString& key);
    QWidget* _tab_general();
};

}  // namespace belvaro::ui
