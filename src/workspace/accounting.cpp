// What a client answers about its accounting set-up: account lookups, account
// suggestions, exchange rates and the storage folder of a month.
#include "workspace/client.h"

#include "paths.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace belvaro {

namespace {
QString month_folder_name(int year, int month) {
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}
}  // namespace

std::optional<Account> Client::account(const QString& number) const {
    for (const auto& a : accounts)
        if (a.number == number) return a;
    return std::nullopt;
}

QString Client::account_label(const QString& number) const {
    if (auto a = account(number)) return a->label();
    return number;
}

QStringList Client::missing_mapped_accounts() const {
    if (!single_account.isEmpty()) return {};
    QSet<QString> chart;
    for (const auto& a : accounts) chart.insert(a.number);
    QStringList missing;
    for (const auto& [category, number] : category_map)
        if (!number.isEmpty() && !chart.contains(number) && !missing.contains(number)) missing.append(number);
    std::sort(missing.begin(), missing.end());
    return missing;
}

QString Client::suggest_account(const QString& vendor, const QString& category) const {
    if (!single_account.isEmpty()) return single_account;
    if (!vendor.isEmpty())
        if (const QString* learned = vendor_map.find(vendor)) return *learned;
    return category_map.value(category);
}

std::optional<double> Client::fx_rate_for(const QString& currency, int year, int month) const {
    const OrderedMap<double>* table = nullptr;
    if (fx_mode == FxMode::MONTH) table = fx_monthly.find(month_folder_name(year, month));
    else if (fx_mode == FxMode::FIXED) table = &fx_rates;
    if (!table) return std::nullopt;
    if (const double* rate = table->find(currency)) return *rate;
    return std::nullopt;
}

QString Client::output_path(int year, int month, const QString& output_root) const {
    const QString key = month_folder_name(year, month);
    // The own folder as typed; a relative text is read like every stored
    // folder, never against the process's current folder.
    if (!output_dir.isEmpty()) return QDir(resolve_path(output_dir)).filePath(key);
    if (!output_root.isEmpty()) return QDir(QDir(output_root).filePath(_slug(name))).filePath(key);
    return period_dir(year, month);
}

}  // namespace belvaro
