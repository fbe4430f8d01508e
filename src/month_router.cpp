#include "month_router.h"

#include "files.h"
#include "log.h"
#include "processor.h"
#include "reasons.h"
#include "workspace/period_owner.h"

#include <QFileInfo>

#include <exception>

namespace belvaro::month_router {

namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("month_router"); }

}  // namespace

std::optional<std::pair<int, int>> target_of(const ReceiptEntry& entry, const Project& current, Filing how) {
    if (entry.status != Status::OTHER_MONTH || (how == Filing::Read && entry.user_edited)) return std::nullopt;
    const auto date = entry.date();
    if (!date || !date->date.isValid()) return std::nullopt;
    const int year = date->date.year(), month = date->date.month();
    // The month folder's name is made from these two numbers: only a real
    // four-digit year and a month 1-12 name one.
    if (year < 1 || year > 9999 || month < 1 || month > 12) return std::nullopt;
    if (year == current.year && month == current.month) return std::nullopt;
    return std::pair{year, month};
}

std::optional<RouteResult> route_entry(const EntryPtr& entry, const std::shared_ptr<PeriodOwner>& client,
                                       const Project& current, const PrepareFn& prepare, const NameFn& name,
                                       Filing how) {
    if (!entry || !client) return std::nullopt;
    const auto target_month = target_of(*entry, current, how);
    if (!target_month) return std::nullopt;
    const auto [year, month] = *target_month;
    const RouteResult error{QString(ERROR), year, month};

    // A copied month folder may store another month than its name says: its
    // folder can then be the target of a receipt read into it. Filing into the
    // file being edited would be undone by the next autosave of the open month.
    if (!current.output_dir.isEmpty() && same_path(client->period_dir(year, month), current.output_dir)) {
        logger()->warn("Monat {:04d}-{:02d} ist der geöffnete Monatsordner {}; Beleg bleibt im offenen Monat", year,
                       month, current.output_dir.toStdString());
        return error;
    }

    const auto notes_before = RECOVERY_NOTES.size();
    ProjectPtr target;
    try {
        const QString label = name ? name(year, month) : QString();
        target = client->open_period(year, month, label);
    } catch (const std::exception& e) {
        logger()->error("Monat {:04d}-{:02d} nicht lesbar: {}", year, month, e.what());
        return error;
    } catch (...) {
        logger()->error("Monat {:04d}-{:02d} nicht lesbar: {}", year, month, "unbekannter Fehler");
        return error;
    }
    if (!target) return error;
    // Restored from its backup (and written back by the opening): the
    // receipt stays in the open month until the user has seen the note.
    if (!target->load_warning.isEmpty()) return error;
    if (RECOVERY_NOTES.size() > notes_before) return error;
    if (target->is_closed()) return RouteResult{QString(CLOSED), year, month};

    if (!entry->file_hash.isEmpty()) {
        if (const EntryPtr there = target->find_by_hash(entry->file_hash)) {
            if (there->status == Status::EXCLUDED && how == Filing::Read) return std::nullopt;
            return RouteResult{QString(ALREADY_THERE), year, month};
        }
    }

    processor::reclassify(*entry, {year, month}, target->entries);
    if (prepare) prepare(*entry, *target);
    entry->warnings = processor::plausibility_warnings(*entry, target->entries);
    target->entries.push_back(entry);
    target->save();
    return RouteResult{QString(MOVED), year, month};
}

QString keep_here(ReceiptEntry& entry, const RouteResult& result, const NameFn& name) {
    if (result.outcome == MOVED) return {};
    QString period = QStringLiteral("?");
    if (result.year != 0)
        period = name ? name(result.year, result.month)
                      : QStringLiteral("%1/%2").arg(result.month, 2, 10, QLatin1Char('0')).arg(result.year);
    const reasons::NotFiled why = result.outcome == CLOSED          ? reasons::NotFiled::Closed
                                  : result.outcome == ALREADY_THERE ? reasons::NotFiled::AlreadyThere
                                                                    : reasons::NotFiled::Unopened;
    const QString reason = reasons::not_filed(why, period);
    if (!entry.review_reasons.contains(reason)) entry.review_reasons.append(reason);
    return reason;
}

}  // namespace belvaro::month_router
