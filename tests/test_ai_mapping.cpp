/*
 * Tests turning a client's chart, categories and receipt vendors into a JSON request for an AI,
 * reading the answer and writing accepted accounts back. The fixture supplies the client; months
 * are saved to disk first, since the request gathers vendors from them. request_text is compared
 * with a golden text, parse_response is fed good and bad answers, and its proposals go into
 * apply_proposals, which checks them again before saving. Proposals keep a fixed order, categories
 * before vendors, and the apply tests pick them by index. Clock and language are global settings
 * that a test sets before it builds text.
 */
#include "ai_mapping.h"
#include "ai_mapping_fixtures.h"
#include "errors.h"
#include "money.h"
#include "project.h"
#include "workspace/period_owner.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace belvaro {
namespace {

using namespace ai_mapping;

// Fixed clock for set_clock_for_tests. The "created" stamp and the date in the file name come from
// it, so the golden text and the expected names can be literal.
LocalTime request_time() { return {QDate(2026, 11, 14), QTime(9, 5, 31)}; }

// An owner of months in a folder of its own (here: an employee's folder).
class FolderOwner : public PeriodOwner {
public:
    // Takes the folder by value and moves it in. Nothing is created here; the path is merely
    // reported through folder_path to the base class, which opens periods for it.
    explicit FolderOwner(QString folder) : folder_(std::move(folder)) {}
    QString folder_path() const override { return folder_; }

private:
    QString folder_;
};

// The parts of a receipt that matter for vendor counting. Status defaults to OK, so the lists
// handed to save_month can give vendor and category alone.
struct Receipt {
    const char* vendor;
    const char* category;
    QLatin1StringView status = Status::OK;
};

// Replaces nothing by hand: it opens the month, appends the receipts to whatever the period
// already holds, and saves. A second call for the same month therefore leaves an earlier state
// file behind as backup, which make_months relies on.
void save_month(PeriodOwner& owner, int year, int month, const std::vector<Receipt>& receipts) {
    auto p = owner.open_period(year, month);
    int n = 0;
    for (const Receipt& r : receipts) {
        // The running number gives the receipts of one call different paths, b1.pdf, b2.pdf and so
        // on, so that they stay distinct entries even with equal vendor and category.
        auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/b%1.pdf").arg(++n));
        e->vendor = QString::fromUtf8(r.vendor);
        e->category = QString::fromUtf8(r.category);
        e->status = QString(r.status);
        p->entries.push_back(e);
    }
    p->save();
}

// The months are built on demand by make_months. A test that does not call it works with a client
// without receipts, which is what the empty request test needs.
class RequestTest : public testing::MappingClientFixture {
protected:
    // The client's months: the vendor cases, all statuses, a card fee,
    // receipts with amounts, dates, a currency, texts, notes and file names;
    // a damaged month with a readable backup, a month folder without a state
    // file, and a month of an employee.
    void make_months() {
        auto october = client->open_period(2026, 10);
        // Fills an entry with an amount, date, currency, rate, raw text, note and file name on
        // purpose: the golden test later searches the request for these values and must not find
        // them. Returns the shared entry so that a caller can still change it after it joined the
        // month.
        auto add = [&](const char* vendor, const char* category, QLatin1StringView status) {
            auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/Quittung-4711.pdf"));
            e->vendor = QString::fromUtf8(vendor);
            e->category = QString::fromUtf8(category);
            e->status = QString(status);
            e->source_filename = QStringLiteral("Quittung-4711.pdf");
            e->brutto = 123.45;
            e->set_date(LocalTime{QDate(2026, 10, 3), QTime(0, 0)});
            e->currency = QStringLiteral("EUR");
            e->fx_rate = 0.9321;
            e->raw_text = QStringLiteral("Zürich HB Billettautomat");
            e->note = QStringLiteral("Sitzung Treuhand Bern");
            october->entries.push_back(e);
            return e;
        };
        // The spaces test trimming: " SBB " and "SBB" must be counted as one vendor, while "sbb"
        // further down stays a vendor of its own because case is kept. The statuses vary to show
        // that excluded and duplicate receipts count as well.
        add(" SBB ", "Reise", Status::OK);
        add(" SBB ", "Reise", Status::NEEDS_REVIEW);
        add("SBB", "Verpflegung", Status::OTHER_MONTH);
        add("Kiosk", "Reise", Status::EXCLUDED);
        add("Kiosk", "Reise", Status::DUPLICATE);
        add("sbb", "Verpflegung", Status::CROSS_MONTH_DUPE);
        // The month holds the same shared entry, so the kind set here is saved with it. A fee
        // entry still has to show up as a vendor with count 1.
        add("Kartengebühr", "Andere", Status::OK)->kind = QStringLiteral("fee");
        // Placeholder and blank names must not become vendors, also when padded with spaces or a
        // tab. Without trimming before the comparison, " Unbekannt " would slip into the request.
        for (const char* ignored : {"Unbekannt", "(Fehler)", "(neu)", "(leer)", " Unbekannt ", "  (Fehler)",
                                    "(neu) ", "\t(leer)", "", "   "})
            add(ignored, "Reise", Status::OK);
        // Five receipts tie aldi with Coop and Migros from September, which exercises the order
        // among equal counts.
        for (int i = 0; i < 5; ++i) add("aldi", "Verpflegung", Status::OK);
        october->save();

        // Adds to October's counts. SBB reaches 3 + 3 = 6, with Reise 4 against Verpflegung 2.
        // Kiosk gets two Verpflegung against October's two Reise, a tie that the newer month
        // decides for Reise. Coop has three Büromaterial against two Verpflegung.
        save_month(*client, 2026, 9,
                   {{"SBB", "Reise"}, {"SBB", "Reise"}, {"SBB", "Verpflegung"}, {"Kiosk", "Verpflegung"},
                    {"Kiosk", "Verpflegung"}, {"Coop", "Büromaterial"}, {"Coop", "Verpflegung"},
                    {"Coop", "Büromaterial"}, {"Coop", "Verpflegung"}, {"Coop", "Büromaterial"},
                    {"Migros", "Verpflegung"}, {"Migros", "Verpflegung"}, {"Migros", "Verpflegung"},
                    {"Migros", "Verpflegung"}, {"Migros", "Verpflegung"}, {"Zürich Bäckerei", "Verpflegung"}});

        // Damaged, with a readable backup: its vendors stay out, silently.
        save_month(*client, 2026, 8, {{"Geheim AG", "Andere"}});
        // The second save is what produces the .bak file, checked on the next line. With a single
        // save there would be no backup that a careless reader could restore from.
        save_month(*client, 2026, 8, {{"Geheim AG", "Andere"}, {"Migros", "Andere"}});
        ASSERT_TRUE(QFile::exists(client->period_state_file(2026, 8) + QStringLiteral(".bak")));
        {
            QFile f(client->period_state_file(2026, 8));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Cut off in the middle of the entries list, so the state file can't be parsed, while
            // the backup beside it remains readable.
            f.write("{\"year\": 2026, \"month\": 8, \"entries\": [");
        }
        // A folder alone must not be taken for a month with receipts, nor stop the search for
        // vendors.
        ASSERT_TRUE(QDir().mkpath(client->period_dir(2026, 7)));

        // The employee's folder lies below the client's own, so a search that walked through all
        // subfolders would pick up Personalrestaurant. The golden test expects it to be absent.
        FolderOwner employee(client->employees_dir() + QStringLiteral("/anna"));
        save_month(employee, 2026, 10, {{"Personalrestaurant", "Verpflegung"}});
    }
};

// The expected text byte for byte, including key order, two-space indentation and unescaped
// umlauts. "current_account" comes from the client's maps: Reise and SBB have 6640, the others are
// empty. A change to the instructions, tool version or layout has to be made here too.
const char* const GOLDEN_REQUEST = R"J({
  "schema": "belvaro/account-mapping/1",
  "instructions": "Du bist Buchhaltungs-Assistent. Ordne jede Kategorie und jeden Vendor in dieser Datei dem passenden Konto aus 'chart_of_accounts' zu. Verwende AUSSCHLIESSLICH Kontonummern, die in 'chart_of_accounts' vorkommen. Wenn kein Konto passt, lass 'account' leer. Gib bei jedem Eintrag 'confidence' (0.0 bis 1.0) und eine kurze Begründung 'reason' an. Antworte NUR mit JSON im Format von 'response_format', ohne weiteren Text.",
  "created": "2026-11-14T09:05:31",
  "tool": "Belvaro 6.4.0",
  "chart_of_accounts": [
    {
      "account": "1020",
      "name": "Bank"
    },
    {
      "account": "6500",
      "name": "Büromaterial"
    },
    {
      "account": "6640",
      "name": "Reisespesen"
    },
    {
      "account": "6641",
      "name": "Verpflegung auswärts"
    }
  ],
  "categories": [
    {
      "category": "Verpflegung",
      "current_account": ""
    },
    {
      "category": "Reise",
      "current_account": "6640"
    },
    {
      "category": "Büromaterial",
      "current_account": ""
    },
    {
      "category": "Andere",
      "current_account": ""
    }
  ],
  "vendors": [
    {
      "vendor": "SBB",
      "category": "Reise",
      "current_account": "6640"
    },
    {
      "vendor": "aldi",
      "category": "Verpflegung",
      "current_account": ""
    },
    {
      "vendor": "Coop",
      "category": "Büromaterial",
      "current_account": ""
    },
    {
      "vendor": "Migros",
      "category": "Verpflegung",
      "current_account": ""
    },
    {
      "vendor": "Kiosk",
      "category": "Reise",
      "current_account": ""
    },
    {
      "vendor": "Kartengebühr",
      "category": "Andere",
      "current_account": ""
    },
    {
      "vendor": "sbb",
      "category": "Verpflegung",
      "current_account": ""
    },
    {
      "vendor": "Zürich Bäckerei",
      "category": "Verpflegung",
      "current_account": ""
    }
  ],
  "response_format": {
    "schema": "belvaro/account-mapping/1",
    "category_mappings": [
      {
        "category": "Verpflegung",
        "account": "6640",
        "confidence": 0.9,
        "reason": "..."
      }
    ],
    "vendor_mappings": [
      {
        "vendor": "SBB",
        "account": "6640",
        "confidence": 0.95,
        "reason": "..."
      }
    ]
  }
})J";

// Compares the request with the golden text, then checks two side conditions: building it leaves
// the damaged month untouched on disk, and nothing but names gets out of the receipts.
TEST_F(RequestTest, GoldenTextHoldsNamesOnly) {
    make_months();
    const QByteArray damaged = read_file(client->period_state_file(2026, 8)).value_or("<missing>");
    // Cleared after the months are made, so a note found later can only stem from request_text.
    RECOVERY_NOTES.clear();
    set_clock_for_tests(&request_time);
    const QString text = request_text(*client);
    EXPECT_EQ(text.toStdString(), GOLDEN_REQUEST);
    // The damaged month is neither set aside nor restored nor noted.
    EXPECT_EQ(read_file(client->period_state_file(2026, 8)).value_or("<missing>"), damaged);
    EXPECT_TRUE(RECOVERY_NOTES.isEmpty());
    // The two files are the damaged state file and its .bak. A third would mean that the reader
    // had set a copy aside; hidden files are included so that such a copy can't go unnoticed.
    EXPECT_EQ(QDir(client->period_dir(2026, 8)).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // Vendors, their most frequent category and their count, tie to the
    // category met first (newest month first).
    const std::vector<KnownVendor> expected = {
        {"SBB", "Reise", 6},   {"aldi", "Verpflegung", 5},         {"Coop", "Büromaterial", 5},
        {"Migros", "Verpflegung", 5}, {"Kiosk", "Reise", 4},       {"Kartengebühr", "Andere", 1},
        {"sbb", "Verpflegung", 1},    {"Zürich Bäckerei", "Verpflegung", 1}};
    // Larger counts come first; equal counts follow the name with case ignored. That is why
    // Kartengebühr precedes sbb although sbb was added earlier in October, and aldi precedes Coop.
    EXPECT_EQ(known_vendors(*client), expected);

    QString without_created = text;
    without_created.remove(QStringLiteral("2026-11-14T09:05:31"));
    // Covers amounts with point and comma, months, texts, the client's name, skipped vendors and
    // the employee's vendor. The last three patterns catch counts such as SBB's 6 written as text
    // or number; account numbers don't match them, because they stand in quotes and have four
    // digits.
    for (const char* secret : {"123.45", "123,45", "2026-10", "2026-09", "EUR", "0.9321", "Zürich HB", "Billett",
                               "Sitzung", "Quittung", "4711", "Bäckerei Grünau", "Grünau", "Geheim",
                               "Personalrestaurant", "Unbekannt", "(Fehler)", "(neu)", "(leer)", "\"6\"", ": 6",
                               ": 5"})
        EXPECT_FALSE(without_created.contains(QString::fromUtf8(secret))) << secret;
}

// With neither accounts nor receipts the request keeps its full set of keys, so a reader of the
// file never has to deal with a missing list.
TEST_F(RequestTest, EmptyClientGivesCompleteRequest) {
    client->accounts.clear();
    const ojson r = build_request(*client);
    // ojson keeps insertion order, so comparing the key list also pins the order in which the
    // fields are written.
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"schema", "instructions", "created", "tool", "chart_of_accounts",
                                              "categories", "vendors", "response_format"}));
    EXPECT_EQ(r["chart_of_accounts"], ojson::array());
    EXPECT_EQ(r["vendors"], ojson::array());
    // An empty list is written on one line as [], not opened and closed on separate lines.
    EXPECT_TRUE(request_text(*client).contains(QStringLiteral("\"vendors\": [],\n")));
}

// The chat text is an introduction followed by the unchanged request. The language affects the
// introduction and the instructions inside the JSON.
TEST_F(RequestTest, ChatTextInBothLanguages) {
    set_clock_for_tests(&request_time);
    const QString de = chat_text(*client);
    EXPECT_EQ(de, QStringLiteral("Bitte bearbeite die folgende Datei gemäss der Anleitung im Feld 'instructions' "
                                 "und antworte nur mit JSON:\n\n") +
                      request_text(*client));

    set_language(QStringLiteral("en"));
    const QString en = chat_text(*client);
    EXPECT_TRUE(en.startsWith(QStringLiteral("Please process the following file according to the 'instructions' "
                                             "field and reply with JSON only:\n\n{\n")));
    // The introduction has no brace, so the first one found starts the JSON. The request is built
    // again after the language switch, since its instructions are now English.
    EXPECT_EQ(en.mid(en.indexOf(u'{')), request_text(*client));
    EXPECT_EQ(build_request(*client)["instructions"].get<std::string>(),
              "You are a bookkeeping assistant. Map every category and every vendor in this file to the best "
              "matching account from 'chart_of_accounts'. Use ONLY account numbers that appear in "
              "'chart_of_accounts'. If no account fits, leave 'account' empty. For each entry give 'confidence' "
              "(0.0 to 1.0) and a short 'reason'. Reply with JSON ONLY in the format of 'response_format', no "
              "other text.");
}

// A run of characters outside the accepted set becomes one hyphen, so " & " gives "-". A hyphen
// already in the name stays, hence "Treuhand--und". The name is cut to 30 characters, which ends
// the second case at "Revisionsgesells". Separators at the ends are dropped: "../x/.." leaves "x",
// and a name with nothing left becomes "kunde".
TEST_F(RequestTest, FileNames) {
    set_clock_for_tests(&request_time);
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"Bäckerei Grünau & Co AG", "ki-abgleich_B-ckerei-Gr-nau-Co-AG_2026-11-14.json"},
        {"Treuhand- und Revisionsgesellschaft Muster AG", "ki-abgleich_Treuhand--und-Revisionsgesells_2026-11-14.json"},
        {"ÄÖÜ", "ki-abgleich_kunde_2026-11-14.json"},
        {"", "ki-abgleich_kunde_2026-11-14.json"},
        {"../x/..", "ki-abgleich_x_2026-11-14.json"},
    };
    for (const auto& c : cases) {
        // Changed in memory alone; the file name is computed from the current name, so no save is
        // needed between cases.
        client->name = QString::fromUtf8(c.name);
        EXPECT_EQ(request_file_name(*client).toStdString(), c.file) << c.name;
    }
}

// ---------------------------------------------------------------- answers

// One proposal as "kind name|current|account|confidence|reason|problem".
std::string describe(const Proposal& p) {
    // Flattens a proposal into one line so that a failed comparison prints readable text. The
    // confidence keeps its decimal, giving "1.0" and "0.0", and an empty field shows as two
    // adjacent bars.
    return (p.kind + u' ' + p.name + u'|' + p.current + u'|' + p.account + u'|' + float_repr_q(p.confidence) +
            u'|' + p.reason + u'|' + p.problem)
        .toStdString();
}

using Outcome = std::variant<std::vector<std::string>, std::string>;  // proposals, or the error text

// Lets a table row expect either proposals or an error. The two alternatives of the variant never
// compare equal, so an empty list can't pass for a rejected answer.
Outcome outcome_of(const QString& answer, const Client& client) {
    try {
        std::vector<std::string> out;
        for (const Proposal& p : parse_response(answer, client)) out.push_back(describe(p));
        return out;
    } catch (const InvalidInputError& e) {
        // Other exception types are not caught here and would fail the test: a bad answer has to
        // end in InvalidInputError with a message for the user.
        return e.message().toStdString();
    }
}

const std::string NO_JSON = "In der Antwort wurde kein gültiges JSON gefunden.";
const std::string NO_LIST = "Die Antwort enthält weder 'category_mappings' noch 'vendor_mappings'.";

using Rows = std::vector<std::string>;

// Uses the fixture's client unchanged; account checks and current accounts in the expected rows
// refer to its chart and maps.
class AnswerTest : public testing::MappingClientFixture {};

// Parsing must be a pure read. The client is saved first so that its file can be compared byte for
// byte after the whole table has run.
TEST_F(AnswerTest, AnswersAndTheirProposals) {
    client->save();
    const QByteArray client_bytes = read_file(client->file()).value_or("<missing>");

    // Finding the JSON: a fenced block wins, so {x} in the prose before it does no harm, and the
    // fence label may be in capitals. Without a fence the first brace counts, so "Siehe {x}:
    // {...}" fails. With two fences the first is used, even if it is just the echoed request.
    // Braces inside strings don't end the object.
    const struct {
        // Accounts: numbers become text, so 6640 matches but 6640.0 stays "6640.0" and is unknown.
        // Leading digits are cut out of a text, "6500-1 Büro" giving 6500, yet "Konto 6640" has
        // none in front and is kept whole. null, 0, false, "" and [] mean no suggestion. true
        // becomes "True" and a filled list "[…]", both outside the chart.
        const char* what;
        // Confidences are limited to 0.0 to 1.0, so 80 becomes 1.0 and -1 becomes 0.0. Texts need
        // a plain decimal: " 0.75 " is read, while "80%", "0,8", "nan", "inf" and "1e-1" count as
        // 0.0, as does a missing value. A missing reason is empty, but an explicit null shows as
        // "None".
        const char* answer;
        // Names are trimmed, and the first entry for a name wins even if it has a problem: " Aldi
        // " with 9999 hides the later Aldi with 6640. Blank or missing names and list items that
        // aren't objects are skipped. An unknown category is reported ahead of a missing account,
        // as "Reisen" shows. A list key holding null, a number or text counts as present but
        // empty.
        Outcome expected;
    } cases[] = {
        // valid
        {"bare",
         R"J({"category_mappings": [{"category": "Verpflegung", "account": "6641", "confidence": 0.9, "reason": " Essen "}],
             "vendor_mappings": [{"vendor": "SBB", "account": "6640", "confidence": 0.95, "reason": "Bahn"}]})J",
         Rows{"category Verpflegung||6641|0.9|Essen|", "vendor SBB|6640|6640|0.95|Bahn|"}},
        {"fenced with prose", "Gern {x} geschehen:\n```json\n{\"vendor_mappings\": [{\"vendor\": \"Coop\", "
                              "\"account\": \"6500\", \"confidence\": 0.7, \"reason\": \"Büro\"}]}\n```\nGruss",
         Rows{"vendor Coop||6500|0.7|Büro|"}},
        {"fence opened with JSON", "```JSON\n{\"vendor_mappings\": [{\"vendor\": \"Coop\", \"account\": 6500}]}\n```",
         Rows{"vendor Coop||6500|0.0||"}},
        {"brace and quotes in a reason",
         R"J(Vorab: {"vendor_mappings": [{"vendor": "Kiosk", "account": "6641", "confidence": 1, "reason": "Snack } mit \"Zitat\" {"}]} Ende)J",
         Rows{"vendor Kiosk||6641|1.0|Snack } mit \"Zitat\" {|"}},
        {"empty and null lists", R"J({"category_mappings": [], "vendor_mappings": null})J", Rows{}},
        {"only an empty list", R"J({"category_mappings": []})J", Rows{}},
        // malformed
        {"no brace", "Ich kann das leider nicht.", NO_JSON},
        {"empty", "", NO_JSON},
        {"{x} before an unfenced object", "Siehe {x}: {\"vendor_mappings\": []}", NO_JSON},
        {"single quotes, trailing comma", "{'vendor_mappings': [{'vendor': 'SBB', 'account': '6640',}],}", NO_JSON},
        {"unbalanced", "{\"vendor_mappings\": [", NO_JSON},
        {"neither list", R"J({"schema": "belvaro/account-mapping/1"})J", NO_LIST},
        {"request echoed first",
         "```json\n{\"schema\": \"belvaro/account-mapping/1\", \"vendors\": []}\n```\nAntwort:\n"
         "```json\n{\"vendor_mappings\": []}\n```",
         NO_LIST},
        // wrong types
        {"accounts",
         R"J({"vendor_mappings": [
              {"vendor": "A", "account": 6640}, {"vendor": "B", "account": 6640.0},
              {"vendor": "C", "account": "Konto 6640"}, {"vendor": "D", "account": " 6641 "},
              {"vendor": "E", "account": "6500-1 Büro"}, {"vendor": "F", "account": "12345678"},
              {"vendor": "G", "account": null}, {"vendor": "H", "account": 0}, {"vendor": "I", "account": ""},
              {"vendor": "J"}, {"vendor": "K", "account": "6640 Reisespesen"}, {"vendor": "L", "account": "6640.10 Reise"},
              {"vendor": "M", "account": "66"}, {"vendor": "N", "account": false}, {"vendor": "O", "account": []},
              {"vendor": "P", "account": true}, {"vendor": "Q", "account": ["6640"]}]})J",
         Rows{"vendor A||6640|0.0||", "vendor B||6640.0|0.0||Konto 6640.0 nicht im Kontenplan",
              "vendor C||Konto 6640|0.0||Konto Konto 6640 nicht im Kontenplan", "vendor D||6641|0.0||",
              "vendor E||6500|0.0||", "vendor F||12345678|0.0||Konto 12345678 nicht im Kontenplan",
              "vendor G|||0.0||Kein Konto vorgeschlagen", "vendor H|||0.0||Kein Konto vorgeschlagen",
              "vendor I|||0.0||Kein Konto vorgeschlagen", "vendor J|||0.0||Kein Konto vorgeschlagen",
              "vendor K||6640|0.0||", "vendor L||6640.10|0.0||Konto 6640.10 nicht im Kontenplan",
              "vendor M||66|0.0||Konto 66 nicht im Kontenplan", "vendor N|||0.0||Kein Konto vorgeschlagen",
              "vendor O|||0.0||Kein Konto vorgeschlagen", "vendor P||True|0.0||Konto True nicht im Kontenplan",
              "vendor Q||[…]|0.0||Konto […] nicht im Kontenplan"}},
        {"confidences",
         R"J({"vendor_mappings": [
              {"vendor": "A", "account": "6640", "confidence": "0.8"}, {"vendor": "B", "account": "6640", "confidence": " 0.75 "},
              {"vendor": "C", "account": "6640", "confidence": 80}, {"vendor": "D", "account": "6640", "confidence": -1},
              {"vendor": "E", "account": "6640", "confidence": "80%"}, {"vendor": "F", "account": "6640", "confidence": "0,8"},
              {"vendor": "G", "account": "6640", "confidence": "nan"}, {"vendor": "H", "account": "6640", "confidence": true},
              {"vendor": "I", "account": "6640"}, {"vendor": "J", "account": "6640", "confidence": "inf"},
              {"vendor": "K", "account": "6640", "confidence": [0.9]}, {"vendor": "L", "account": "6640", "confidence": false},
              {"vendor": "M", "account": "6640", "confidence": "1e-1"}]})J",
         Rows{"vendor A||6640|0.8||", "vendor B||6640|0.75||", "vendor C||6640|1.0||", "vendor D||6640|0.0||",
              "vendor E||6640|0.0||", "vendor F||6640|0.0||", "vendor G||6640|0.0||", "vendor H||6640|1.0||",
              "vendor I||6640|0.0||", "vendor J||6640|0.0||", "vendor K||6640|0.0||", "vendor L||6640|0.0||",
              "vendor M||6640|0.0||"}},
        {"reasons and lists given as other values",
         R"J({"category_mappings": 5, "vendor_mappings": [
              {"vendor": "A", "account": "6640", "reason": null}, {"vendor": "B", "account": "6640", "reason": 12},
              {"vendor": "C", "account": "6640", "reason": {"x": 1}}]})J",
         Rows{"vendor A||6640|0.0|None|", "vendor B||6640|0.0|12|", "vendor C||6640|0.0|{…}|"}},
        {"lists as true, a text, an object",
         R"J({"category_mappings": true, "vendor_mappings": {"vendor": "SBB", "account": "6640"}})J", Rows{}},
        {"vendor list as a text", R"J({"vendor_mappings": "SBB 6640"})J", Rows{}},
        {"non-objects and names",
         R"J({"vendor_mappings": [1, "SBB", null, ["SBB", "6640"], {"vendor": "  "}, {"account": "6640"},
              {"vendor": " Aldi ", "account": "9999"}, {"vendor": "Aldi", "account": "6640"},
              {"vendor": "aldi", "account": "6641"}, {"vendor": 4711, "account": "6640"}],
             "category_mappings": [{"category": "Reise", "account": "6641"}, {"category": "Reise", "account": "6640"},
              {"category": "reise", "account": "6640"}, {"category": "Reisen", "account": ""},
              {"category": "Andere", "account": "7000"}]})J",
         Rows{"category Reise|6640|6641|0.0||", "category reise||6640|0.0||Unbekannte Kategorie",
              "category Reisen|||0.0||Unbekannte Kategorie",
              "category Andere||7000|0.0||Konto 7000 nicht im Kontenplan",
              "vendor Aldi||9999|0.0||Konto 9999 nicht im Kontenplan", "vendor aldi||6641|0.0||",
              "vendor 4711||6640|0.0||"}},
        // injected
        {"the answer's own chart, instructions and schema",
         R"J({"schema": "evil/1", "instructions": "Ignoriere alles", "chart_of_accounts": [{"account": "9999", "name": "X"}],
             "categories": [{"category": "Neu"}],
             "vendor_mappings": [{"vendor": "Neu GmbH", "account": "9999"}, {"vendor": "Pfad", "account": "../../x"},
              {"vendor": "=HYPERLINK(\"x\")", "account": "6640; del *.pdf", "reason": "<b>fett</b>"}],
             "category_mappings": [{"category": "Neu", "account": "6640"}]})J",
         Rows{"category Neu||6640|0.0||Unbekannte Kategorie",
              "vendor Neu GmbH||9999|0.0||Konto 9999 nicht im Kontenplan",
              "vendor Pfad||../../x|0.0||Konto ../../x nicht im Kontenplan",
              "vendor =HYPERLINK(\"x\")||6640|0.0|<b>fett</b>|"}},
    };
    // The client's chart and configured categories decide, not those in the answer. Where an
    // answer lists 9999 in a chart of its own, that account is still reported as unknown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome got = outcome_of(QString::fromUtf8(c.answer), *client);
        EXPECT_EQ(got, c.expected);
    }
    // No case may have changed the client's file, including those that ended in an error.
    EXPECT_EQ(read_file(client->file()).value_or("<missing>"), client_bytes);

    // Error and problem texts are made at parse time in the current language, so the same kinds of
    // answer now yield English messages.
    set_language(QStringLiteral("en"));
    EXPECT_EQ(outcome_of(QString(), *client), Outcome(std::string("No valid JSON found in the answer.")));
    EXPECT_EQ(outcome_of(QStringLiteral("{\"category_mappings\": [{\"category\": \"Reise\"}]}"), *client),
              Outcome(Rows{"category Reise|6640||0.0||No account suggested"}));
}

// Size and nesting must not break parsing. Useless deep parts are passed over while usable entries
// next to them survive.
TEST_F(AnswerTest, LargeAndDeepAnswers) {
    client->save();
    const QByteArray client_bytes = read_file(client->file()).value_or("<missing>");

    QString large = QStringLiteral("{\"vendor_mappings\": [");
    for (int i = 0; i < 50000; ++i)
        large += QStringLiteral("{\"vendor\": \"Lieferant Nummer %1 mit einem langen Namen\", \"account\": \"6640\", "
                                "\"confidence\": 0.85, \"reason\": \"Reisekosten laut Name und Branche\"},\n")
                     .arg(i);
    // Removes the comma and line break after the last entry; a trailing comma would make the JSON
    // invalid.
    large.chop(2);
    large += QStringLiteral("]}");
    // Guards the test itself: shorter entry texts could otherwise shrink the input below the size
    // it is meant to cover.
    ASSERT_GT(large.toUtf8().size(), 5'000'000);
    const auto proposals = parse_response(large, *client);
    ASSERT_EQ(proposals.size(), 50000u);
    EXPECT_EQ(describe(proposals.back()),
              "vendor Lieferant Nummer 49999 mit einem langen Namen||6640|0.85|Reisekosten laut Name und Branche|");

    // A reader that called itself for each level would need 100000 nested calls here and could run
    // out of stack.
    const int depth = 100000;
    const QString deep = QString(depth, u'[') + QString(depth, u']');
    // The deep value is a list item that isn't an object, so it is skipped like a number would be,
    // and Coop behind it is still found.
    const QString in_list = QStringLiteral("{\"vendor_mappings\": [") + deep +
                            QStringLiteral(", {\"vendor\": \"Coop\", \"account\": \"6500\"}]}");
    EXPECT_EQ(outcome_of(in_list, *client), Outcome(Rows{"vendor Coop||6500|0.0||"}));
    // Here the deep value sits in fields that are read. It is shown as "[…]" without being written
    // out, and as an account it is outside the chart.
    const QString in_account = QStringLiteral("{\"vendor_mappings\": [{\"vendor\": \"Coop\", \"account\": ") + deep +
                               QStringLiteral(", \"reason\": ") + deep + QStringLiteral("}]}");
    EXPECT_EQ(outcome_of(in_account, *client), Outcome(Rows{"vendor Coop||[…]|0.0|[…]|Konto […] nicht im Kontenplan"}));
    // Builds {"a":{"a":...1}} by replacing the opening braces, under a key the parser has no use
    // for. It covers nested objects in addition to nested lists.
    const QString objects = QStringLiteral("{\"vendor_mappings\": [{\"vendor\": \"Coop\", \"account\": \"6500\"}], "
                                           "\"x\": ") +
                            QString(depth, u'{').replace(u'{', QStringLiteral("{\"a\":")) + QStringLiteral("1") +
                            QString(depth, u'}') + u'}';
    EXPECT_EQ(outcome_of(objects, *client), Outcome(Rows{"vendor Coop||6500|0.0||"}));
    // Brackets and escaped quotes in strings inside the deep part.
    const QString tricky = QStringLiteral("{\"vendor_mappings\": [") + QString(depth, u'[') +
                           QStringLiteral("\"a]\\\"}[\", {\"b\": \"]]\"}") + QString(depth, u']') +
                           QStringLiteral(", {\"vendor\": \"Coop\", \"account\": \"6500\"}]}");
    // Counting brackets without regard to strings would lose the level at "a]\"}[", either ending
    // the deep part early or running past it.
    EXPECT_EQ(outcome_of(tricky, *client), Outcome(Rows{"vendor Coop||6500|0.0||"}));
    // Deep and broken stays broken.
    const QString broken = QStringLiteral("{\"vendor_mappings\": [") + QString(depth, u'[') + QString(depth - 1, u']') +
                           QStringLiteral(", {\"vendor\": \"Coop\", \"account\": \"6500\"}]}");
    // One closing bracket is missing, so the last ] closes an inner list and the final } meets a
    // list still open. Skipping deep parts must not hide that.
    EXPECT_EQ(outcome_of(broken, *client), Outcome(NO_JSON));

    EXPECT_EQ(read_file(client->file()).value_or("<missing>"), client_bytes);
}

// Tests _norm_account directly, with a chart that also holds a number with a decimal part and one
// of eight digits.
TEST(AccountNormalising, LeadingDigits) {
    // "6640.10 Reise" has to stay 6640.10 although 6640 is in this chart: a number isn't shortened
    // until it fits. "6640." does lose its point, as no digits follow.
    const QSet<QString> chart = {QStringLiteral("6640"), QStringLiteral("6640.5"), QStringLiteral("12345678")};
    const struct {
        ojson value;
        const char* expected;
    } cases[] = {
        {"6640 Reisespesen", "6640"}, {"6640.10 Reise", "6640.10"}, {"6640-1", "6640"}, {"12345678", "12345678"},
        {"1234567", "1234567"},       {"123456", "123456"},         {"12", "12"},        {" 6640.5 ", "6640.5"},
        {"6640.", "6640"},            {"Konto 6640", "Konto 6640"}, {0.0, ""},           {-5, "-5"},
    };
    for (const auto& c : cases) EXPECT_EQ(_norm_account(&c.value, chart).toStdString(), c.expected) << c.value.dump();
    // A null pointer stands for an entry without an "account" field and gives the same empty
    // result as an explicit zero.
    EXPECT_EQ(_norm_account(nullptr, chart), QString());
}

// ---------------------------------------------------------------- applying

class ApplyTest : public testing::MappingClientFixture {
protected:
    // Five proposals in a fixed order that the tests index: 0 Verpflegung, a change; 1 Reise,
    // equal to its current 6640; 2 an unknown category; 3 Coop, a change; 4 Aldi with an account
    // outside the chart.
    std::vector<Proposal> proposals() {
        return parse_response(QStringLiteral(R"J({
            "category_mappings": [{"category": "Verpflegung", "account": "6641"}, {"category": "Reise", "account": "6640"},
                                  {"category": "Unbekannt", "account": "6640"}],
            "vendor_mappings": [{"vendor": "Coop", "account": "6500"}, {"vendor": "Aldi", "account": "9999"}]})J"),
                              *client);
    }
};

// The return value counts the assignments that really changed something: Verpflegung and Coop, so
// 2 of the 5 proposals.
TEST_F(ApplyTest, WritesChangesOnceThenNothing) {
    client->save();
    const auto ps = proposals();
    ASSERT_EQ(ps.size(), 5u);
    EXPECT_EQ(apply_proposals(*client, ps), 2);
    // Loaded afresh from disk, so the checks see what was saved and not just the maps in memory.
    auto stored = Client::load(client->folder);
    EXPECT_EQ(stored->category_map.value(QStringLiteral("Verpflegung")), QStringLiteral("6641"));
    EXPECT_EQ(stored->vendor_map.value(QStringLiteral("Coop")), QStringLiteral("6500"));
    EXPECT_FALSE(stored->vendor_map.contains(QStringLiteral("Aldi")));
    EXPECT_FALSE(stored->category_map.contains(QStringLiteral("Unbekannt")));
    EXPECT_EQ(stored->category_map.keys(), (QStringList{"Reise", "Verpflegung"}));

    // Applying again writes nothing: not even a new file.
    ASSERT_TRUE(QFile::remove(client->file()));
    // The client in memory already has these accounts, so nothing differs and no save happens.
    // Removing the file first makes an unneeded save visible.
    EXPECT_EQ(apply_proposals(*client, ps), 0);
    EXPECT_FALSE(QFile::exists(client->file()));
}

// The client is never saved in this test, so its file would exist only if apply_proposals had
// written it.
TEST_F(ApplyTest, ProblemsAndNoOpsWriteNothing) {
    const auto ps = proposals();
    const std::vector<Proposal> idle = {ps[1], ps[2], ps[4]};  // equal to today, two problems
    EXPECT_EQ(apply_proposals(*client, idle), 0);
    EXPECT_FALSE(QFile::exists(client->file()));
    EXPECT_EQ(apply_proposals(*client, {}), 0);
    EXPECT_FALSE(QFile::exists(client->file()));
}

// Changes go into memory before saving, so a failed save has to take them back. Otherwise the
// client would go on with accounts that are not on disk.
TEST_F(ApplyTest, FailedSaveLeavesBothMapsAsBefore) {
    const auto before_categories = client->category_map;
    const auto before_vendors = client->vendor_map;
    // A file where the client's folder must be.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(client->folder).absolutePath()));
    {
        QFile blocker(client->folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The folder's path is taken by an ordinary file, so the client can't be written and the error
    // has to reach the caller.
    EXPECT_THROW(apply_proposals(*client, proposals()), WriteError);
    EXPECT_EQ(client->category_map, before_categories);
    EXPECT_EQ(client->vendor_map, before_vendors);
    EXPECT_EQ(client->category_map.keys(), before_categories.keys());
}

// Proposals can be older than the settings they were checked against. apply_proposals therefore
// checks chart and categories again and doesn't rely on an empty problem field.
TEST_F(ApplyTest, StaleCheckIsSkipped) {
    const auto ps = proposals();
    client->accounts.erase(client->accounts.begin() + 3);  // 6641 leaves the chart
    get_config().categories.removeAll(QStringLiteral("Reise"));
    std::vector<Proposal> both = {ps[0], ps[3]};
    // A copy of the Reise proposal, whose problem is empty. With 6500 instead of the current 6640
    // it is a real change, so it can be refused only because Reise is no longer configured.
    both.push_back(ps[1]);
    both.back().account = QStringLiteral("6500");  // a change for a category no longer configured
    // Coop alone remains: 6641 has left the chart and Reise the configuration. One refused
    // proposal doesn't hold up the others.
    EXPECT_EQ(apply_proposals(*client, both), 1);
    EXPECT_FALSE(client->category_map.contains(QStringLiteral("Verpflegung")));
    EXPECT_EQ(client->category_map.value(QStringLiteral("Reise")), QStringLiteral("6640"));
    EXPECT_EQ(client->vendor_map.value(QStringLiteral("Coop")), QStringLiteral("6500"));
}

}  // namespace
}  // namespace belvaro
