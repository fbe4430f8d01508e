/*
 * Answers the report's questions about accounts and settings by passing them to whichever of the
 * two pointers is set, the client being asked first. With neither set, each answer is a neutral
 * one: nullopt, the number itself or an empty string.
 */
#include "report/owner.h"

#include "workspace/client.h"
#include "workspace/employee.h"

namespace belvaro::report {

// dynamic_cast yields null for a null pointer as well as for another type, so both leave the owner
// empty.
Owner::Owner(const PeriodOwner* owner) {
    if (auto* c = dynamic_cast<const Client*>(owner)) client_ = c;
    else if (auto* e = dynamic_cast<const Employee*>(owner)) employee_ = e;
}

std::optional<QString> Owner::account_name(const QString& number) const {
    std::optional<Account> a;
    if (client_) a = client_->account(number);
    else if (employee_) a = employee_->account(number);
    if (!a) return std::nullopt;
    return a->name;
}

QString Owner::account_label(const QString& number) const {
    if (client_) return client_->account_label(number);
    if (employee_) return employee_->account_label(number);
    return number;
}

QString Owner::vat_method() const {
    if (client_) return client_->vat_method;
    if (employee_) return employee_->vat_method();
    return {};
}

QString Owner::base_currency() const {
    if (client_) return client_->base_currency;
    if (employee_) return employee_->base_currency();
    return {};
}

QString Owner::contra_account() const {
    if (client_) return client_->contra_account;
    if (employee_) return employee_->contra_account();
    return {};
}

}  // namespace belvaro::report
