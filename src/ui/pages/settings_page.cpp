/*
 * Lets the user edit the configuration: reload() copies the Config into the widgets, and _save()
 * reads them back. Typed text stays in the widgets until then, and _save() checks the vendor rules
 * and VAT rates first, so a rejected entry leaves the Config untouched. The page has two panels,
 * its own tabs and the separate `general` widget, and the save button of either runs the same
 * _save() and writes the fields of both. The constructor creates the widgets before its closing
 * reload(), which fills them. After a save or a reset the extractor's constants are refreshed,
 * then saved() is emitted.
 */
#include "ui/pages/settings_page.h"

#include "app.h"
#include "config.h"
#include "extractor/user_regex.h"
#include "extractor/vendor.h"
#include "i18n.h"
#include "money.h"
#include "ui/boxes.h"
#include "ui/pages/page_kit.h"
#include "ui/text_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>

namespace belvaro::ui {

namespace {

// The position of a key is its column in the vendor table. reload() fills the cells through this
// array, while _save() reads them by fixed column numbers, so a new or moved key has to be changed
// in both places and in the table's headers.
const char* const RULE_KEYS[4] = {"pattern", "name", "category", "mwst"};

// A stored rule value as cell text: numbers in the short general form, texts
// as they stand, a missing key as "".
QString rule_cell(const VendorRule& rule, const char* key) {
    // Both checks come before any access to the value: a rule that is not an object, or a key
    // stored as null, gives an empty cell instead of an exception.
    if (!rule.is_object()) return {};
    auto it = rule.find(key);
    if (it == rule.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    if (it->is_number()) return general_text(it->get<double>());
    // Any other JSON type is shown as its JSON text, for example true as "true".
    return QString::fromStdString(it->dump());
}

QListWidgetItem* list_entry(const QString& text) {
    auto* item = new QListWidgetItem(text);
    // List items are not editable by default; without this flag neither a double click nor
    // editItem() would open an editor.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

QString cell_text(const QTableWidget* table, int row, int col) {
    // A cell that never received an item yields null, which counts as empty text here.
    const QTableWidgetItem* item = table->item(row, col);
    return item ? item->text().trimmed() : QString();
}

// A whole number, shown grouped with apostrophes ("1'500  CHF", as the
// program writes amounts everywhere else) or plain ("12  MB"); typed text may
// hold the apostrophes or not, and any other character is refused (a comma
// or point is never taken for a thousands separator).
class WholeNumberBox : public QDoubleSpinBox {
public:
    explicit WholeNumberBox(bool grouped) : grouped_(grouped) {}
    QString textFromValue(double value) const override {
        return grouped_ ? grouped_text(value, 0) : fixed_text_q(value, 0);
    }
    // Text that holds no plain number falls back to the lower bound, which is 0 for the boxes made
    // by money_box().
    double valueFromText(const QString& text) const override { return number(text).value_or(minimum()); }
    // Decides on every keystroke. An emptied box is Intermediate, so the user can clear it and
    // type anew. "3,00" is Invalid because of the comma, and a value above the maximum is refused
    // while typing instead of being cut down afterwards.
    QValidator::State validate(QString& input, int&) const override {
        const QString digits = bare(input);
        if (digits.isEmpty()) return QValidator::Intermediate;
        const auto value = number(input);
        if (!value) return QValidator::Invalid;
        return *value <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
    }

private:
    // The typed digits: suffix, blanks and apostrophes removed.
    QString bare(QString text) const {
        // The suffix is trimmed because the text is trimmed too. With the suffix "  CHF", the text
        // "1'500  CHF" loses "CHF", then the apostrophe, then the blanks left at the end, and
        // "1500" remains.
        const QString suffix = this->suffix().trimmed();
        text = text.trimmed();
        if (!suffix.isEmpty() && text.endsWith(suffix)) text.chop(suffix.size());
        return text.remove(QLatin1Char('\'')).trimmed();
    }
    std::optional<double> number(const QString& text) const {
        const QString digits = bare(text);
        // The digits are checked before parsing, so a sign, point or exponent is turned away here,
        // whatever parse_decimal() itself would accept.
        for (const QChar ch : digits)
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return std::nullopt;
        return parse_decimal(digits);
    }
    bool grouped_;
};

// A whole-number spin box reads plain digits whatever the system's
// language: a comma or point typed in it is refused, not taken as a
// thousands separator ("3,00" would read as 300).
void digits_only(QSpinBox* box) {
    QLocale plain = QLocale::c();
    // The first option refuses typed separators, the second keeps them out of the displayed
    // number, so the box accepts the text it shows.
    plain.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    box->setLocale(plain);
}

QDoubleSpinBox* money_box(double max, const QString& suffix, bool grouped = false) {
    QDoubleSpinBox* box = new WholeNumberBox(grouped);
    box->setRange(0, max);
    // The default of two decimals would let the box hold fractions that its text, written without
    // decimals, cannot show; with 0 a value is rounded when it is set.
    box->setDecimals(0);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setSuffix(suffix);
    box->setMinimumWidth(180);
    box->setMinimumHeight(32);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

// A hint of one line, shortened with "…" where the page is narrower than
// it, the whole text then its tooltip.
QLabel* one_line_hint(const QString& text) {
    auto* label = new ElidedLabel(text);
    label->setProperty("hint", true);
    return label;
}

// The counterpart of guarded_op() for a callable instead of a page method. The connection ends
// with `context`, so a callable that captures the page does not run after the page is gone. The
// lambda takes no argument, which drops the checked state that clicked() sends.
template <typename Fn>
void on_click(QPushButton* button, QObject* context, const char* where, Fn fn) {
    QObject::connect(button, &QPushButton::clicked, context,
                     [where, fn] { guarded(QString::fromUtf8(where), fn); });
}

}  // namespace

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsPage"));
    QVBoxLayout* layout = page_layout(
        this, belvaro::tr("Erkennung"),
        belvaro::tr("Was das Tool beim Lesen der Belege erkennt: Vendoren, Kategorien, MWST-Sätze und Währungen."));
    tabs = new QTabWidget();
    tabs->setObjectName(QStringLiteral("SettingsTabs"));
    layout->addWidget(tabs, 1);

    // This panel gets no parent here and is not part of the page's layout, so it has to be placed
    // elsewhere to be seen. Its fields are still members of this page, which is how reload() and
    // _save() reach them.
    general = new QWidget();
    general->setObjectName(QStringLiteral("GeneralSettings"));
    QVBoxLayout* g_layout = page_layout(general, belvaro::tr("Allgemein"));
    g_layout->addWidget(_tab_general());
    g_layout->addStretch(1);
    auto* g_bar = new QHBoxLayout();
    g_info = hint_label(QString());
    g_info->setObjectName(QStringLiteral("GeneralInfo"));
    g_bar->addWidget(g_info, 1);
    auto* g_save = primary(new QPushButton(belvaro::tr("Speichern")));
    g_save->setObjectName(QStringLiteral("GeneralSave"));
    connect(g_save, &QPushButton::clicked, this, guarded_op(this, "SettingsPage::_save", &SettingsPage::_save));
    g_bar->addWidget(g_save);
    g_layout->addLayout(g_bar);

    tabs->addTab(_tab_vendors(), belvaro::tr("Vendoren"));
    tabs->addTab(_tab_list(QStringLiteral("categories")), belvaro::tr("Kategorie"));
    tabs->addTab(_tab_list(QStringLiteral("mwst_rates")), belvaro::tr("MWST-Sätze"));
    tabs->addTab(_tab_list(QStringLiteral("currencies")), belvaro::tr("Währungen"));

    auto* bar = new QHBoxLayout();
    info = hint_label(QString());
    info->setObjectName(QStringLiteral("SettingsInfo"));
    bar->addWidget(info, 1);
    auto* reset = new QPushButton(belvaro::tr("Werkseinstellungen"));
    reset->setObjectName(QStringLiteral("SettingsReset"));
    connect(reset, &QPushButton::clicked, this, guarded_op(this, "SettingsPage::_reset", &SettingsPage::_reset));
    bar->addWidget(reset);
    auto* save = primary(new QPushButton(belvaro::tr("Speichern")));
    save->setObjectName(QStringLiteral("SettingsSave"));
    connect(save, &QPushButton::clicked, this, guarded_op(this, "SettingsPage::_save", &SettingsPage::_save));
    bar->addWidget(save);
    layout->addLayout(bar);

    // Has to stay last: it dereferences the fields, the vendor table and the three lists created
    // above.
    reload();
}

// Builds the tab of vendor rules. The order of the rows is the order in which _save() stores the
// rules, and that is what the two move buttons change.
QWidget* SettingsPage::_tab_vendors() {
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(hint_label(belvaro::tr("Reihenfolge zählt: spezifischere Regeln zuerst.")));
    v_table = new QTableWidget(0, 4);
    v_table->setObjectName(QStringLiteral("VendorTable"));
    v_table->setHorizontalHeaderLabels(
        {belvaro::tr("Muster (Regex)"), belvaro::tr("Name"), belvaro::tr("Kategorie"), belvaro::tr("MWST")});
    v_table->verticalHeader()->setVisible(false);
    v_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    v_table->setColumnWidth(1, 180);
    v_table->setColumnWidth(2, 180);
    v_table->setColumnWidth(3, 80);
    v_table->setAlternatingRowColors(true);
    v_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(v_table, 1);

    auto* bar = new QHBoxLayout();
    // A move other than 0 is the row offset passed to _v_move(). Adding and deleting both carry 0
    // and are told apart by the object name, so renaming "VendorAdd" here means changing the
    // comparison in the lambda too.
    const struct {
        const char* text;
        const char* name;
        int move;
    } buttons[] = {{"Hinzufügen", "VendorAdd", 0},
                   {"Markierte löschen", "VendorDelete", 0},
                   {"Nach oben", "VendorUp", -1},
                   {"Nach unten", "VendorDown", 1}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(belvaro::tr(b.text));
        button->setObjectName(QString::fromLatin1(b.name));
        const QString name = button->objectName();
        const int d = b.move;
        // Name and offset are captured by value because the loop variables no longer exist when
        // the button is clicked.
        on_click(button, this, "SettingsPage::_tab_vendors", [this, name, d] {
            if (d != 0) _v_move(d);
            else if (name == QLatin1String("VendorAdd")) _v_add();
            else _v_del();
        });
        bar->addWidget(button);
    }
    bar->addStretch(1);
    layout->addLayout(bar);
    return tab;
}

// Builds one editable list and stores it in the member that belongs to `key`. The key also forms
// the object names: "categories" gives "l_categories", "l_categories_add" and
// "l_categories_delete". A key other than the first two ends up in l_currencies, so a further list
// needs its own branch below.
QWidget* SettingsPage::_tab_list(const QString& key) {
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    auto* list = new QListWidget();
    list->setObjectName(QStringLiteral("l_") + key);
    list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    layout->addWidget(list, 1);
    auto* bar = new QHBoxLayout();
    auto* add = new QPushButton(belvaro::tr("Hinzufügen"));
    add->setObjectName(QStringLiteral("l_") + key + QStringLiteral("_add"));
    on_click(add, this, "SettingsPage::_tab_list", [list] {
        QListWidgetItem* item = list_entry(QString());
        list->addItem(item);
        // The new entry starts empty and opens for typing at once; if it is left blank, _save()
        // passes over it.
        list->setCurrentItem(item);
        list->editItem(item);
    });
    auto* del = new QPushButton(belvaro::tr("Markierte löschen"));
    del->setObjectName(QStringLiteral("l_") + key + QStringLiteral("_delete"));
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems() returns a separate
    // list of pointers, so the loop is not disturbed by the shrinking widget.
    on_click(del, this, "SettingsPage::_tab_list", [list] { qDeleteAll(list->selectedItems()); });
    bar->addWidget(add);
    bar->addWidget(del);
    bar->addStretch(1);
    layout->addLayout(bar);
    if (key == QLatin1String("categories")) l_categories = list;
    else if (key == QLatin1String("mwst_rates")) l_mwst_rates = list;
    else l_currencies = list;
    return tab;
}

// Creates the fields of the general panel without values; reload() sets them. The ranges given
// here also limit what a stored value can become: spin boxes clamp, so a stored resolution of 72
// shows as 100, and the next save writes 100.
QWidget* SettingsPage::_tab_general() {
    auto* form_widget = new QWidget();
    auto* form = new QFormLayout(form_widget);
    form->setContentsMargins(0, 8, 0, 8);
    form->setVerticalSpacing(12);
    // Fields keep their own width instead of stretching over the page, so the minimum widths below
    // determine how wide they appear at least.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

    s_lang = new QComboBox();
    s_lang->setObjectName(QStringLiteral("s_lang"));
    s_lang->setMinimumWidth(220);
    // The visible text is the language's name and the item data its code; the code is what
    // reload() searches for and _save() stores.
    for (const Language& lang : LANGUAGES) s_lang->addItem(QString::fromUtf8(lang.name), QString::fromUtf8(lang.code));
    form->addRow(belvaro::tr("Sprache der Oberfläche"), s_lang);
    form->addRow(QString(), one_line_hint(belvaro::tr("Wird nach einem Neustart aktiv.")));

    s_warn = money_box(1'000'000, QStringLiteral("  CHF"), true);
    s_warn->setObjectName(QStringLiteral("s_warn"));
    form->addRow(belvaro::tr("Warnung ab Brutto (ausser Übernachtung)"), s_warn);
    s_warn_hi = money_box(1'000'000, QStringLiteral("  CHF"), true);
    s_warn_hi->setObjectName(QStringLiteral("s_warn_hi"));
    form->addRow(belvaro::tr("Warnung ab Brutto (immer)"), s_warn_hi);

    s_file = new QLineEdit();
    s_file->setObjectName(QStringLiteral("s_file"));
    s_file->setMinimumWidth(420);
    form->addRow(belvaro::tr("Dateinamen-Schema"), s_file);
    form->addRow(QString(), one_line_hint(belvaro::tr("Platzhalter: {date} {nr} {vendor} {brutto}")));

    s_ocr = new QComboBox();
    s_ocr->setObjectName(QStringLiteral("s_ocr"));
    // Editable, so a combination that is not in the list can be typed, and a stored one that is
    // not in the list can still be shown.
    s_ocr->setEditable(true);
    s_ocr->setMinimumWidth(220);
    s_ocr->addItems({QStringLiteral("deu"), QStringLiteral("eng"), QStringLiteral("fra"), QStringLiteral("ita"),
                     QStringLiteral("deu+eng"), QStringLiteral("deu+fra+ita+eng")});
    form->addRow(belvaro::tr("OCR-Sprache"), s_ocr);

    s_dpi = new QSpinBox();
    s_dpi->setObjectName(QStringLiteral("s_dpi"));
    digits_only(s_dpi);
    s_dpi->setRange(100, 600);
    s_dpi->setSingleStep(50);
    s_dpi->setButtonSymbols(QAbstractSpinBox::NoButtons);
    s_dpi->setMinimumWidth(120);
    s_dpi->setMinimumHeight(32);
    form->addRow(belvaro::tr("OCR-Auflösung (DPI)"), s_dpi);

    s_pdfmax = money_box(1'000, QStringLiteral("  MB"));
    s_pdfmax->setObjectName(QStringLiteral("s_pdfmax"));
    // Qt shows this text in place of the number while the box is at its minimum, here 0.
    s_pdfmax->setSpecialValueText(belvaro::tr("nie teilen"));
    form->addRow(belvaro::tr("PDF teilen ab"), s_pdfmax);

    s_rq = new QCheckBox(belvaro::tr("Zusätzlich Quartalsbericht erstellen"));
    s_rq->setObjectName(QStringLiteral("s_rq"));
    form->addRow(belvaro::tr("Berichte"), s_rq);
    s_ry = new QCheckBox(belvaro::tr("Zusätzlich Jahresbericht erstellen"));
    s_ry->setObjectName(QStringLiteral("s_ry"));
    form->addRow(QString(), s_ry);
    s_sig = new QCheckBox(belvaro::tr("Abrechnung pro Mitarbeiter/in mit Feldern für Unterschrift und Visum"));
    s_sig->setObjectName(QStringLiteral("s_sig"));
    form->addRow(QString(), s_sig);
    form->addRow(QString(), one_line_hint(belvaro::tr("Beim Monatsabschluss wird der Bericht für Quartal bzw. Jahr des "
                                                      "Monats neu erzeugt (Übersicht PDF + Excel, ohne Belege).")));
    form->addRow(QString(), one_line_hint(belvaro::tr("Grösste Datei, die Ihre Buchhaltung annimmt (bexio: 12 MB). "
                                                      "Grössere PDFs werden in Teile geteilt. 0 = nie teilen.")));
    return form_widget;
}

// Overwrites what the widgets hold, including edits not yet saved. The table and the lists are
// emptied before they are filled, so a repeated call does not double their entries. The message
// labels are left as they are.
void SettingsPage::reload() {
    const Config& cfg = get_config();
    const int lang = s_lang->findData(cfg.language);
    // findData() gives -1 for a language code that is not offered; the first language is selected
    // then.
    s_lang->setCurrentIndex(lang >= 0 ? lang : 0);
    s_warn->setValue(cfg.warn_brutto_high);
    s_warn_hi->setValue(cfg.warn_brutto_very_high);
    s_file->setText(cfg.filename_template);
    s_ocr->setCurrentText(cfg.ocr_language);
    s_dpi->setValue(cfg.ocr_dpi);
    s_pdfmax->setValue(cfg.max_pdf_mb);
    s_rq->setChecked(cfg.report_quarter);
    s_ry->setChecked(cfg.report_year);
    s_sig->setChecked(cfg.employee_signature);

    v_table->setRowCount(0);
    for (const VendorRule& rule : cfg.vendor_rules) {
        const int row = v_table->rowCount();
        v_table->insertRow(row);
        for (int col = 0; col < 4; ++col) v_table->setItem(row, col, new QTableWidgetItem(rule_cell(rule, RULE_KEYS[col])));
    }

    l_categories->clear();
    for (const QString& c : cfg.categories) l_categories->addItem(list_entry(c));
    l_mwst_rates->clear();
    for (double r : cfg.mwst_rates) l_mwst_rates->addItem(list_entry(general_text(r)));
    l_currencies->clear();
    for (const QString& c : cfg.currencies) l_currencies->addItem(list_entry(c));
}

// Works in two phases. The first reads the table and lists into local variables and returns with a
// message in `info` at the first bad pattern or rate; the second assigns them to the Config, where
// nothing is rejected any more. A new check belongs in the first phase, otherwise a failure would
// leave the Config half changed.
void SettingsPage::_save() {
    Config& cfg = get_config();

    // Check everything before anything is written.
    std::vector<VendorRule> rules;
    for (int r = 0; r < v_table->rowCount(); ++r) {
        const QString pattern = cell_text(v_table, r, 0);
        // A row without a pattern is not stored, whatever its other cells hold; this also covers a
        // freshly added row that was never filled in.
        if (pattern.isEmpty()) continue;
        const QRegularExpression re = extractor::compile_user_pattern(pattern);
        if (!re.isValid()) {
            // Rows are counted from 1 for the user, so a bad pattern in the first row is reported
            // as row 1.
            info->setText(belvaro::tr("Ungültiges Muster in Zeile {row}: {err}",
                                      {{"row", r + 1}, {"err", re.errorString()}}));
            return;
        }
        const QString typed = cell_text(v_table, r, 3);
        QString number = typed;
        number.replace(QLatin1Char(','), QLatin1Char('.'));
        // An empty rate means 0, and a comma counts as the decimal point: "8,1" becomes "8.1" and
        // is stored as 8.1. The message below quotes the text as typed.
        const std::optional<double> rate = number.isEmpty() ? std::optional<double>(0.0) : parse_decimal(number);
        if (!rate) {
            info->setText(belvaro::tr("Ungültiger MWST-Satz: {v}", {{"v", typed}}));
            return;
        }
        const QString category = cell_text(v_table, r, 2);
        // The rule is built anew from the four cells, so a key that has no column is not carried
        // over from the stored rule.
        VendorRule rule = ojson::object();
        rule["pattern"] = pattern.toStdString();
        rule["name"] = cell_text(v_table, r, 1).toStdString();
        rule["category"] = category.isEmpty() ? std::string("Andere") : category.toStdString();
        rule["mwst"] = *rate;
        rules.push_back(std::move(rule));
    }
    std::vector<double> rates;
    for (int i = 0; i < l_mwst_rates->count(); ++i) {
        QString text = l_mwst_rates->item(i)->text().trimmed();
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        // The percent sign may be typed: "8,1%" is read as 8.1. An entry that is blank without it
        // is skipped, not taken as 0 as in the vendor table.
        text.remove(QLatin1Char('%'));
        if (text.isEmpty()) continue;
        const std::optional<double> rate = parse_decimal(text);
        if (!rate) {
            info->setText(belvaro::tr("Ungültiger MWST-Satz: {v}", {{"v", text}}));
            return;
        }
        rates.push_back(*rate);
    }
    QStringList categories;
    for (int i = 0; i < l_categories->count(); ++i) {
        const QString text = l_categories->item(i)->text().trimmed();
        if (!text.isEmpty()) categories.append(text);
    }
    QStringList currencies;
    for (int i = 0; i < l_currencies->count(); ++i) {
        const QString text = l_currencies->item(i)->text().trimmed().toUpper();
        if (!text.isEmpty()) currencies.append(text);
    }
    // At least one currency is always stored. Categories and rates have no such fallback and may
    // be saved as empty lists.
    if (currencies.isEmpty()) currencies = {QStringLiteral("CHF")};

    // Each key gets a whole new value in one assignment.
    cfg.currencies = currencies;
    cfg.vendor_rules = std::move(rules);
    cfg.mwst_rates = std::move(rates);
    cfg.categories = categories;
    cfg.language = s_lang->currentData().toString();
    cfg.warn_brutto_high = s_warn->value();
    cfg.warn_brutto_very_high = s_warn_hi->value();
    const QString scheme = s_file->text().trimmed();
    // An emptied file name scheme keeps the one stored before, unlike the OCR language below,
    // which falls back to "deu".
    if (!scheme.isEmpty()) cfg.filename_template = scheme;
    const QString ocr = s_ocr->currentText().trimmed();
    cfg.ocr_language = ocr.isEmpty() ? QStringLiteral("deu") : ocr;
    cfg.ocr_dpi = s_dpi->value();
    cfg.max_pdf_mb = s_pdfmax->value();
    cfg.report_quarter = s_rq->isChecked();
    cfg.report_year = s_ry->isChecked();
    cfg.employee_signature = s_sig->isChecked();
    cfg.save();
    // Runs after the assignments, so the extractor refreshes against the new values, and before
    // saved(), so receivers find both the Config and the extractor up to date.
    extractor::refresh_module_constants();
    info->setText(belvaro::tr("Einstellungen gespeichert."));
    // Each panel has its own message label, and the save may have come from either one.
    g_info->setText(belvaro::tr("Einstellungen gespeichert."));
    Q_EMIT saved();
}

void SettingsPage::_reset() {
    if (!ask_yes_no(this, belvaro::tr("Werkseinstellungen"),
                      belvaro::tr("Alle Einstellungen auf Werkseinstellungen zurücksetzen?")))
        return;
    Config& cfg = get_config();
    // These three are copied before the reset because `cfg` refers to the live object, whose
    // values reset_to_defaults() replaces. They are put back before save(), so the workspace,
    // language and last client outlast the reset.
    const QString workspace = cfg.workspace_dir;
    const QString language = cfg.language;
    const QString last_client = cfg.last_client;
    cfg.reset_to_defaults();
    cfg.workspace_dir = workspace;
    cfg.language = language;
    cfg.last_client = last_client;
    cfg.save();
    extractor::refresh_module_constants();
    // Without this the widgets would still show the old settings, and the next save would write
    // them back over the defaults.
    reload();
    Q_EMIT saved();
}

// Appends a rule with the category "Andere" and the rate 8.1 filled in and opens its pattern cell
// for typing. The row goes to the end, after the existing rules; a more specific rule then has to
// be moved up.
void SettingsPage::_v_add() {
    const int row = v_table->rowCount();
    v_table->insertRow(row);
    const QString cells[4] = {QString(), QString(), QStringLiteral("Andere"), QStringLiteral("8.1")};
    for (int col = 0; col < 4; ++col) v_table->setItem(row, col, new QTableWidgetItem(cells[col]));
    v_table->setCurrentCell(row, 0);
    v_table->editItem(v_table->item(row, 0));
}

void SettingsPage::_v_del() {
    // Goes from the bottom up: with rows 1 and 3 selected, removing 1 first would turn row 3 into
    // row 2, and the wrong rule would go.
    for (int row : selected_rows_descending(v_table)) v_table->removeRow(row);
}

// Swaps the current row with its neighbour, -1 for up and 1 for down; at either end of the table
// nothing happens.
void SettingsPage::_v_move(int d) {
    const int r = v_table->currentRow();
    const int t = r + d;
    // r is -1 when no cell is current. It needs its own test, since moving down would give t = 0,
    // which looks like a valid row.
    if (r < 0 || t < 0 || t >= v_table->rowCount()) return;
    for (int col = 0; col < v_table->columnCount(); ++col) {
        // Both items are taken out before either is put back: takeItem() hands over ownership,
        // while setItem() on an occupied cell would delete the item in it.
        QTableWidgetItem* a = v_table->takeItem(r, col);
        QTableWidgetItem* b = v_table->takeItem(t, col);
        v_table->setItem(r, col, b);
        v_table->setItem(t, col, a);
    }
    // The current cell follows the moved rule, so repeated clicks keep moving the same one.
    v_table->setCurrentCell(t, 0);
}

}  // namespace belvaro::ui
