#pragma once
// The three rules of a month's closing check over its entries' status and
// account: two counts for the warning line and the test whether anything
// can be booked. They read nothing else and change nothing.
#include "project.h"

namespace belvaro {

// Entries in status ok whose account is empty.
int ok_without_account(const Project& project);

// Entries in status review.
int to_review(const Project& project);

// True when at least one entry is in status ok (card fees included).
bool has_ok_entry(const Project& project);

}  // namespace belvaro
