#pragma once
// The account-mapping exchange with the user's own AI assistant, which the
// program never contacts: a request holding only the client's chart of
// accounts, the configured categories and the vendor names of its months;
// the assistant's answer read into proposals checked against the chart; and
// the chosen proposals written into the client's mappings.
#include "json_util.h"
#include "workspace/client.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace belvaro::ai_mapping {

// Format identifier of request and answer.
inline const QString SCHEMA = QStringLiteral("belvaro/account-mapping/1");
// Vendor texts that never enter the request: the empty text and the
// placeholders of unread or new receipts.
extern const QStringList IGNORED_VENDORS;

// A text per interface language ("de", "en").
struct LanguageText {
    const char* de;
    const char* en;
    // The text of that language; "en" for a language without its own.
    QString in(const QString& lang) const;
};
extern const LanguageText INSTRUCTIONS;
extern const LanguageText CHAT_PROMPT;

// One vendor of the client's months: its text, its most frequent category
// and the number of receipt entries naming it.
struct KnownVendor {
    QString vendor;
    QString category;
    int count = 0;
    bool operator==(const KnownVendor&) const = default;
};

// The vendors of the client's own months (newest month first; unreadable
// month files are skipped silently), by count descending, then by name.
std::vector<KnownVendor> known_vendors(const Client& client);

// The request object; every call builds it anew.
ojson build_request(const Client& client);
// The request as JSON text (two-blank indentation, no final line feed).
QString request_text(const Client& client);
// The clipboard text: the prompt, an empty line, the request text.
QString chat_text(const Client& client);
// "ki-abgleich_<cleaned name>_<today>.json".
QString request_file_name(const Client& client);

// An answer that cannot be used at all. The message is already translated.
class InvalidInputError : public std::runtime_error {
public:
    explicit InvalidInputError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

inline const QString KIND_CATEGORY = QStringLiteral("category");
inline const QString KIND_VENDOR = QStringLiteral("vendor");

// One mapping proposal of the answer.
struct Proposal {
    QString kind;     // KIND_CATEGORY or KIND_VENDOR
    QString name;     // category name or vendor text, trimmed: the key written
    QString current;  // the client's account for exactly that name today, ""
    QString account;  // the proposed account, normalised, ""
    double confidence = 0.0;  // within 0.0 and 1.0
    QString reason;
    QString problem;  // translated; "" for a valid proposal

    // No problem and the proposed account differs from today's.
    bool changes() const { return problem.isEmpty() && account != current; }
    bool operator==(const Proposal&) const = default;
};

// The proposals of an answer: the category proposals in answer order, then
// the vendor proposals. Throws InvalidInputError when the text holds no JSON
// object or the object holds neither list. Changes nothing.
std::vector<Proposal> parse_response(const QString& text, const Client& client);

// Writes every given proposal without a problem whose account differs from
// the map's entry, and saves the client once when anything was written.
// Returns the number of entries written. A proposal whose account has left
// the chart, or whose category has left the settings, since it was checked
// is skipped. When the save fails both maps are restored and the storage
// error is raised.
int apply_proposals(Client& client, const std::vector<Proposal>& proposals);

// --- Parts of the reading, open for tests ---

// The JSON object of the answer: a fenced block first, then the first
// balanced braces of the text. Throws InvalidInputError.
ojson _extract_json(const QString& text);
// The proposed account as text: a number of the chart as it stands, else
// its leading three to six digits (with a decimal part), else the text.
QString _norm_account(const ojson* value, const QSet<QString>& numbers);
// The confidence of a value, clamped to 0.0 … 1.0.
double conf(const ojson* value);
// The text form of a JSON value (strings as they are, numbers as written,
// True/False/None; arrays and objects as a short mark).
QString text_form(const ojson& value);

}  // namespace belvaro::ai_mapping
