#pragma once
// Filing a receipt dated in another month into that month's state file: the
// month is opened through its owner, the receipt classified for it, appended
// and the month saved at once. Interface thread only.
#include "project.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace belvaro {
class PeriodOwner;
}

namespace belvaro::month_router {

inline constexpr QLatin1StringView MOVED{"moved"};
inline constexpr QLatin1StringView ALREADY_THERE{"already"};
inline constexpr QLatin1StringView CLOSED{"closed"};
inline constexpr QLatin1StringView ERROR{"error"};

// The outcome of one filing, with the target month (0/0 when unknown).
struct RouteResult {
    QString outcome;
    int year = 0;
    int month = 0;
    bool operator==(const RouteResult&) const = default;
};

// Sets on the entry what only the caller knows for the target month (its
// account, its exchange rate).
using PrepareFn = std::function<void(ReceiptEntry& entry, Project& target)>;
// The name a month gets when it is created.
using NameFn = std::function<QString(int year, int month)>;

// How a receipt comes to be filed into the month of its date.
enum class Filing {
    // Fresh from reading, in no month yet. A receipt the user edited stays
    // where it is, and one whose content the target holds excluded stays
    // without a word (the user may take it in).
    Read,
    // In the open month `current`, its doubted date just confirmed or
    // corrected by the user: the user's edits travel with it, and a target
    // holding the same content, excluded or not, keeps it here ("already").
    // On "moved" the caller takes it out of `current` and saves that month.
    ConfirmedDate,
};

// (year, month) the receipt belongs in, when it is to be filed elsewhere: an
// other-month receipt with a date outside `current`, for reading one the user
// has not edited.
std::optional<std::pair<int, int>> target_of(const ReceiptEntry& entry, const Project& current,
                                             Filing how = Filing::Read);

// Files `entry` into its own month of `client`. Absent when there is nothing
// to do (no target, no owner, or for reading the same content excluded
// there); else "moved" (appended and saved), "already" (same content there),
// "closed" (month closed) or "error" (the month could not be opened, was
// damaged, or is the open month itself). Nothing is written unless the
// result is "moved", except that a damaged month restored from its backup
// gets that backup back as its state file. A failure while classifying,
// preparing or saving reaches the caller.
std::optional<RouteResult> route_entry(const EntryPtr& entry, const std::shared_ptr<PeriodOwner>& client,
                                       const Project& current, const PrepareFn& prepare = {},
                                       const NameFn& name = {}, Filing how = Filing::Read);

// A receipt that stays in the open month after `result` ("closed", "error",
// or "already" for a confirmed date) gets the review reason naming the month
// (through `name`; "?" for a result without a month), once; the reason is
// returned. Nothing for "moved" (the empty text).
QString keep_here(ReceiptEntry& entry, const RouteResult& result, const NameFn& name = {});

}  // namespace belvaro::month_router
