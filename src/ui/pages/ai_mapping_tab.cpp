/*
 * Takes a client's account mapping through an outside AI in three steps: hand out a request text,
 * read back the answer, apply the chosen proposals. _check parses the answer box into proposals_
 * and has _fill_table show them; _load_file fills the box from a file and then runs the same
 * check. Table row r stands for proposals_[r], and _apply relies on this when it turns ticked rows
 * back into proposals. The ticked ones go to apply_proposals, after which applied is emitted.
 */
#include "ui/pages/ai_mapping_tab.h"

#include "app.h"
#include "files.h"
#include "i18n.h"
#include "ui/boxes.h"
#include "ui/text_fit.h"
#include "ui/pages/page_kit.h"
#include "workspace/text_file.h"

#include <QBrush>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace belvaro::ui {

namespace {

// Holds the one save function shared by all tabs of the process. The reference lets
// set_save_dialog swap it, and because the static is built on first use, a replacement can be set
// before any tab exists.
AiMappingTab::SaveDialogFn& save_dialog() {
    static AiMappingTab::SaveDialogFn fn = [](QWidget* parent, const QString& title, const QString& proposed,
                                              const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, proposed, filter);
    };
    return fn;
}

// Works like save_dialog. Mind the order of arguments: start is the last one in this signature but
// comes before the filter in Qt's call.
AiMappingTab::OpenDialogFn& open_dialog() {
    static AiMappingTab::OpenDialogFn fn = [](QWidget* parent, const QString& title, const QString& filter,
                                              const QString& start) {
        return QFileDialog::getOpenFileName(parent, title, start, filter);
    };
    return fn;
}

QLabel* step_heading(int step, const char* german) {
    // %1 is filled in before the translated text is added, so a percent sign in the translation is
    // not taken for a placeholder. The translation is escaped because the label is rich text.
    auto* label = new QLabel(QStringLiteral("<b>%1. ").arg(step) + belvaro::tr(german).toHtmlEscaped() +
                             QStringLiteral("</b>"));
    label->setTextFormat(Qt::RichText);
    return label;
}

QLabel* info_line() {
    QLabel* label = hint_label(QString());
    label->setTextFormat(Qt::PlainText);  // file names and messages, never markup
    return label;
}

// Hover text that shows the text as it is, also when it looks like markup.
QString plain_tooltip(const QString& text) {
    // Qt decides by itself whether a tooltip is rich text. Text it would take as plain passes
    // unchanged; other text is escaped, so "<b>x</b>" shows its tags as characters, and pre-wrap
    // keeps its line breaks and spaces.
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Column numbers from left to right, with COLUMNS as their count. The header labels, the widths
// and the texts array in _fill_table follow the same order, so a new column has to be added in all
// of them.
enum Column { CHECK, KIND, NAME, CURRENT, PROPOSED, CONFIDENCE, REASON, COLUMNS };

}  // namespace

// Takes effect at the next click, also in tabs that already exist, because _save_file asks
// save_dialog() each time.
AiMappingTab::SaveDialogFn AiMappingTab::set_save_dialog(SaveDialogFn fn) {
    return std::exchange(save_dialog(), std::move(fn));
}

AiMappingTab::OpenDialogFn AiMappingTab::set_open_dialog(OpenDialogFn fn) {
    return std::exchange(open_dialog(), std::move(fn));
}

// The widgets are created without a parent; adding them, or the row that holds them, to the layout
// of this tab makes the tab their owner.
AiMappingTab::AiMappingTab(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    layout->addWidget(hint_label(belvaro::tr(
        "Lassen Sie Ihre eigene KI (ChatGPT, Claude, Copilot …) die Konten zuordnen. Die Datei enthält nur "
        "Kontenplan, Kategorien und Vendor-Namen — keine Beträge und keine Belege.")));

    layout->addWidget(step_heading(1, "Datei für die KI erstellen"));
    auto* row1 = new QHBoxLayout;
    auto* copy = primary(new QPushButton(belvaro::tr("In Zwischenablage kopieren")));
    copy->setObjectName(QStringLiteral("aiCopy"));
    auto* save = new QPushButton(belvaro::tr("Als Datei speichern…"));
    save->setObjectName(QStringLiteral("aiSave"));
    step1_info_ = info_line();
    step1_info_->setObjectName(QStringLiteral("aiStep1Info"));
    row1->addWidget(copy);
    row1->addWidget(save);
    row1->addWidget(step1_info_, 1);
    layout->addLayout(row1);
    layout->addWidget(
        hint_label(belvaro::tr("Danach in der KI einfügen (oder die Datei hochladen) und die Antwort abwarten.")));

    layout->addWidget(step_heading(2, "Antwort der KI hier einfügen"));
    answer_ = new QPlainTextEdit;
    answer_->setObjectName(QStringLiteral("aiAnswer"));
    answer_->setMaximumHeight(120);
    answer_->setPlaceholderText(QStringLiteral(R"({ "category_mappings": [ ... ], "vendor_mappings": [ ... ] })"));
    layout->addWidget(answer_);
    auto* row2 = new QHBoxLayout;
    auto* check = primary(new QPushButton(belvaro::tr("Antwort prüfen")));
    check->setObjectName(QStringLiteral("aiCheck"));
    auto* load = new QPushButton(belvaro::tr("Antwort-Datei laden…"));
    load->setObjectName(QStringLiteral("aiLoad"));
    // Not an info_line: _check colours this label by its result, and an error message may need
    // more than one line.
    step2_info_ = new QLabel;
    step2_info_->setObjectName(QStringLiteral("aiStep2Info"));
    step2_info_->setWordWrap(true);
    step2_info_->setTextFormat(Qt::PlainText);
    row2->addWidget(check);
    row2->addWidget(load);
    row2->addWidget(step2_info_, 1);
    layout->addLayout(row2);

    layout->addWidget(step_heading(3, "Vorschläge prüfen und übernehmen"));
    table_ = new QTableWidget(0, COLUMNS);
    table_->setObjectName(QStringLiteral("aiTable"));
    table_->setHorizontalHeaderLabels({QString(), belvaro::tr("Typ"), belvaro::tr("Name"), belvaro::tr("Bisher"),
                                       belvaro::tr("Vorschlag"), belvaro::tr("Sicherheit"),
                                       belvaro::tr("Begründung")});
    const int widths[] = {30, 80, 170, 190, 190, 80};
    // Covers the first six columns; the last one, REASON, takes the remaining width.
    for (int c = 0; c < 6; ++c) table_->setColumnWidth(c, widths[c]);
    keep_columns_fitting(table_);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    // Must stay off: a sorted table would break the match between row r and proposals_[r], and
    // _apply would pick the wrong proposals.
    table_->setSortingEnabled(false);
    layout->addWidget(table_, 1);

    auto* row3 = new QHBoxLayout;
    step3_info_ = info_line();
    step3_info_->setObjectName(QStringLiteral("aiStep3Info"));
    auto* apply = primary(new QPushButton(belvaro::tr("Ausgewählte übernehmen")));
    apply->setObjectName(QStringLiteral("aiApply"));
    row3->addWidget(step3_info_, 1);
    row3->addWidget(apply);
    layout->addLayout(row3);

    connect(copy, &QPushButton::clicked, this, [this] { guarded(QStringLiteral("AiMappingTab::_copy"), [this] { _copy(); }); });
    connect(save, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("AiMappingTab::_save_file"), [this] { _save_file(); }); });
    connect(check, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("AiMappingTab::_check"), [this] { _check(); }); });
    connect(load, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("AiMappingTab::_load_file"), [this] { _load_file(); }); });
    connect(apply, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("AiMappingTab::_apply"), [this] { _apply(); }); });
}

void AiMappingTab::set_client(ClientPtr client) {
    client_ = std::move(client);
    // Proposals are checked against one client. If they outlived the switch, _apply could write
    // them into the mappings of the next one.
    proposals_.clear();
    table_->setRowCount(0);
    answer_->clear();
    step1_info_->clear();
    step2_info_->clear();
    step3_info_->clear();
}

void AiMappingTab::_copy() {
    if (!client_) return;
    QGuiApplication::clipboard()->setText(ai_mapping::chat_text(*client_));
    step1_info_->setText(belvaro::tr("Kopiert. In der KI mit Strg+V einfügen."));
}

void AiMappingTab::_save_file() {
    if (!client_) return;
    const QString proposed = QDir::home().filePath(ai_mapping::request_file_name(*client_));
    const QString path = save_dialog()(this, belvaro::tr("Als Datei speichern…"), proposed,
                                       QStringLiteral("JSON (*.json)"));
    // An empty path means the dialog was cancelled; the earlier message stays.
    if (path.isEmpty()) return;
    QString text = ai_mapping::request_text(*client_);
#ifdef Q_OS_WIN
    // Gives the file Windows line ends. This has to happen on the text, before it is encoded to
    // bytes.
    text.replace(u'\n', QStringLiteral("\r\n"));
#endif
    write_replace(path, text.toUtf8());
    // Set only after the write has returned, so a write that throws is not reported as saved.
    step1_info_->setText(belvaro::tr("Gespeichert: {file}", {{"file", QFileInfo(path).fileName()}}));
}

void AiMappingTab::_load_file() {
    DialogFolder& start = ai_answer_dialog_folder();
    const QString path = open_dialog()(this, belvaro::tr("Antwort-Datei laden…"),
                                       QStringLiteral("JSON / Text (*.json *.txt);;*.*"), start.start());
    if (path.isEmpty()) return;
    start.chose_files({path});
    // Replaces whatever was in the box, so the text on screen is the text that gets checked.
    // Without a client it stays there and _check returns at once.
    answer_->setPlainText(workspace::read_text_file(path));
    _check();
}

void AiMappingTab::_check() {
    if (!client_) return;
    // Only InvalidInputError is turned into a message here; any other exception leaves _check and
    // passes to its caller.
    try {
        proposals_ = ai_mapping::parse_response(answer_->toPlainText(), *client_);
    } catch (const ai_mapping::InvalidInputError& e) {
        step2_info_->setStyleSheet(QStringLiteral("color:#B42318"));
        step2_info_->setText(e.message());
        // After a throw proposals_ still holds the result of the earlier check. It is emptied
        // together with the table, so _apply finds nothing to take over from an older answer.
        proposals_.clear();
        table_->setRowCount(0);
        return;
    }
    // Ten proposals of which two carry a problem are reported as 8 valid and 2 with a problem, in
    // brown; without problems the line is green.
    qsizetype bad = 0;
    for (const auto& p : proposals_)
        if (!p.problem.isEmpty()) ++bad;
    const qsizetype ok = qsizetype(proposals_.size()) - bad;
    step2_info_->setStyleSheet(bad > 0 ? QStringLiteral("color:#8A5300") : QStringLiteral("color:#1E6B2E"));
    step2_info_->setText(belvaro::tr("{ok} Vorschläge gültig, {bad} mit Problem.",
                                     {{"ok", (long long)ok}, {"bad", (long long)bad}}));
    _fill_table();
}

QString AiMappingTab::account_text(const QString& number) const {
    // An empty number means no account and needs no client. Any other number uses client_
    // unchecked, so callers must make sure there is one, as _check does before it calls
    // _fill_table.
    return number.isEmpty() ? QStringLiteral("—") : client_->account_label(number);
}

void AiMappingTab::_fill_table() {
    // Going down to 0 rows first discards the old items with their ticks, fonts and colours.
    table_->setRowCount(0);
    table_->setRowCount(int(proposals_.size()));
    long long changing = 0;
    for (int r = 0; r < int(proposals_.size()); ++r) {
        const auto& p = proposals_[size_t(r)];
        // Counts by changes() alone, whatever the confidence, so the total can be higher than the
        // number of rows ticked below.
        if (p.changes()) ++changing;
        auto* check = new QTableWidgetItem;
        if (!p.problem.isEmpty()) {
            // Without the checkable flag and without a check state the row shows no box, and
            // _apply skips it by the same flag.
            check->setFlags(Qt::ItemIsEnabled);
        } else {
            check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            // Ticks only what would change something and has a confidence of at least 0.6: 0.6 is
            // ticked, 0.59 is not. The user can still tick the other rows by hand.
            check->setCheckState(p.changes() && p.confidence >= 0.6 ? Qt::Checked : Qt::Unchecked);
        }
        table_->setItem(r, CHECK, check);

        // One text per column from KIND on. A problem takes the place of the proposed account. The
        // confidence is rounded to a whole percentage, with halves going to the even number: 0.125
        // gives 12 %, 0.375 gives 38 %.
        const QString texts[] = {
            p.kind == ai_mapping::KIND_CATEGORY ? belvaro::tr("Kategorie") : belvaro::tr("Vendor"),
            p.name,
            account_text(p.current),
            p.problem.isEmpty() ? account_text(p.account) : p.problem,
            QString::number(static_cast<long long>(std::nearbyint(p.confidence * 100))) + u'%',
            p.reason,
        };
        // The array has no entry for the tick column, hence the shift by KIND: NAME is column 2
        // and reads texts[1].
        for (int c = KIND; c < COLUMNS; ++c) {
            auto* item = new QTableWidgetItem(texts[c - KIND]);
            item->setToolTip(plain_tooltip(texts[c - KIND]));
            table_->setItem(r, c, item);
        }
        QTableWidgetItem* proposed = table_->item(r, PROPOSED);
        // Red marks a problem text, bold a proposal that changes the mapping; normal type means
        // there is nothing to change.
        if (!p.problem.isEmpty()) {
            proposed->setForeground(QBrush(QColor(Qt::red)));
        } else if (p.changes()) {
            QFont bold = proposed->font();
            bold.setBold(true);
            proposed->setFont(bold);
        }
        QTableWidgetItem* confidence = table_->item(r, CONFIDENCE);
        confidence->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Uses the same limit as the ticks and tests the unrounded value, so 0.596 is shown as 60
        // % and still coloured.
        if (p.confidence < 0.6) confidence->setForeground(QBrush(QColor(Qt::darkYellow)));
    }
    step3_info_->setText(belvaro::tr(
        "{n} Änderungen gegenüber heute. Vorschläge unter 60 % Sicherheit sind nicht vorausgewählt.",
        {{"n", changing}}));
}

void AiMappingTab::_apply() {
    if (!client_ || proposals_.empty()) return;
    std::vector<ai_mapping::Proposal> chosen;
    // The row number is the only link back to the proposal; both bounds are tested so that neither
    // the table nor the vector is read past its end.
    for (int r = 0; r < table_->rowCount() && r < int(proposals_.size()); ++r) {
        const QTableWidgetItem* check = table_->item(r, CHECK);
        if (check && (check->flags() & Qt::ItemIsUserCheckable) && check->checkState() == Qt::Checked)
            chosen.push_back(proposals_[size_t(r)]);
    }
    // Runs with an empty list too when no row is ticked. The number shown is the one returned
    // here, not the number of ticks.
    const int n = ai_mapping::apply_proposals(*client_, chosen);
    step3_info_->setText(belvaro::tr("{n} Zuordnungen übernommen.", {{"n", n}}));
    Q_EMIT applied();
}

}  // namespace belvaro::ui
