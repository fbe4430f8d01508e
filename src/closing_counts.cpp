/*
 * Answers each closing question with its own pass over project.entries and dereferences every
 * pointer it visits, so the list must not hold a null entry.
 */
#include "closing_counts.h"

#include <algorithm>

namespace belvaro {

int ok_without_account(const Project& project) {
    return static_cast<int>(std::count_if(project.entries.begin(), project.entries.end(), [](const EntryPtr& e) {
        return e->status == Status::OK && e->account.isEmpty();
    }));
}

int to_review(const Project& project) {
    return static_cast<int>(std::count_if(project.entries.begin(), project.entries.end(),
                                          [](const EntryPtr& e) { return e->status == Status::NEEDS_REVIEW; }));
}

// Stops at the first match; a project without entries gives false.
bool has_ok_entry(const Project& project) {
    return std::any_of(project.entries.begin(), project.entries.end(),
                       [](const EntryPtr& e) { return e->status == Status::OK; });
}

}  // namespace belvaro
