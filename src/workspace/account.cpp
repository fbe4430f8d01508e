#include "workspace/account.h"

#include "text/pytext.h"

#include <QRegularExpression>

namespace belvaro {

QString Account::label() const {
    return text::strip(number + QLatin1Char(' ') + name);
}

void to_json(ojson& j, const Account& a) {
    j = ojson::object();
    j["number"] = a.number;
    j["name"] = a.name;
}

namespace {

// The name reduced to the allowed characters, empty when nothing is left.
QString slug_text(const QString& name) {
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9ÄÖÜäöüéèàç_-]+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString s = text::strip(name);
    s.replace(others, QStringLiteral("-"));
    qsizetype a = 0, b = s.size();
    while (a < b && s.at(a) == QLatin1Char('-')) ++a;
    while (b > a && s.at(b - 1) == QLatin1Char('-')) --b;
    // Only BMP characters survive the replacement, so 40 UTF-16 units are 40 characters.
    return s.mid(a, b - a).left(40);
}

}  // namespace

QString _slug(const QString& name) {
    const QString s = slug_text(name);
    return s.isEmpty() ? QStringLiteral("kunde") : s;
}

QString _file_part(const QString& name) {
    const QString s = slug_text(name);
    return s.isEmpty() ? QStringLiteral("Person") : s;
}

}  // namespace belvaro
