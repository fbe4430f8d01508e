/*
 * Turns the text of a CSV export into accounts when neither its separator nor its column layout is
 * known. parse_accounts_csv lets detect_separator choose the separator, splits the text into rows,
 * finds the number and name columns and then collects the accounts. The separator comes from the
 * first of three steps that gives an answer: quoted fields, equal counts per line, then a plain
 * comparison of semicolons and commas. Columns are found by header words or, for the numbers, by
 * testing the cells themselves. Nothing carries over between calls but constant tables and
 * patterns.
 */
#include "workspace/chart_import.h"

#include "text/pytext.h"
#include "workspace/csv.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <map>

namespace belvaro::workspace {

namespace {

constexpr qsizetype kSampleLength = 4096;
const std::array<QChar, 3> kCandidates = {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')};

bool is_candidate(QChar c) {
    return std::find(kCandidates.begin(), kCandidates.end(), c) != kCandidates.end();
}

// Step 1: quoted text beside a separating character. The four forms are tried
// in order; only the first form that occurs counts.
std::optional<QChar> separator_from_quotes(const QString& sample) {
    // (*LF): line starts and ends are at line feeds only, whatever the
    // library's default newline convention.
    static const std::array<QRegularExpression, 4> forms = [] {
        // Unicode properties make \w cover letters such as "ä", so these cannot pass as
        // separators. The dot also matches line feeds, so a quoted field may span lines, and ^ and
        // $ match at each line.
        const auto opts = QRegularExpression::UseUnicodePropertiesOption |
                          QRegularExpression::DotMatchesEverythingOption |
                          QRegularExpression::MultilineOption;
        // In order: a quoted field between two equal separators, at a line start, at a line end,
        // and alone on its line. The text 1000;"Kasse";x matches the first with ";" as delim. The
        // last form has no delim group and so yields no separator.
        const char* patterns[4] = {
            R"((*LF)(?<delim>[^\w\n"'])(?<space> ?)(?<quote>["']).*?\k<quote>\k<delim>)",
            R"((*LF)(?:^|\n)(?<quote>["']).*?\k<quote>(?<delim>[^\w\n"'])(?<space> ?))",
            R"((*LF)(?<delim>[^\w\n"'])(?<space> ?)(?<quote>["']).*?\k<quote>(?:$|\n))",
            R"((*LF)(?:^|\n)(?<quote>["']).*?\k<quote>(?:$|\n))",
        };
        std::array<QRegularExpression, 4> out;
        for (int i = 0; i < 4; ++i) out[i] = QRegularExpression(QString::fromUtf8(patterns[i]), opts);
        return out;
    }();
    for (const auto& form : forms) {
        auto it = form.globalMatch(sample);
        if (!it.hasNext()) continue;
        std::vector<std::pair<QChar, int>> counts;  // in order of first count
        while (it.hasNext()) {
            const QString delim = it.next().captured(QStringLiteral("delim"));
            if (delim.size() != 1 || !is_candidate(delim.at(0))) continue;
            auto c = std::find_if(counts.begin(), counts.end(), [&](const auto& p) { return p.first == delim.at(0); });
            if (c == counts.end()) counts.emplace_back(delim.at(0), 1);
            else ++c->second;
        }
        // The form occurs, but with no candidate beside the quotes: this ends the step without
        // trying the later forms, and detect_separator goes on to the consistency step.
        if (counts.empty()) return std::nullopt;
        auto best = counts.begin();
        for (auto c = counts.begin(); c != counts.end(); ++c)
            if (c->second > best->second) best = c;
        return best->first;
    }
    return std::nullopt;
}

// Step 2: the candidate that occurs the same number of times on most lines.
std::optional<QChar> separator_from_consistency(const QString& sample) {
    static const QRegularExpression line_end(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = sample.split(line_end, Qt::SkipEmptyParts);
    const qsizetype total_lines = lines.size();
    const qsizetype chunk = std::min<qsizetype>(10, total_lines);
    // Per candidate: (occurrences per line, number of lines) in order of first sight.
    std::map<QChar, std::vector<std::pair<qsizetype, qsizetype>>> frequency;
    std::map<QChar, std::pair<qsizetype, qsizetype>> modes;  // expected count, score
    std::vector<QChar> qualified;
    qsizetype start = 0, end = chunk;
    int iteration = 0;
    // Lines are taken in blocks of up to ten. The frequency tables are not reset between blocks,
    // so each round judges all lines read so far. An empty sample skips the loop.
    while (start < total_lines) {
        ++iteration;
        for (qsizetype l = start; l < std::min(end, total_lines); ++l) {
            for (QChar cand : kCandidates) {
                const qsizetype freq = lines.at(l).count(cand);
                auto& table = frequency[cand];
                auto it = std::find_if(table.begin(), table.end(), [&](const auto& p) { return p.first == freq; });
                if (it == table.end()) table.emplace_back(freq, 1);
                else ++it->second;
            }
        }
        for (QChar cand : kCandidates) {
            const auto& table = frequency[cand];
            if (table.size() == 1 && table.front().first == 0) continue;
            auto mode = table.begin();
            for (auto it = table.begin(); it != table.end(); ++it)
                if (it->second > mode->second) mode = it;
            qsizetype others = 0;
            for (auto it = table.begin(); it != table.end(); ++it)
                if (it != mode) others += it->second;
            // The score is the lines with the most frequent count minus all other lines. One odd
            // line among 10 gives 9 - 1 = 8, a share of 0.8 and too little; one among 30 gives 28
            // / 30 = 0.93, which is enough.
            modes[cand] = {mode->first, mode->second - others};
        }
        const double examined = double(std::min<qsizetype>(chunk * iteration, total_lines));
        // The thresholds 1.00, 0.99, … computed as repeated subtraction, so
        // the last one tried lies just above 0.90.
        double consistency = 1.0;
        const double threshold = 0.9;
        // The bar is lowered only until something qualifies, so candidates in the list all passed
        // at the same, strictest possible step.
        while (qualified.empty() && consistency >= threshold) {
            for (QChar cand : kCandidates) {
                auto m = modes.find(cand);
                if (m == modes.end()) continue;
                const auto [expected, score] = m->second;
                if (expected > 0 && score > 0 && double(score) / examined >= consistency)
                    qualified.push_back(cand);
            }
            consistency -= 0.01;
        }
        // A single candidate settles the matter early. With several, the list stays as it is
        // through the remaining blocks, because the loop above runs only while it is empty.
        if (qualified.size() == 1) return qualified.front();
        start = end;
        end += chunk;
    }
    if (qualified.empty()) return std::nullopt;
    // Order of preference when several qualified: if every line holds one semicolon and one comma,
    // the comma is returned.
    for (QChar preferred : {QLatin1Char(','), QLatin1Char('\t'), QLatin1Char(';')})
        if (std::find(qualified.begin(), qualified.end(), preferred) != qualified.end()) return preferred;
    return std::nullopt;
}

// Entries must be lower case: they are searched as substrings of a cell that parse_accounts_csv
// has lowered.
const QStringList& num_words() {
    static const QStringList words = {QStringLiteral("konto"), QStringLiteral("nr"), QStringLiteral("nummer"),
                                      QStringLiteral("number"), QStringLiteral("account"), QStringLiteral("no"),
                                      QStringLiteral("compte"), QStringLiteral("conto")};
    return words;
}

const QStringList& name_words() {
    static const QStringList words = {QStringLiteral("bezeichnung"), QStringLiteral("name"),
                                      QStringLiteral("beschreibung"), QStringLiteral("description"),
                                      QStringLiteral("text"), QStringLiteral("titel"),
                                      QStringLiteral("libellé"), QStringLiteral("designazione")};
    return words;
}

bool contains_any(const QString& cell, const QStringList& words) {
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return cell.contains(w); });
}

}  // namespace

QChar detect_separator(const QString& text) {
    // Line starts and ends of the quoted forms are line feeds: CR LF and a
    // lone CR end a line just the same.
    QString sample = text.left(kSampleLength);
    // CR LF has to go first; replacing lone CRs first would turn each CR LF into two line feeds.
    sample.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (auto sep = separator_from_quotes(sample)) return *sep;
    if (auto sep = separator_from_consistency(sample)) return *sep;
    // A tie gives the semicolon, also for a text with neither character.
    return sample.count(QLatin1Char(';')) >= sample.count(QLatin1Char(',')) ? QLatin1Char(';') : QLatin1Char(',');
}

bool is_number(const QString& cell) {
    // \A and \z tie the pattern to the whole cell, so "1020" passes while the two-digit heading
    // "10" and "1020 Bank" fail.
    static const QRegularExpression pattern(QStringLiteral("\\A\\d{3,6}(?:\\.\\d+)?\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text::strip(cell)).hasMatch();
}

std::vector<Account> parse_accounts_csv(const QString& text) {
    const QChar sep = detect_separator(text);
    std::vector<QStringList> rows;
    // Blank rows go before the header search, so the first row with any content is the one
    // examined as header.
    for (auto& row : csv_rows(text, sep))
        if (std::any_of(row.begin(), row.end(), [](const QString& c) { return !text::strip(c).isEmpty(); }))
            rows.push_back(std::move(row));
    if (rows.empty()) return {};

    qsizetype num_col = -1, name_col = -1;
    const QStringList& first = rows.front();
    for (qsizetype i = 0; i < first.size(); ++i) {
        const QString cell = text::strip(first.at(i)).toLower();
        const bool has_num = contains_any(cell, num_words());
        const bool has_name = contains_any(cell, name_words());
        // A cell with words of both kinds counts as the name column: "Kontobezeichnung" contains
        // "konto" and "bezeichnung". The first match wins for each column.
        if (num_col < 0 && has_num && !has_name) num_col = i;
        else if (name_col < 0 && has_name) name_col = i;
    }
    const bool header = num_col >= 0 || name_col >= 0;
    const auto body_begin = rows.begin() + (header ? 1 : 0);
    const auto body_end = rows.end();
    const qsizetype body_size = body_end - body_begin;

    // Without a number heading, the first column in which at least half of the body rows, rounded
    // down, hold account numbers is taken: 5 rows need 2 hits. The empty body must return first,
    // because the width is read from its first row.
    if (num_col < 0) {
        if (body_size == 0) return {};
        // At least one hit is required; for a single row 1 / 2 gives 0, and any column would
        // qualify.
        const qsizetype needed = std::max<qsizetype>(1, body_size / 2);
        const qsizetype width = body_begin->size();
        for (qsizetype pos = 0; pos < width && num_col < 0; ++pos) {
            const qsizetype hits = std::count_if(body_begin, body_end, [&](const QStringList& r) {
                return pos < r.size() && is_number(r.at(pos));
            });
            if (hits >= needed) num_col = pos;
        }
        if (num_col < 0) return {};
    }
    // The name is assumed to stand right after the number. This index may lie past the end of a
    // row, which the loop below checks for.
    if (name_col < 0) name_col = num_col + 1;

    std::vector<Account> accounts;
    QSet<QString> seen;
    for (auto it = body_begin; it != body_end; ++it) {
        if (num_col >= it->size()) continue;
        const QString number = text::strip(it->at(num_col));
        // Drops headings and repeated numbers. The set holds trimmed numbers, so the same number
        // with different padding counts as a duplicate.
        if (!is_number(number) || seen.contains(number)) continue;
        seen.insert(number);
        QString name = name_col < it->size() ? it->at(name_col) : QString();
        // Control characters (a DOS end-of-file mark, stray tabs) are no part
        // of a name, and the workbooks could not carry them.
        name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
        // Trimmed only after the removal, since a control character at the end may have a blank
        // before it. An account without a name is kept.
        accounts.push_back({number, text::strip(name)});
    }
    return accounts;
}

}  // namespace belvaro::workspace
