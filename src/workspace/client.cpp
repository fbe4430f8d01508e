/*
 * Keeps a client's record in step with its JSON file. load parses and checks the file through
 * from_json and remembers the result as snapshot_; save passes the current record and that
 * snapshot to save_record, then takes over what was written. A saved field passes through to_json,
 * from_json, take_record and operator==, so a new one has to be added to all four. Writing is
 * refused to objects older than the archiving of their folder, which a process-wide counter
 * decides. The free functions at the end lead from a month's owner to the object that holds its
 * settings.
 */
#include "workspace/client.h"
#include "money.h"

#include "errors.h"
#include "files.h"
#include "i18n.h"
#include "workspace/employee.h"
#include "workspace/record_file.h"
#include "workspace/workspace_errors.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace belvaro {

QStringList CLIENT_FILE_NOTES;

using workspace::FormatError;
using workspace::ReadError;

namespace {

// Gives differently written paths of one folder the same key: "kunden/a/../b" and "kunden/b"
// agree. Relative paths are read against the process's current folder, and symbolic links are not
// resolved. Marking and checking must both use it, or an archived folder would not be found.
QString absolute_clean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Archiving is ordered against the making of client objects: every object
// gets the next number when it is made, every archiving too. An object made
// before its folder was archived is a stale view of that client and refuses to
// write; a client made later in the same folder is a new one.
quint64 g_sequence = 0;

// Absolute folder to the number of its latest archiving; archiving a folder again replaces the
// number. Entries stay for the whole run.
QHash<QString, quint64>& archived_at() {
    static QHash<QString, quint64> map;
    return map;
}

// Being noreturn, it lets the readers below use a value right after its check without a return of
// their own.
[[noreturn]] void wrong(const QString& key, const char* what) {
    throw FormatError(QStringLiteral("\"%1\": %2").arg(key, QString::fromUtf8(what)));
}

// A text field: a JSON string; null keeps the default.
void read_text(const ojson& j, const char* key, QString& out) {
    // A missing key is treated like null, so the default from the class declaration stays.
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) wrong(QString::fromUtf8(key), "kein Text");
    out = QString::fromStdString(it->get<std::string>());
}

// Null is accepted for the whole table but not for a single entry. The error names the entry by
// its path, such as "category_map/Reise".
void read_text_map(const ojson& j, const char* key, OrderedMap<QString>& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_object()) wrong(QString::fromUtf8(key), "kein Objekt");
    for (const auto& [k, v] : it->items()) {
        if (!v.is_string()) wrong(QString::fromUtf8(key) + QLatin1Char('/') + QString::fromStdString(k), "kein Text");
        out.set(QString::fromStdString(k), QString::fromStdString(v.get<std::string>()));
    }
}

// Takes the value itself, not its parent, because it serves both fx_rates and each month of
// fx_monthly. Callers deal with a missing or null table first; here null is an error. The key
// serves only for messages.
void read_rate_map(const ojson& value, const QString& key, OrderedMap<double>& out) {
    if (!value.is_object()) wrong(key, "kein Objekt");
    for (const auto& [k, v] : value.items()) {
        // The type is tested first, since converting a non-number would fail with the JSON
        // library's own exception instead of a FormatError.
        if (!v.is_number() || !within_bounds(v.get<double>()))
            wrong(key + QLatin1Char('/') + QString::fromStdString(k), "keine Zahl");
        out.set(QString::fromStdString(k), v.get<double>());
    }
}

ojson text_map_json(const OrderedMap<QString>& m) {
    // Starting from an object makes an empty table come out as {} and not as null.
    ojson j = ojson::object();
    for (const auto& [k, v] : m) j[k.toStdString()] = v;
    return j;
}

ojson rate_map_json(const OrderedMap<double>& m) {
    ojson j = ojson::object();
    for (const auto& [k, v] : m) j[k.toStdString()] = v;
    return j;
}

}  // namespace

namespace workspace {
void mark_archived(const Client& client) { archived_at().insert(absolute_clean(client.folder), ++g_sequence); }
}  // namespace workspace

// Every object made takes a number, including the short-lived ones that from_json creates during a
// save. Only the order of the numbers matters, so gaps do no harm.
Client::Client() : made_at_(++g_sequence) {}

bool Client::operator==(const Client& o) const {
    return id == o.id && name == o.name && vat_method == o.vat_method && contra_account == o.contra_account &&
           accounts == o.accounts && category_map == o.category_map && vendor_map == o.vendor_map &&
           single_account == o.single_account && base_currency == o.base_currency && fx_rates == o.fx_rates &&
           fx_mode == o.fx_mode && fx_monthly == o.fx_monthly && output_dir == o.output_dir &&
           created_at == o.created_at && template_id == o.template_id &&
           collective_account == o.collective_account && employee_contra == o.employee_contra &&
           card_account == o.card_account;
}

QString Client::save_refusal() const {
    // An object made as number 3 whose folder was archived as 4 is refused, since 4 <= 3 is false;
    // one made later as 5 may write. A folder not archived gives 0, which is below every made_at_
    // because counting starts at 1.
    if (archived_at().value(absolute_clean(folder), 0) <= made_at_) return {};
    return belvaro::tr("Der Kunde wurde archiviert und kann nicht mehr gespeichert werden.");
}

QString Client::file() const { return QDir(folder).filePath(QStringLiteral("kunde.json")); }

// Writes every saved field, also those at their defaults, so that two records can be compared key
// by key.
ojson Client::to_json() const {
    ojson j = ojson::object();
    j["id"] = id;
    j["name"] = name;
    j["vat_method"] = vat_method;
    j["contra_account"] = contra_account;
    ojson list = ojson::array();
    for (const auto& a : accounts) {
        ojson aj;
        // The namespace is needed: inside the class, the member to_json hides the free function
        // for accounts.
        belvaro::to_json(aj, a);
        list.push_back(std::move(aj));
    }
    j["accounts"] = std::move(list);
    j["category_map"] = text_map_json(category_map);
    j["vendor_map"] = text_map_json(vendor_map);
    j["single_account"] = single_account;
    j["base_currency"] = base_currency;
    j["fx_rates"] = rate_map_json(fx_rates);
    j["fx_mode"] = fx_mode;
    ojson monthly = ojson::object();
    for (const auto& [key, rates] : fx_monthly) monthly[key.toStdString()] = rate_map_json(rates);
    j["fx_monthly"] = std::move(monthly);
    j["output_dir"] = output_dir;
    j["created_at"] = created_at;
    j["template_id"] = template_id;
    j["collective_account"] = collective_account;
    j["employee_contra"] = employee_contra;
    j["card_account"] = card_account;
    return j;
}

// Fills a fresh object, so a failure halfway leaves no existing client changed. Unknown top-level
// keys are ignored and thus do not reappear in to_json.
ClientPtr Client::from_json(const ojson& j) {
    if (!j.is_object()) throw FormatError(QStringLiteral("kein JSON-Objekt"));
    auto c = std::make_shared<Client>();
    // id and name are the only required fields. Null is refused here, although read_text would
    // accept it and keep the default.
    for (const char* key : {"id", "name"}) {
        auto it = j.find(key);
        if (it == j.end()) throw FormatError(QStringLiteral("\"%1\" fehlt").arg(QString::fromUtf8(key)));
        if (!it->is_string()) wrong(QString::fromUtf8(key), "kein Text");
    }
    read_text(j, "id", c->id);
    read_text(j, "name", c->name);
    read_text(j, "vat_method", c->vat_method);
    read_text(j, "contra_account", c->contra_account);
    if (auto it = j.find("accounts"); it != j.end() && !it->is_null()) {
        if (!it->is_array()) wrong(QStringLiteral("accounts"), "keine Liste");
        for (const auto& a : *it) {
            // The presence of both keys must be established before a["number"] is read: on a const
            // object that access has no defined result for a missing key. An extra key is an error
            // here, unlike at the top level.
            if (!a.is_object() || a.size() != 2 || !a.contains("number") || !a.contains("name"))
                wrong(QStringLiteral("accounts"), "Konto ohne genau \"number\" und \"name\"");
            if (!a["number"].is_string() || !a["name"].is_string()) wrong(QStringLiteral("accounts"), "kein Text");
            c->accounts.push_back({QString::fromStdString(a["number"].get<std::string>()),
                                   QString::fromStdString(a["name"].get<std::string>())});
        }
    }
    read_text_map(j, "category_map", c->category_map);
    read_text_map(j, "vendor_map", c->vendor_map);
    read_text(j, "single_account", c->single_account);
    read_text(j, "base_currency", c->base_currency);
    if (auto it = j.find("fx_rates"); it != j.end() && !it->is_null())
        read_rate_map(*it, QStringLiteral("fx_rates"), c->fx_rates);
    read_text(j, "fx_mode", c->fx_mode);
    if (auto it = j.find("fx_monthly"); it != j.end() && !it->is_null()) {
        if (!it->is_object()) wrong(QStringLiteral("fx_monthly"), "kein Objekt");
        for (const auto& [k, v] : it->items()) {
            const QString key = QString::fromStdString(k);
            // With the month in the label, a bad rate is reported as, for example,
            // "fx_monthly/2024-03/EUR".
            read_rate_map(v, QStringLiteral("fx_monthly/") + key, c->fx_monthly[key]);
        }
    }
    read_text(j, "output_dir", c->output_dir);
    read_text(j, "created_at", c->created_at);
    read_text(j, "template_id", c->template_id);
    read_text(j, "collective_account", c->collective_account);
    read_text(j, "employee_contra", c->employee_contra);
    read_text(j, "card_account", c->card_account);
    return c;
}

// Leaves folder, made_at_ and snapshot_ alone. The source in save is a temporary with the default
// folder "." and a newer number; copying those would detach this object from its folder and let a
// stale client write again.
void Client::take_record(const Client& o) {
    id = o.id;
    name = o.name;
    vat_method = o.vat_method;
    contra_account = o.contra_account;
    accounts = o.accounts;
    category_map = o.category_map;
    vendor_map = o.vendor_map;
    single_account = o.single_account;
    base_currency = o.base_currency;
    fx_rates = o.fx_rates;
    fx_mode = o.fx_mode;
    fx_monthly = o.fx_monthly;
    output_dir = o.output_dir;
    created_at = o.created_at;
    template_id = o.template_id;
    collective_account = o.collective_account;
    employee_contra = o.employee_contra;
    card_account = o.card_account;
}

void Client::save() {
    const QString target = file();
    // Must come before make_path, which would otherwise bring the archived folder back.
    if (const QString why = save_refusal(); !why.isEmpty()) throw WriteError(target, why);
    make_path(folder);
    // The fields merged key by key; a new table missing from this list would be treated as one
    // whole value.
    static const std::vector<std::string> maps = {"category_map", "vendor_map", "fx_rates", "fx_monthly"};
    // The function brings a record into the form of to_json, with absent fields at their defaults
    // and unknown keys gone, so that it is comparable with the snapshot.
    const auto written = workspace::save_record(target, to_json(), snapshot_, maps,
                                                [](const ojson& j) { return from_json(j)->to_json(); });
    if (!written) return;
    // The written record may hold changes that others made to the file, so it is read back into
    // this same object, which employees and open months share. The snapshot follows last: if
    // from_json throws, it still matches the earlier state.
    take_record(*from_json(*written));
    snapshot_ = *written;
}

ClientPtr Client::load(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("kunde.json"));
    auto bytes = read_file(path);
    if (!bytes) throw ReadError(path + QStringLiteral(": ") + QStringLiteral("nicht lesbar"));
    std::string error;
    auto j = parse_json(bytes->toStdString(), &error);
    if (!j) throw FormatError(path + QStringLiteral(": ") + QString::fromStdString(error));
    ClientPtr c;
    // from_json does not know the file, so its error is thrown again with the path in front.
    try {
        c = from_json(*j);
    } catch (const FormatError& e) {
        throw FormatError(path + QStringLiteral(": ") + e.message());
    }
    c->folder = folder;
    // Taken from the object, not from the parsed file: defaults filled in for missing fields then
    // do not count as changes at the next save.
    c->snapshot_ = c->to_json();
    return c;
}

std::pair<int, int> Client::import_v5_project(const QString& state_file) {
    ProjectPtr p = Project::load(state_file);
    // The stored year and month name a folder: only a real month may.
    if (p->year < 1 || p->year > 9999 || p->month < 1 || p->month > 12)
        throw FormatError(belvaro::tr("Die Monatsdatei nennt keinen gültigen Monat ({year}/{month}): {file}",
                                      {{"year", p->year}, {"month", p->month},
                                       {"file", QDir::toNativeSeparators(state_file)}}));
    const QString target = period_dir(p->year, p->month);
    // An existing month is never overwritten; the check comes before anything is changed or
    // written.
    if (QFileInfo::exists(QDir(target).filePath(STATE_FILE_NAME)))
        throw workspace::AlreadyExistsError(QDir::toNativeSeparators(target));
    p->output_dir = QDir::toNativeSeparators(target);
    // Project::load was given no owner, so the archive check is made here on the client's behalf.
    // The old state file is neither moved nor deleted by this function.
    if (const QString why = save_refusal(); !why.isEmpty()) throw WriteError(p->state_file(), why);
    p->save();
    return {p->year, p->month};
}

ClientPtr Client::self() {
    // For an object outside a shared_ptr, lock() gives null instead of throwing, which allows the
    // clearer message below. Otherwise the result shares ownership with the existing holders.
    auto me = std::static_pointer_cast<Client>(weak_from_this().lock());
    if (!me) throw std::logic_error("a Client must be held in a std::shared_ptr");
    return me;
}

std::shared_ptr<PeriodOwner> settings_owner(const std::shared_ptr<PeriodOwner>& owner) {
    // The cast of a null owner gives null, so null falls through and is returned unchanged.
    if (auto e = std::dynamic_pointer_cast<Employee>(owner); e && e->company) return e->company;
    return owner;
}

ClientPtr settings_company(const std::shared_ptr<PeriodOwner>& owner) {
    return std::dynamic_pointer_cast<Client>(settings_owner(owner));
}

void save_settings_owner(const std::shared_ptr<PeriodOwner>& owner) {
    const std::shared_ptr<PeriodOwner> target = settings_owner(owner);
    // Saving is chosen by the concrete type, so a further kind of owner needs its own branch here.
    // A null target fails both casts and nothing is saved.
    if (auto c = std::dynamic_pointer_cast<Client>(target)) c->save();
    else if (auto e = std::dynamic_pointer_cast<Employee>(target)) e->save();
}

}  // namespace belvaro
