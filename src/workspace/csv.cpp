/*
 * Turns CSV text into rows with a state machine that reads one character at a time. A cell
 * collects in one buffer, which moves to the current row at a separator; a line break or the end
 * of the text completes the row. Malformed quoting is never rejected and still yields cells.
 */
#include "workspace/csv.h"

namespace belvaro::workspace {

std::vector<QStringList> csv_rows(const QString& text, QChar separator) {
    enum class State { StartRecord, StartField, InField, InQuoted, QuoteInQuoted };
    std::vector<QStringList> rows;
    QStringList fields;
    QString field;
    State state = State::StartRecord;
    const QChar quote = QLatin1Char('"');

    auto end_field = [&] {
        fields.append(field);
        field.clear();
    };
    auto end_record = [&] {
        rows.push_back(fields);
        fields.clear();
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const bool newline = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        // Tested before the switch, so the switch meets a line break only inside quotes, where it
        // is cell text.
        if (newline && state != State::InQuoted) {
            // After "a;" the state is StartField, so the row becomes "a" and an empty cell.
            if (state != State::StartRecord) end_field();
            end_record();
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
            state = State::StartRecord;
            continue;
        }
        switch (state) {
            case State::StartRecord:
            case State::StartField:
                if (c == quote) state = State::InQuoted;
                else if (c == separator) { end_field(); state = State::StartField; }
                else { field.append(c); state = State::InField; }
                break;
            case State::InField:
                if (c == separator) { end_field(); state = State::StartField; }
                else field.append(c);
                break;
            case State::InQuoted:
                if (c == quote) state = State::QuoteInQuoted;
                else field.append(c);
                break;
            case State::QuoteInQuoted:
                // For "a""b" the third quote lands here and returns to InQuoted, giving a"b.
                if (c == quote) { field.append(quote); state = State::InQuoted; }
                else if (c == separator) { end_field(); state = State::StartField; }
                else { field.append(c); state = State::InField; }
                break;
        }
    }
    // Text ending in a line break is already back in StartRecord, so no extra row appears.
    if (state != State::StartRecord) {
        end_field();
        end_record();
    }
    return rows;
}

}  // namespace belvaro::workspace
