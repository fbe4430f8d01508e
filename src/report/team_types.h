#pragma once
// The records of a company's employees' month overview: one line per
// employee and the bookings summed over all employees. The month closing
// computes them; the overview PDF lays them out.
#include "project.h"
#include "report/booking.h"

#include <QString>

#include <memory>
#include <vector>

namespace belvaro {
class Employee;
}

namespace belvaro::report {

struct TeamRow {
    std::shared_ptr<Employee> employee;
    ProjectPtr month;                  // the employee's month; null when it cannot be read
    std::vector<BookingRow> bookings;  // booking_rows of that month
    int count = 0;                     // numbered ok entries, card fees included
    double gross = 0.0;                // sum of the rows' gross, rounded to the cent
    double vat = 0.0;                  // sum of the rows' VAT
    bool pays_out = true;
    double payout = 0.0;               // gross when paid out, else 0.0
    bool closed = false;
    bool error = false;                // the month file cannot be read
};

// One booking over all employees: summed per account, contra account and rate.
struct TeamBooking {
    QString account;
    QString contra;
    double rate = 0.0;
    double gross = 0.0;
    double vat = 0.0;
    int count = 0;
};

}  // namespace belvaro::report
