#include "extractor/user_regex.h"

#include <QHash>

#include <mutex>

namespace belvaro::extractor {

namespace {

bool is_hex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool hex_run(const QString& p, qsizetype from, qsizetype count) {
    if (from + count > p.size()) return false;
    for (qsizetype k = from; k < from + count; ++k)
        if (!is_hex(p.at(k))) return false;
    return true;
}

// Length of "{,n}" or "{,}" starting at p[i] == '{' (0 when it is not one).
qsizetype open_lower_quantifier(const QString& p, qsizetype i) {
    if (i + 2 >= p.size() || p.at(i + 1) != QLatin1Char(',')) return 0;
    qsizetype j = i + 2;
    while (j < p.size() && p.at(j).unicode() >= '0' && p.at(j).unicode() <= '9') ++j;
    if (j < p.size() && p.at(j) == QLatin1Char('}')) return j - i + 1;
    return 0;
}

const QString& limit_prefix() {
    static const QString prefix = QStringLiteral("(*LIMIT_MATCH=%1)").arg(USER_PATTERN_MATCH_LIMIT);
    return prefix;
}

constexpr auto USER_OPTIONS =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

}  // namespace

QString translate_user_pattern(const QString& p) {
    QString out;
    out.reserve(p.size() + 8);
    bool in_class = false;
    qsizetype class_start = -1;  // index just after "[" or "[^"
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        if (c == QLatin1Char('\\') && i + 1 < p.size()) {
            const QChar e = p.at(i + 1);
            if (e == QLatin1Char('Z') && !in_class) {
                out += QLatin1String("\\z");
                ++i;
            } else if (e == QLatin1Char('u') && hex_run(p, i + 2, 4)) {
                out += QLatin1String("\\x{") + p.mid(i + 2, 4) + QLatin1Char('}');
                i += 5;
            } else if (e == QLatin1Char('U') && hex_run(p, i + 2, 8)) {
                out += QLatin1String("\\x{") + p.mid(i + 2, 8) + QLatin1Char('}');
                i += 9;
            } else {
                out += c;
                out += e;
                ++i;
            }
            continue;
        }
        if (in_class) {
            // A "]" right after the opening bracket is a literal, as in Python.
            if (c == QLatin1Char(']') && i != class_start) in_class = false;
            out += c;
            continue;
        }
        if (c == QLatin1Char('[')) {
            in_class = true;
            class_start = i + 1;
            if (class_start < p.size() && p.at(class_start) == QLatin1Char('^')) ++class_start;
            out += c;
            continue;
        }
        if (c == QLatin1Char('{')) {
            if (const qsizetype n = open_lower_quantifier(p, i)) {
                out += QLatin1String("{0");
                out += p.mid(i + 1, n - 1);
                i += n - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QRegularExpression compile_user_pattern(const QString& python_pattern) {
    QString translated = translate_user_pattern(python_pattern);
    // PCRE2 reads "(*…)" settings only at the very start, where a later one
    // would override our limit. Python has no such syntax (it rejects "(*"),
    // so an empty group keeps them from being read as settings.
    if (translated.startsWith(QLatin1String("(*"))) translated.prepend(QLatin1String("(?:)"));
    QRegularExpression re(limit_prefix() + translated, USER_OPTIONS);
    (void)re.isValid();  // compile now, so later matching only reads
    return re;
}

QRegularExpression cached_user_pattern(const QString& python_pattern) {
    static std::mutex mutex;
    static QHash<QString, QRegularExpression> cache;
    std::lock_guard lock(mutex);
    auto it = cache.constFind(python_pattern);
    if (it != cache.constEnd()) return *it;
    // Patterns come from the settings; a user who keeps editing them could
    // grow the table without end, so it starts over beyond a generous size.
    if (cache.size() >= 1024) cache.clear();
    return *cache.insert(python_pattern, compile_user_pattern(python_pattern));
}

bool user_pattern_search(const QRegularExpression& re, const QString& text) {
    // PCRE2 reports an exhausted match limit as a failed match; Qt turns any
    // failure into "no match", which is the wanted outcome here.
    return re.isValid() && re.match(text).hasMatch();
}

}  // namespace belvaro::extractor
