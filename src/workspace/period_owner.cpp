#include "workspace/period_owner.h"

#include "errors.h"
#include "files.h"
#include "log.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace belvaro {

QStringList RECOVERY_NOTES;

namespace {

const QString kAsidePrefix = QStringLiteral(".spesen_projekt.defekt-");

QString month_key(int year, int month) {
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

// "YYYY-MM" with ASCII digits and a real month; nullopt for anything else.
std::optional<std::pair<int, int>> month_of_folder(const QString& name) {
    if (name.size() != 7 || name[4] != QLatin1Char('-')) return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6})
        if (name[i] < QLatin1Char('0') || name[i] > QLatin1Char('9')) return std::nullopt;
    const int year = name.left(4).toInt();
    const int month = name.mid(5, 2).toInt();
    if (month < 1 || month > 12) return std::nullopt;
    return std::pair{year, month};
}

}  // namespace

QString PeriodOwner::periods_dir() const { return QDir(folder_path()).filePath(QStringLiteral("perioden")); }

QString PeriodOwner::period_dir(int year, int month) const {
    return QDir(periods_dir()).filePath(month_key(year, month));
}

QString PeriodOwner::period_state_file(int year, int month) const {
    return QDir(period_dir(year, month)).filePath(STATE_FILE_NAME);
}

std::vector<std::pair<int, int>> PeriodOwner::existing_periods() const {
    std::vector<std::pair<int, int>> out;
    QDir dir(periods_dir());
    if (!dir.exists()) return out;
    const auto folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& fi : folders)
        if (auto ym = month_of_folder(fi.fileName())) out.push_back(*ym);
    std::sort(out.begin(), out.end(), std::greater<>());
    return out;
}

void PeriodOwner::attach(Project& p) {
    // The month keeps its owner alive: a month saved after the interface has
    // let go of an archived client must still be refused.
    std::shared_ptr<const PeriodOwner> owner = weak_from_this().lock();
    if (!owner) return;
    p.save_refusal = [owner]() { return owner->save_refusal(); };
}

ProjectPtr PeriodOwner::open_period(int year, int month, const QString& name) {
    const QString month_dir = period_dir(year, month);
    const QString state = period_state_file(year, month);
    ProjectPtr p;
    bool restored = false;
    if (QFileInfo::exists(state)) {
        try {
            p = Project::load(state);
        } catch (const std::exception& e) {
            p = recover_period(state, QString::fromUtf8(e.what()));
            restored = p != nullptr;
        }
    }
    if (p) {
        // A copied month folder keeps the month it stores; say so, since its
        // receipts are then filed by that month, not by the folder.
        if (p->year != year || p->month != month)
            log::get("workspace")->warn("Monatsdatei {} gehört zu {}, liegt aber im Ordner {}; geöffnet wie gespeichert",
                                        state.toStdString(), month_key(p->year, p->month).toStdString(),
                                        month_key(year, month).toStdString());
        p->output_dir = QDir::toNativeSeparators(month_dir);
        attach(*p);
        if (restored) write_restored(*p);
        return p;
    }
    p = std::make_shared<Project>();
    p->name = name.isEmpty() ? QStringLiteral("%1/%2").arg(month, 2, 10, QLatin1Char('0')).arg(year) : name;
    p->year = year;
    p->month = month;
    p->output_dir = QDir::toNativeSeparators(month_dir);
    attach(*p);
    return p;
}

void PeriodOwner::write_restored(Project& p) {
    auto logger = log::get("workspace");
    const QString state = p.state_file();
    // The damaged file could not be moved: a save would copy it over the good
    // backup, so the month stays restored in memory only.
    if (QFileInfo::exists(state) || QFileInfo(state).isSymLink()) return;
    try {
        // No state file is left to copy, so the backup keeps its bytes.
        p.save_without_touch();
        logger->info("Monat aus der Sicherung wiederhergestellt und gespeichert: {}",
                     QDir::toNativeSeparators(state).toStdString());
    } catch (const WriteError& e) {
        logger->error("Wiederhergestellter Monat nicht gespeichert: {}", e.what());
    }
}

ProjectPtr PeriodOwner::recover_period(const QString& state, const QString& err) {
    auto logger = log::get("workspace");
    // A taken name gets "-2", "-3", …: an earlier damaged file is never replaced.
    QString aside = set_aside(state, kAsidePrefix, QStringLiteral(".json"));
    if (aside.isEmpty()) aside = state;
    aside = QDir::toNativeSeparators(aside);
    logger->error("Monatsdatei defekt ({}), gesichert als {}", err.toStdString(), aside.toStdString());

    QString backup = state;
    backup.chop(5);  // ".json"
    backup += QStringLiteral(".json.bak");
    if (QFileInfo::exists(backup)) {
        try {
            ProjectPtr p = Project::load(backup);
            p->load_warning = aside;
            return p;
        } catch (const std::exception& e) {
            logger->error("Sicherung ebenfalls defekt: {}", e.what());
        }
    }
    RECOVERY_NOTES.append(aside);
    return nullptr;
}

}  // namespace belvaro
