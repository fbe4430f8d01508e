/*
 * Keeps employee records as JSON files, one folder per person below the company's folder, and
 * lists, creates and archives them for the company. Reading goes through from_json(), which checks
 * the types, and load(), which adds folder, company and a snapshot. save() hands that snapshot on
 * with the current fields and then takes over the record that was written. The company pointer
 * supplies the fallback accounts, the output folder and the right to save.
 */
#include "workspace/employee.h"

#include "errors.h"
#include "files.h"
#include "i18n.h"
#include "log.h"
#include "text/pytext.h"
#include "workspace/record_file.h"
#include "workspace/workspace_errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace belvaro {

QStringList EMPLOYEE_FILE_NOTES;

using workspace::FormatError;
using workspace::ReadError;

namespace {

// Every path ever noted in EMPLOYEE_FILE_NOTES: a note taken out by the main
// window is not noted again.
QSet<QString>& employee_files_seen() {
    static QSet<QString> seen;
    return seen;
}

[[noreturn]] void wrong(const char* key, const char* what) {
    throw FormatError(QStringLiteral("\"%1\": %2").arg(QString::fromUtf8(key), QString::fromUtf8(what)));
}

// A missing or null key leaves `out` as it was, so the member's default survives: "payment": null
// keeps Payment::TRANSFER. Any other type than text rejects the whole record.
void read_text(const ojson& j, const char* key, QString& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) wrong(key, "kein Text");
    out = QString::fromStdString(it->get<std::string>());
}

}  // namespace

bool Employee::operator==(const Employee& o) const {
    return id == o.id && name == o.name && personnel_no == o.personnel_no && cost_center == o.cost_center &&
           contra_override == o.contra_override && payment == o.payment && active == o.active &&
           created_at == o.created_at;
}

QString Employee::save_refusal() const { return company ? company->save_refusal() : QString(); }

QString Employee::path_id() const {
    if (is_plain_component(id)) return id;
    // Cleaning comes before fileName(): a path ending in "/" would give an empty name, and the
    // default folder "." would not give the real directory's name.
    return QFileInfo(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())).fileName();
}

QString Employee::file() const { return QDir(folder).filePath(QStringLiteral("mitarbeiter.json")); }

// A new saved field has to be added here, in from_json(), in operator== and in the copying in
// save(); otherwise it is lost on one of these ways.
ojson Employee::to_json() const {
    ojson j = ojson::object();
    j["id"] = id;
    j["name"] = name;
    j["personnel_no"] = personnel_no;
    j["cost_center"] = cost_center;
    j["contra_override"] = contra_override;
    j["payment"] = payment;
    j["active"] = active;
    j["created_at"] = created_at;
    return j;
}

void Employee::save() {
    const QString target = file();
    // Asked before make_path(), so a refused save does not even create the folder.
    if (const QString why = save_refusal(); !why.isEmpty()) throw WriteError(target, why);
    make_path(folder);
    // The callback passes a record through from_json() and to_json(), which leaves only the known
    // fields and fills absent optional ones with defaults. load() builds its snapshot in the same
    // form.
    const auto written = workspace::save_record(target, to_json(), snapshot_, {},
                                                [](const ojson& j) { return from_json(j)->to_json(); });
    if (!written) return;
    // Parsed completely before the first assignment, so a record that does not fit throws with
    // this object's fields unchanged. Copying field by field keeps folder and company, which
    // from_json() does not set.
    const EmployeePtr fresh = from_json(*written);
    id = fresh->id;
    name = fresh->name;
    personnel_no = fresh->personnel_no;
    cost_center = fresh->cost_center;
    contra_override = fresh->contra_override;
    payment = fresh->payment;
    active = fresh->active;
    created_at = fresh->created_at;
    snapshot_ = *written;
}

EmployeePtr Employee::from_json(const ojson& j) {
    if (!j.is_object()) throw FormatError(QStringLiteral("kein JSON-Objekt"));
    // Unlike the other fields, these two must be present and be text; null is refused as well,
    // while an empty text passes.
    for (const char* key : {"id", "name"}) {
        auto it = j.find(key);
        if (it == j.end()) throw FormatError(QStringLiteral("\"%1\" fehlt").arg(QString::fromUtf8(key)));
        if (!it->is_string()) wrong(key, "kein Text");
    }
    auto e = std::make_shared<Employee>();
    read_text(j, "id", e->id);
    read_text(j, "name", e->name);
    read_text(j, "personnel_no", e->personnel_no);
    read_text(j, "cost_center", e->cost_center);
    read_text(j, "contra_override", e->contra_override);
    read_text(j, "payment", e->payment);
    if (auto it = j.find("active"); it != j.end() && !it->is_null()) {
        if (!it->is_boolean()) wrong("active", "weder true noch false");
        e->active = it->get<bool>();
    }
    read_text(j, "created_at", e->created_at);
    return e;
}

EmployeePtr Employee::load(const QString& folder, ClientPtr company) {
    const QString path = QDir(folder).filePath(QStringLiteral("mitarbeiter.json"));
    auto bytes = read_file(path);
    if (!bytes) throw ReadError(path + QStringLiteral(": ") + QStringLiteral("nicht lesbar"));
    std::string error;
    auto j = parse_json(bytes->toStdString(), &error);
    if (!j) throw FormatError(QString::fromStdString(error));
    EmployeePtr e = from_json(*j);
    e->folder = folder;
    e->company = std::move(company);
    // Taken from the parsed object rather than the raw JSON, so defaults filled in while reading
    // do not count as changes made by the user.
    e->snapshot_ = e->to_json();
    return e;
}

// The first non-empty account wins: with no override, employee_contra "2010" and contra_account
// "2000", the result is "2010". Without a company or an override it is empty.
QString Employee::contra_account() const {
    if (!contra_override.isEmpty()) return contra_override;
    if (!company) return {};
    if (!company->employee_contra.isEmpty()) return company->employee_contra;
    return company->contra_account;
}

bool Employee::pays_out() const {
    // Compares the resolved account, so an override counts too: with card account "2001", an
    // override of "2001" gives false and "2015" gives true. An empty card account never matches,
    // even when the contra account is empty.
    return !(company && !company->card_account.isEmpty() && contra_account() == company->card_account);
}

QString Employee::payment_text() const {
    // Every value other than Payment::SALARY, including an unknown one from the file, is shown as
    // a transfer.
    return payment == Payment::SALARY ? belvaro::tr("mit dem Lohn") : belvaro::tr("Überweisung");
}

QStringList Employee::person_lines() const {
    QStringList parts{belvaro::tr("Mitarbeiter/in") + QStringLiteral(": ") + name};
    if (!personnel_no.isEmpty()) parts.append(belvaro::tr("Personalnr.") + QLatin1Char(' ') + personnel_no);
    if (!cost_center.isEmpty()) parts.append(belvaro::tr("Kostenstelle") + QLatin1Char(' ') + cost_center);
    return {parts.join(QStringLiteral(" \u00b7 "))};
}

QString Employee::output_path(int year, int month, const QString& output_root) const {
    if (!company || (company->output_dir.isEmpty() && output_root.isEmpty())) return period_dir(year, month);
    const QString month_dir = company->output_path(year, month, output_root);
    return QDir(QDir(month_dir).filePath(QStringLiteral("Mitarbeitende"))).filePath(path_id());
}

// Const, yet it hands out a modifiable company: the constness covers the pointer, not the object
// behind it. The accessors in the header rely on this to return the company's own maps.
Client& Employee::the_company(const char* member) const {
    if (!company) throw workspace::AttributeError(QString::fromUtf8(member));
    return *company;
}

// --- The company's operations on its employees ---

QString Client::employees_dir() const { return QDir(folder).filePath(QStringLiteral("mitarbeitende")); }

std::vector<EmployeePtr> Client::employees(bool include_inactive) {
    std::vector<EmployeePtr> out;
    QDir dir(employees_dir());
    if (!dir.exists()) return out;
    QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                        QDir::NoSort);
    std::stable_sort(entries.begin(), entries.end(), text::name_less);
    // Each loaded employee shares ownership of the company, so the company lives on while any of
    // them is held.
    ClientPtr me = self();
    for (const QString& entry : entries) {
        const QString folder_of = dir.filePath(entry);
        const QString file_of = QDir(folder_of).filePath(QStringLiteral("mitarbeiter.json"));
        // Entries without a record, such as stray files or empty folders, are skipped without a
        // log line.
        if (!QFileInfo::exists(file_of)) continue;
        try {
            auto e = Employee::load(folder_of, me);
            if (e->active || include_inactive) out.push_back(std::move(e));
        } catch (const workspace::WorkspaceError& err) {
            log::get("workspace")->error("Mitarbeiterdatei defekt: {} ({})",
                                         QDir::toNativeSeparators(folder_of).toStdString(),
                                         err.message().toStdString());
            const QString note = QDir::toNativeSeparators(QFileInfo(file_of).absoluteFilePath());
            // The log gets a line on each listing, the note list only one per path and run. The
            // separate set is needed because the main window removes notes it has taken.
            if (!employee_files_seen().contains(note)) {
                employee_files_seen().insert(note);
                EMPLOYEE_FILE_NOTES.append(note);
            }
        }
    }
    // Being stable, this sort leaves people with equal names in the folder order set above.
    std::stable_sort(out.begin(), out.end(), [](const EmployeePtr& a, const EmployeePtr& b) {
        return text::name_less(a->name, b->name);
    });
    return out;
}

EmployeePtr Client::create_employee(const QString& name, const QString& personnel_no, const QString& cost_center) {
    const QString base = _slug(name);
    const QDir dir(employees_dir());
    const QString candidate = free_name(dir.path(), base);
    auto e = std::make_shared<Employee>();
    // The same free name serves as id and as folder name, so both agree for a new employee.
    e->id = candidate;
    const QString trimmed = text::strip(name);
    // A name of blanks only falls back to the folder name, so the list has something to show.
    e->name = trimmed.isEmpty() ? candidate : trimmed;
    e->personnel_no = text::strip(personnel_no);
    e->cost_center = text::strip(cost_center);
    e->created_at = now_iso();
    e->folder = dir.filePath(candidate);
    e->company = self();
    // Writes the folder and the record; if it throws, the caller receives no employee.
    e->save();
    return e;
}

void Client::archive_employee(Employee& employee) {
    const bool was_active = employee.active;
    employee.active = false;
    try {
        employee.save();
    } catch (...) {
        // Puts the old flag back, so the object does not appear archived after its save has
        // failed; the caller still gets the error.
        employee.active = was_active;
        throw;
    }
}

}  // namespace belvaro
