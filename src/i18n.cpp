#include "i18n.h"

// Placeholder implementation until the translation table lands: returns the
// German text with its placeholders filled.
namespace belvaro {

QString tr(const QString& german, const TrArgs& values) {
    if (values.empty()) return german;
    QString out = german;
    for (const auto& v : values) {
        QString text;
        if (auto i = std::get_if<long long>(&v.value)) text = QString::number(*i);
        else if (auto d = std::get_if<double>(&v.value)) text = QString::number(*d);
        else text = std::get<QString>(v.value);
        out.replace(QLatin1Char('{') + v.name + QLatin1Char('}'), text);
    }
    return out;
}

QString tr(const char* german, const TrArgs& values) { return tr(QString::fromUtf8(german), values); }

}  // namespace belvaro
