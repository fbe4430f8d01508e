#pragma once
// Interface translation. The German text is the key; a missing translation
// shows the German text. Placeholders "{name}" are filled only when values
// are given.
#include <QString>

#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

namespace belvaro {

using TrValue = std::variant<long long, double, QString>;

struct TrArg {
    QString name;
    TrValue value;
    TrArg(const char* n, int v) : name(QString::fromUtf8(n)), value(static_cast<long long>(v)) {}
    TrArg(const char* n, long v) : name(QString::fromUtf8(n)), value(static_cast<long long>(v)) {}
    TrArg(const char* n, long long v) : name(QString::fromUtf8(n)), value(v) {}
    TrArg(const char* n, unsigned v) : name(QString::fromUtf8(n)), value(static_cast<long long>(v)) {}
    TrArg(const char* n, unsigned long v) : name(QString::fromUtf8(n)), value(static_cast<long long>(v)) {}
    TrArg(const char* n, double v) : name(QString::fromUtf8(n)), value(v) {}
    TrArg(const char* n, const QString& v) : name(QString::fromUtf8(n)), value(v) {}
    TrArg(const char* n, const char* v) : name(QString::fromUtf8(n)), value(QString::fromUtf8(v)) {}
};

using TrArgs = std::vector<TrArg>;

// tr("{n} Belege", {{"n", 3}}) -> "3 Belege" / "3 receipts".
QString tr(const QString& german, const TrArgs& values = {});
QString tr(const char* german, const TrArgs& values = {});

}  // namespace belvaro
