#pragma once
// An employee of a client company: its own months and expense statements, its
// file "mitarbeiter.json" in the company's "mitarbeitende/<id>". Every
// company-level setting (chart, mappings, VAT method, currencies, exchange
// rates, storage folder) belongs to the company and is reached through
// `company`: the accessors below return the company's very objects, so a
// vendor mapping or exchange rate learned in an employee's month lands in the
// company and is saved with the company's save(). The scalar settings are
// read-only here; set them on the company.
#include "workspace/client.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace belvaro {

// Process-wide list of damaged employee files (full paths), each at most once
// per run, in the order met. Only appended to here; the main window takes the
// entries out. Interface thread only.
extern QStringList EMPLOYEE_FILE_NOTES;

namespace Payment {
inline const QString TRANSFER = QStringLiteral("ueberweisung");
inline const QString SALARY = QStringLiteral("lohn");
}  // namespace Payment

class Employee : public PeriodOwner {
public:
    // Saved fields, in the key order of "mitarbeiter.json".
    QString id;
    QString name;
    QString personnel_no;
    QString cost_center;
    QString contra_override;  // own contra account; "" = the company's rule
    QString payment = Payment::TRANSFER;
    bool active = true;
    QString created_at;

    // Not saved.
    QString folder = QStringLiteral(".");
    ClientPtr company;

    // Compares the saved fields only.
    bool operator==(const Employee& other) const;

    QString folder_path() const override { return folder; }
    // The company's refusal (an archived company).
    QString save_refusal() const override;

    // The name of the person's folder in output paths: the stored id when it
    // is one plain path component, else the name of the folder it was found in.
    QString path_id() const;

    QString file() const;  // folder/"mitarbeiter.json"
    // Writes "mitarbeiter.json" only (temporary file and rename), creating the
    // folder, when this object changed its record since it last read or
    // wrote the file (or the file is missing): only the fields it changed go
    // over the file's content now, and the object then holds the record
    // written. Throws WriteError.
    void save();
    // Reads folder/"mitarbeiter.json". Throws workspace::ReadError or FormatError.
    static EmployeePtr load(const QString& folder, ClientPtr company = {});

    ojson to_json() const;
    // The saved fields from a record (no folder, no company). Throws
    // workspace::FormatError for one that does not fit.
    static EmployeePtr from_json(const ojson& j);

    // The account owed to the person: own override, else (with a company) the
    // company's employee contra account, else the company's contra account.
    QString contra_account() const;
    // False only when the expenses went on the company card.
    bool pays_out() const;
    QString payment_text() const;
    // One heading line: "Mitarbeiter/in: name · Personalnr. n · Kostenstelle k".
    QStringList person_lines() const;
    // Below the company's storage folder of the month, "Mitarbeitende/<id>";
    // the person's own month folder when no storage folder is set.
    QString output_path(int year, int month, const QString& output_root = {}) const;

    // --- Company-level settings, the company's own objects. Throw
    // workspace::AttributeError (the member's name) without a company. ---
    const QString& vat_method() const { return the_company("vat_method").vat_method; }
    std::vector<Account>& accounts() const { return the_company("accounts").accounts; }
    OrderedMap<QString>& category_map() const { return the_company("category_map").category_map; }
    OrderedMap<QString>& vendor_map() const { return the_company("vendor_map").vendor_map; }
    const QString& single_account() const { return the_company("single_account").single_account; }
    const QString& base_currency() const { return the_company("base_currency").base_currency; }
    OrderedMap<double>& fx_rates() const { return the_company("fx_rates").fx_rates; }
    const QString& fx_mode() const { return the_company("fx_mode").fx_mode; }
    OrderedMap<OrderedMap<double>>& fx_monthly() const { return the_company("fx_monthly").fx_monthly; }
    const QString& output_dir() const { return the_company("output_dir").output_dir; }
    const QString& template_id() const { return the_company("template_id").template_id; }
    const QString& collective_account() const { return the_company("collective_account").collective_account; }
    const QString& employee_contra() const { return the_company("employee_contra").employee_contra; }
    const QString& card_account() const { return the_company("card_account").card_account; }

    // --- Company operations, run on the company. ---
    std::optional<Account> account(const QString& number) const { return the_company("account").account(number); }
    QString account_label(const QString& number) const { return the_company("account_label").account_label(number); }
    QStringList missing_mapped_accounts() const {
        return the_company("missing_mapped_accounts").missing_mapped_accounts();
    }
    QString suggest_account(const QString& vendor, const QString& category) const {
        return the_company("suggest_account").suggest_account(vendor, category);
    }
    std::optional<double> fx_rate_for(const QString& currency, int year, int month) const {
        return the_company("fx_rate_for").fx_rate_for(currency, year, month);
    }
    void load_template(const QString& template_id = {}) const { the_company("load_template").load_template(template_id); }
    void load_simple(const QString& template_id = {}) const { the_company("load_simple").load_simple(template_id); }
    QString employees_dir() const { return the_company("employees_dir").employees_dir(); }
    std::vector<EmployeePtr> employees(bool include_inactive = false) const {
        return the_company("employees").employees(include_inactive);
    }
    EmployeePtr create_employee(const QString& name, const QString& personnel_no = {},
                                const QString& cost_center = {}) const {
        return the_company("create_employee").create_employee(name, personnel_no, cost_center);
    }
    void archive_employee(Employee& employee) const { the_company("archive_employee").archive_employee(employee); }
    std::pair<int, int> import_v5_project(const QString& state_file) const {
        return the_company("import_v5_project").import_v5_project(state_file);
    }

private:
    Client& the_company(const char* member) const;
    std::optional<ojson> snapshot_;  // the record as last read or written
};

}  // namespace belvaro
