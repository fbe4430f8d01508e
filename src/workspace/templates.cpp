/*
 * Reads semicolon-separated CSV files into rows keyed by column name and turns a template's rows
 * into a client's accounts, category mapping and role accounts. read_csv does the parsing for both
 * the index and the templates; template_rows checks the id before a path is formed, read_template
 * sorts the cells into a TemplateChart, and Client::load_template moves that into the client.
 * Changes to the client stay in memory here, so the caller has to save it.
 */
#include "workspace/templates.h"

#include "files.h"
#include "i18n.h"
#include "paths.h"
#include "text/pytext.h"
#include "workspace/client.h"
#include "workspace/csv.h"
#include "workspace/workspace_errors.h"
#include "workspace/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace belvaro::workspace {

namespace {
QString g_templates_dir_for_tests;

QString template_file(const QString& template_id) {
    return QDir(templates_dir()).filePath(template_id + QStringLiteral(".csv"));
}
}  // namespace

QString templates_dir() {
    if (!g_templates_dir_for_tests.isEmpty()) return g_templates_dir_for_tests;
    return QDir(exe_dir()).filePath(QStringLiteral("vorlagen"));
}

void set_templates_dir_for_tests(const QString& folder) { g_templates_dir_for_tests = folder; }

std::vector<CsvRecord> read_csv(const QString& path) {
    auto bytes = read_file(path);
    if (!bytes) {
        // The missing bytes alone do not tell the cause. A path that does not exist becomes
        // NotFoundError; otherwise the file is opened again so that file_reason has a QFile to
        // take the reason from.
        if (!QFileInfo::exists(path)) throw NotFoundError(path);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        throw ReadError(path + QStringLiteral(": ") + file_reason(f, path));
    }
    auto text = decode_utf8_strict(*bytes);
    if (!text) throw FormatError(path + QStringLiteral(": ") + QStringLiteral("not valid UTF-8"));
    auto rows = csv_rows(*text, QLatin1Char(';'));
    std::vector<CsvRecord> out;
    if (rows.empty()) return out;
    const QStringList header = rows.front();
    for (size_t r = 1; r < rows.size(); ++r) {
        const QStringList& cells = rows[r];
        if (cells.isEmpty()) continue;  // a completely empty line
        CsvRecord rec;
        // With the header "id;Name" a row "a" gives id = "a" and an empty Name. Cells beyond the
        // header are dropped, and of two columns with the same name the later one wins.
        for (qsizetype c = 0; c < header.size(); ++c) rec.insert(header.at(c), c < cells.size() ? cells.at(c) : QString());
        out.push_back(std::move(rec));
    }
    return out;
}

QString column(const CsvRecord& row, const QString& name, const QString& file) {
    // Looking the key up tells an absent column, which throws, from an empty cell, which is
    // returned as it is; row.value() gives an empty string for both.
    auto it = row.constFind(name);
    if (it == row.constEnd())
        throw FormatError(file + QStringLiteral(": ") + QStringLiteral("missing column \"%1\"").arg(name));
    return *it;
}

std::vector<std::pair<QString, QString>> list_templates() {
    const QString index = QDir(templates_dir()).filePath(QStringLiteral("vorlagen.csv"));
    if (!QFileInfo(index).isFile()) throw NotFoundError(index);
    const QString display = get_language() == QLatin1String("en") ? QStringLiteral("Name EN") : QStringLiteral("Name");
    std::vector<std::pair<QString, QString>> out;
    for (const CsvRecord& row : read_csv(index)) {
        const QString id = column(row, QStringLiteral("id"), index);
        // The id is checked first, so that template_file never gets one that could lead out of the
        // folder.
        if (!is_plain_component(id) || !QFileInfo(template_file(id)).isFile()) continue;
        // An index without the "Name EN" column and a row with an empty cell there both come out
        // empty and fall back to "Name", which must exist.
        QString name = row.value(display);
        if (name.isEmpty()) name = column(row, QStringLiteral("Name"), index);
        out.emplace_back(id, name);
    }
    return out;
}

std::vector<CsvRecord> template_rows(const QString& template_id) {
    // A template id read from a client file never forms a path unchecked.
    if (!is_plain_component(template_id))
        throw FormatError(QStringLiteral("invalid template id \"%1\"").arg(template_id));
    const QString path = template_file(template_id);
    if (!QFileInfo(path).isFile()) throw NotFoundError(QFileInfo(path).absoluteFilePath());
    return read_csv(path);
}

TemplateChart read_template(const QString& template_id, bool english) {
    TemplateChart chart;
    for (const CsvRecord& row : template_rows(template_id)) {
        const QString number = text::strip(row.value(QStringLiteral("Konto")));
        // A row without an account number is skipped whole, its categories and role included.
        if (number.isEmpty()) continue;
        QString name;
        if (english && !row.value(QStringLiteral("Name EN")).isEmpty()) name = row.value(QStringLiteral("Name EN"));
        else name = row.value(QStringLiteral("Bezeichnung"));
        chart.accounts.push_back({number, text::strip(name)});
        // A row with Konto 6640 and Kategorien "Reise | Verpflegung" maps both categories to 6640.
        // An empty cell splits into one empty part, which the check below drops.
        for (const QString& part : row.value(QStringLiteral("Kategorien")).split(QLatin1Char('|'))) {
            const QString category = text::strip(part);
            if (!category.isEmpty()) chart.category_map.set(category, number);
        }
        const QString role = text::strip(row.value(QStringLiteral("Rolle")));
        // When two rows name the same role, the later row's number replaces the earlier one.
        if (!role.isEmpty()) chart.roles.insert(role, number);
    }
    return chart;
}

}  // namespace belvaro::workspace

// --- Applying a template to a client ---

namespace belvaro {

void Client::load_template(const QString& wanted) {
    // An id passed in goes before the client's own template, and the default serves only when both
    // are empty.
    const QString id = !wanted.isEmpty() ? wanted : !template_id.isEmpty() ? template_id : workspace::DEFAULT_TEMPLATE;
    // Reads everything first: a failure leaves the client unchanged.
    workspace::TemplateChart chart = workspace::read_template(id, get_language() == QLatin1String("en"));
    accounts = std::move(chart.accounts);
    category_map = std::move(chart.category_map);
    template_id = id;
    // The contra account survives a template without that role, whereas the three accounts below
    // are cleared when their role is missing.
    if (chart.roles.contains(QStringLiteral("gegenkonto"))) contra_account = chart.roles.value(QStringLiteral("gegenkonto"));
    collective_account = chart.roles.value(QStringLiteral("sammelkonto"));
    employee_contra = chart.roles.value(QStringLiteral("gegenkonto_ma"));
    card_account = chart.roles.value(QStringLiteral("kreditkarte"));
    // A single account already in use moves to the new chart's collective account; an empty one
    // stays empty.
    if (!single_account.isEmpty())
        single_account = collective_account.isEmpty() ? workspace::DEFAULT_COLLECTIVE : collective_account;
}

void Client::load_simple(const QString& wanted) {
    load_template(wanted);
    // Needs the collective_account that load_template has just set. If that call throws,
    // single_account keeps its old value.
    single_account = collective_account.isEmpty() ? workspace::DEFAULT_COLLECTIVE : collective_account;
}

}  // namespace belvaro
