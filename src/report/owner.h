#pragma once
// The owner of a month as the report documents read it: a client, an
// employee (who answers chart and settings questions through its company),
// or nobody. Functions of the report unit take it by value; it converts from
// a client or employee pointer and from nullptr.
#include <QString>

#include <memory>
#include <optional>

namespace belvaro {
class Client;
class Employee;
class PeriodOwner;
}  // namespace belvaro

namespace belvaro::report {

class Owner {
public:
    Owner() = default;
    Owner(std::nullptr_t) {}
    Owner(const Client* c) : client_(c) {}
    Owner(const Employee* e) : employee_(e) {}
    Owner(const std::shared_ptr<Client>& c) : client_(c.get()) {}
    Owner(const std::shared_ptr<Employee>& e) : employee_(e.get()) {}
    Owner(const Client& c) : client_(&c) {}
    Owner(const Employee& e) : employee_(&e) {}
    // A client or an employee behind their common base; anything else is none.
    explicit Owner(const PeriodOwner* owner);
    explicit Owner(const std::shared_ptr<PeriodOwner>& owner) : Owner(owner.get()) {}

    bool present() const { return client_ || employee_; }
    const Client* client() const { return client_; }
    const Employee* employee() const { return employee_; }

    // The name of the chart entry with exactly this number; nullopt when
    // there is no owner or the chart lacks it.
    std::optional<QString> account_name(const QString& number) const;
    // "number name" from the chart, or the number itself.
    QString account_label(const QString& number) const;
    // Empty when there is no owner.
    QString vat_method() const;
    QString base_currency() const;
    QString contra_account() const;

private:
    const Client* client_ = nullptr;
    const Employee* employee_ = nullptr;
};

}  // namespace belvaro::report
