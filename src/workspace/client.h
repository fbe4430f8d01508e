#pragma once
// A client company: its chart of accounts, category and vendor mappings, VAT
// method, role accounts, currencies and exchange rates, storage folder, its
// months (PeriodOwner) and its employees. Stored as "kunde.json" in its folder
// "kunden/<id>" of the working folder.
#include "json_util.h"
#include "workspace/account.h"
#include "workspace/ordered_map.h"
#include "workspace/period_owner.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace belvaro {

class Employee;
class Client;
using ClientPtr = std::shared_ptr<Client>;
using EmployeePtr = std::shared_ptr<Employee>;

// VAT methods in the order the clients page offers them: effective, net tax
// rate, not subject to VAT.
inline const QStringList VAT_METHODS = {QStringLiteral("effektiv"), QStringLiteral("saldo"),
                                        QStringLiteral("keine")};
// The input-VAT account the closing documents name for the effective method.
inline const QString INPUT_VAT_ACCOUNT = QStringLiteral("1171");

// Where exchange rates come from.
namespace FxMode {
inline const QString RECEIPT = QStringLiteral("beleg");  // typed on each receipt
inline const QString MONTH = QStringLiteral("monat");    // one rate per month and currency
inline const QString FIXED = QStringLiteral("fest");     // one fixed rate per currency
}  // namespace FxMode

// Process-wide list of damaged client files (full paths), each at most once per
// run, in the order met. Only appended to here; the main window takes the
// entries out and shows "Eine Kundendatei ist beschädigt und wird nicht
// angezeigt: {file}" for each. Interface thread only.
extern QStringList CLIENT_FILE_NOTES;

// Hold clients in std::shared_ptr (Client::load and the workspace give them so):
// employees and open months keep the very object.
class Client : public PeriodOwner {
public:
    // Saved fields, in the key order of "kunde.json".
    QString id;
    QString name;
    QString vat_method = QStringLiteral("effektiv");
    QString contra_account = QStringLiteral("2850");
    std::vector<Account> accounts;
    OrderedMap<QString> category_map;  // category name -> account number
    OrderedMap<QString> vendor_map;    // vendor text as on receipts -> account number
    QString single_account;            // simple mode when not empty
    QString base_currency = QStringLiteral("CHF");
    OrderedMap<double> fx_rates;       // currency -> fixed rate (mode "fest")
    QString fx_mode = FxMode::RECEIPT;
    OrderedMap<OrderedMap<double>> fx_monthly;  // "YYYY-MM" -> currency -> rate (mode "monat")
    QString output_dir;                // own storage folder as typed; "" = none
    QString created_at;
    QString template_id;
    QString collective_account;
    QString employee_contra;
    QString card_account;

    // Not saved: the client's folder.
    QString folder = QStringLiteral(".");

    Client();

    // Compares the saved fields only.
    bool operator==(const Client& other) const;

    QString folder_path() const override { return folder; }
    // Non-empty once this client's folder was archived after this object was
    // made (for every such object in the process): its file and months must
    // not be written, or they would bring back a ghost folder.
    QString save_refusal() const override;

    // folder/"kunde.json".
    QString file() const;
    // Writes "kunde.json" through a temporary file and a rename, creating the
    // folder, when this object changed its record since it last read or
    // wrote the file (or the file is missing): only those changes go over the
    // file's content now, the mappings and exchange-rate tables key by key,
    // every other field whole, this object's value first where both changed.
    // The object then holds the record written. Throws WriteError (also for
    // an archived client).
    void save();
    // Reads folder/"kunde.json". Throws workspace::ReadError or FormatError.
    static ClientPtr load(const QString& folder);

    ojson to_json() const;
    // Throws workspace::FormatError for a value that does not fit the record.
    static ClientPtr from_json(const ojson& j);

    // --- Accounting rules (pure reads) ---
    // The first account of the chart with exactly this number.
    std::optional<Account> account(const QString& number) const;
    // Its label, else the number itself.
    QString account_label(const QString& number) const;
    // Mapped category accounts missing from the chart, each once, sorted as
    // text; empty in the simple mode.
    QStringList missing_mapped_accounts() const;
    // Single account, else the learned vendor account, else the category's
    // account, else "".
    QString suggest_account(const QString& vendor, const QString& category) const;
    // The configured rate of the currency for that month by fx_mode, or none.
    std::optional<double> fx_rate_for(const QString& currency, int year, int month) const;
    // The storage folder of a month: own folder / month, else output_root /
    // slug of the name / month, else the month folder. A relative own folder
    // is resolved like the other stored folders. Creates nothing.
    QString output_path(int year, int month, const QString& output_root = {}) const;

    // --- Templates (change the object only; the caller saves) ---
    // Replaces chart, category mapping and role accounts by the template's
    // (id "" = own template_id, else the default). Throws (client unchanged)
    // when the template cannot be read.
    void load_template(const QString& template_id = {});
    // load_template, then the simple mode with the collective account.
    void load_simple(const QString& template_id = {});

    // --- Employees ---
    QString employees_dir() const;  // folder/"mitarbeitende"
    // Fresh objects with folder and this company set, sorted by name; damaged
    // files are logged and noted in EMPLOYEE_FILE_NOTES.
    std::vector<EmployeePtr> employees(bool include_inactive = false);
    EmployeePtr create_employee(const QString& name, const QString& personnel_no = {},
                                const QString& cost_center = {});
    void archive_employee(Employee& employee);

    // Takes a month of the old single-month layout over into this client and
    // returns its (year, month). Throws LoadError for a file it cannot read,
    // workspace::FormatError for a month that is no real month,
    // workspace::AlreadyExistsError (message: the month folder) when the month
    // already has a state file, WriteError when saving fails.
    std::pair<int, int> import_v5_project(const QString& state_file);

private:
    ClientPtr self();
    // The saved fields of `other`.
    void take_record(const Client& other);
    quint64 made_at_;  // order against archiving (see save_refusal)
    std::optional<ojson> snapshot_;  // the record as last read or written
};

// The object that owns the learned account mappings and exchange rates of a
// month owner, and is saved after they change: an employee's company, else the
// given owner itself (a client, or an employee without company); nullptr for
// nullptr.
std::shared_ptr<PeriodOwner> settings_owner(const std::shared_ptr<PeriodOwner>& owner);
// The company whose settings the owner uses: settings_owner when that is a
// client, else nullptr (no owner, or an employee without company).
ClientPtr settings_company(const std::shared_ptr<PeriodOwner>& owner);
// Saves what settings_owner gives (nothing for nullptr). Throws WriteError.
void save_settings_owner(const std::shared_ptr<PeriodOwner>& owner);

namespace workspace {
// Remembers that the client of this folder was archived: every object of it
// made before refuses to save; a client made later in that folder does not.
void mark_archived(const Client& client);
}  // namespace workspace

}  // namespace belvaro
