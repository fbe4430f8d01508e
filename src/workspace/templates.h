#pragma once
// Chart-of-accounts templates shipped in the folder "vorlagen" beside the
// program: the index "vorlagen.csv" and one semicolon-separated CSV per
// template. Read only.
#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace belvaro::workspace {

inline const QString DEFAULT_TEMPLATE = QStringLiteral("kmu_einzelfirma");
inline const QString DEFAULT_COLLECTIVE = QStringLiteral("6640");

// One row of a template CSV: column name to cell (every column of the header
// line present; a short row's missing cells are empty).
using CsvRecord = QHash<QString, QString>;

// The template folder: "vorlagen" in the program folder, worked out anew on
// every call (tests redirect it with set_templates_dir_for_tests).
QString templates_dir();
// Test seam: an empty folder restores the program's own.
void set_templates_dir_for_tests(const QString& folder);

// The rows of one template CSV file (UTF-8, byte-order mark dropped, ";",
// double quotes, first line the column names). Throws ReadError when the file
// cannot be opened and FormatError when it is not valid UTF-8.
std::vector<CsvRecord> read_csv(const QString& path);

// (template id, display name in the interface language), in index order; rows
// whose file is missing, or whose id is no plain file name, are left out.
// Throws NotFoundError for a missing index, FormatError for a missing column.
std::vector<std::pair<QString, QString>> list_templates();

// The rows of the template of that id. Throws NotFoundError (message: the full
// path) when the file does not exist, FormatError when the id is no plain file
// name.
std::vector<CsvRecord> template_rows(const QString& template_id);

// The cell of `column`; FormatError naming the column and the file when the
// file has no such column.
QString column(const CsvRecord& row, const QString& name, const QString& file);

}  // namespace belvaro::workspace

#include "workspace/account.h"
#include "workspace/ordered_map.h"

namespace belvaro::workspace {

// What applying a template gives a client: its chart, its category mapping
// (category name to account number) and its role table (role word to number).
struct TemplateChart {
    std::vector<Account> accounts;
    OrderedMap<QString> category_map;
    QHash<QString, QString> roles;
};

// Reads the template of that id (English account names when `english` and the
// row has one). Throws like template_rows.
TemplateChart read_template(const QString& template_id, bool english);

}  // namespace belvaro::workspace
