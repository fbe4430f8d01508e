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

// (year, month) the receipt belongs in, when it is to be filed elsewhere: an
// other-month receipt, not edited by the user, with a date outside `current`.
std::optional<std::pair<int, int>> target_of(const ReceiptEntry& entry, const Project& current);

// Files `entry` into its own month of `client`. Absent when there is nothing
// to do (no target, no owner, or the same content excluded there); else
// "moved" (appended and saved), "already" (same content there), "closed"
// (month closed) or "error" (the month could not be opened, was damaged, or
// is the open month itself). Nothing is written unless the result is
// "moved", except that a damaged month restored from its backup gets that
// backup back as its state file. A failure while classifying, preparing or
// saving reaches the caller.
std::optional<RouteResult> route_entry(const EntryPtr& entry, const std::shared_ptr<PeriodOwner>& client,
                                       const Project& current, const PrepareFn& prepare = {},
                                       const NameFn& name = {});

}  // namespace belvaro::month_router
