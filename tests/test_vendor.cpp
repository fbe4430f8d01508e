/*
 * Runs user-written patterns through translation, compilation and search, then checks how an
 * ordered list of vendor rules turns receipt text into a name, a category and a VAT rate. The rule
 * tests hand detect_vendor a settings object of their own, so they do not depend on what the
 * process has published. When no rule applies, the name comes from the first usable line of the
 * text, which first_line_name picks. The last test works on the published snapshot instead, which
 * the whole process shares, so its fixture has to put the settings back afterwards.
 */
#include "extractor/user_regex.h"
#include "extractor/vendor.h"

#include "log.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

namespace belvaro::extractor {
namespace {

// Sets all four keys with the right types. Tests of missing keys or wrong types build the ojson
// object by hand, because this signature cannot express them.
VendorRule rule(const char* pattern, const char* name, const char* category, double mwst) {
    return ojson{{"pattern", pattern}, {"name", name}, {"category", category}, {"mwst", mwst}};
}

RecognitionSettings with_rules(std::vector<VendorRule> rules) {
    RecognitionSettings s;
    s.vendor_rules = std::move(rules);
    return s;
}

QString u(const char* s) { return QString::fromUtf8(s); }

// Publishes test settings as the current snapshot and puts the process
// settings back afterwards.
class PublishedSettings : public ::testing::Test {
protected:
    // The order matters: the module constants are copies taken at the refresh, so refreshing
    // before publishing would copy the test's values once more.
    void TearDown() override {
        publish_recognition_settings(get_config());
        refresh_module_constants();
    }
};

// Compares the translated text only, nothing is compiled here. Pairs such as \Z outside and inside
// a character class show that the translation has to track where it stands in the pattern.
TEST(UserPattern, TranslatesPythonOnlyConstructs) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"(abc\Z)", R"(abc\z)"},
        {R"(Z\u00fcrich)", R"(Z\x{00fc}rich)"},
        {R"(\U0001F600)", R"(\x{0001F600})"},
        {R"(a{,3}b{,})", R"(a{0,3}b{0,})"},
        {R"(a{2,3}\{,3})", R"(a{2,3}\{,3})"},   // escaped brace stays literal
        {R"([{,3}\u00e4]x)", R"([{,3}\x{00e4}]x)"},  // inside a class only \u is rewritten
        {R"([]\Z])", R"([]\Z])"},                // "]" first in a class is a literal
        {R"(\\Z\\u0041)", R"(\\Z\\u0041)"},      // escaped backslashes
        {R"(\bCOOP\b|F[üu]r\s*mich)", R"(\bCOOP\b|F[üu]r\s*mich)"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(translate_user_pattern(u(in)), u(out)) << in;
}

TEST(UserPattern, MatchesLikePythonSearchWithIgnoreCase) {
    struct Case {
        const char* pattern;
        const char* text;
        bool found;
    };
    // The two "^a{,2}x$" rows belong together: "aax" must match and the literal text "a{,2}x" must
    // not, which shows that {,2} acts as a quantifier and not as plain characters.
    const std::vector<Case> cases = {
        {"coop", "COOP Pronto", true},
        {"coop", "Ihre Coop", true},
        {"zürich", "FLUGHAFEN ZÜRICH", true},
        {R"(\bSBB\b)", "Billett SBB\u00a0CFF", true},
        {R"(Caf[eé]\b)", "CAFÉ CENTRAL", true},
        {R"(abc\Z)", "abc\n", false},        // \Z is the very end in Python
        {"abc$", "abc\n", true},              // $ also before a final line feed
        {"^Migros", "Beleg\nMigros", false},  // ^ only at the start of the text
        {"Coop.Pronto", "Coop\nPronto", false},
        {R"(M\u00fcller)", "MÜLLER AG", true},
        {"^a{,2}x$", "aax", true},
        {"^a{,2}x$", "a{,2}x", false},
        {"", "irgendein Text", true},
    };
    for (const auto& c : cases) {
        const QRegularExpression re = compile_user_pattern(u(c.pattern));
        // Stops the test here, because a search with an invalid pattern also returns false and
        // would make the rows that expect no match pass for the wrong reason.
        ASSERT_TRUE(re.isValid()) << c.pattern << ": " << re.errorString().toStdString();
        EXPECT_EQ(user_pattern_search(re, u(c.text)), c.found) << c.pattern << " in " << c.text;
    }
    // A broken pattern raises no exception. It comes back as an invalid expression that carries an
    // error text.
    EXPECT_FALSE(compile_user_pattern(u("(unclosed")).isValid());
    EXPECT_FALSE(compile_user_pattern(u("(unclosed")).errorString().isEmpty());
}

TEST(UserPattern, MatchLimitEndsRunawayBacktrackingAsNoMatch) {
    // The "b" at the end keeps (a+)+$ from matching, and the 5000 letters before it can be divided
    // among the nested groups in an astronomical number of ways.
    const QString line = QString(5000, QLatin1Char('a')) + QLatin1Char('b');
    EXPECT_FALSE(user_pattern_search(compile_user_pattern(u("(a+)+$")), line));
    // Proof that the limit, not the absence of a match, decides: the second
    // alternative would match, but the first one exhausts the budget.
    const QString subject = QString(30, QLatin1Char('a')) + QLatin1Char('c');
    EXPECT_TRUE(user_pattern_search(compile_user_pattern(u("a+c")), subject));
    // The first alternative finds no "b", but thirty letters can be split into groups in 2^29
    // ways, so the budget is gone before a+c gets its turn.
    EXPECT_FALSE(user_pattern_search(compile_user_pattern(u("(a+)+b|a+c")), subject));
    // A pattern cannot lift the limit with a start-of-pattern setting of its own.
    const QRegularExpression lifted = compile_user_pattern(u("(*LIMIT_MATCH=2000000000)(a+)+$"));
    EXPECT_FALSE(user_pattern_search(lifted, line));
    // The pattern is refused as a whole, so the false result above comes from an invalid
    // expression and not from a search that ran into the limit.
    EXPECT_FALSE(lifted.isValid());
}

// Each row gives both the result and whether a rule matched, because the result alone can be
// ambiguous. "no rules" and "missing keys" both yield the first line, "Andere" and 8.1, yet only
// the second one had a matching rule.
TEST(Vendor, RulesCases) {
    const QString text = u("Coop Restaurant Bahnhof\nCOOP Genossenschaft\nTotal CHF 12.50");
    const VendorRule restaurant = rule("COOP\\s+RESTAURANT", "Coop Restaurant", "Verpflegung", 8.1);
    const VendorRule coop = rule("coop", "Coop", "Lebensmittel", 2.6);
    struct Case {
        const char* what;
        std::vector<VendorRule> rules;
        VendorResult expected;
        bool matched;
    };
    // A missing key and an empty value differ for the category: missing gives "Andere", empty
    // stays empty. An empty name, like a missing one, falls back to the first line. A rate given
    // as text is accepted, leading blank included.
    const std::vector<Case> cases = {
        {"no rules", {}, {u("Coop Restaurant Bahnhof"), "Andere", 8.1}, false},
        {"first match wins", {restaurant, coop}, {"Coop Restaurant", "Verpflegung", 8.1}, true},
        {"reordered", {coop, restaurant}, {"Coop", "Lebensmittel", 2.6}, true},
        {"unclosed group skipped", {rule("(coop", "X", "Y", 0.0), coop}, {"Coop", "Lebensmittel", 2.6}, true},
        {"no rule occurs", {rule("Migros", "Migros", "V", 2.6)}, {u("Coop Restaurant Bahnhof"), "Andere", 8.1}, false},
        {"empty pattern matches every text", {rule("", "Alles", "Andere", 0.0), coop}, {"Alles", "Andere", 0.0}, true},
        {"empty name: first line", {rule("Genossenschaft", "", "V", 2.6)}, {u("Coop Restaurant Bahnhof"), "V", 2.6}, true},
        {"empty category stays empty", {rule("coop", "Coop", "", 2.6)}, {"Coop", "", 2.6}, true},
        {"missing keys", {ojson{{"pattern", "coop"}}}, {u("Coop Restaurant Bahnhof"), "Andere", 8.1}, true},
        {"rate as text", {ojson{{"pattern", "coop"}, {"name", "C"}, {"mwst", " 3.8"}}}, {"C", "Andere", 3.8}, true},
    };
    for (const auto& c : cases) {
        const RecognitionSettings s = with_rules(c.rules);
        EXPECT_EQ(detect_vendor(text, s), c.expected) << c.what;
        EXPECT_EQ(vendor_rule_matched(text, s), c.matched) << c.what;
    }
}

TEST(Vendor, DefaultRulesCompileAndKeepTheirPrecedence) {
    for (const VendorRule& r : default_vendor_rules()) {
        const QRegularExpression re = compile_user_pattern(QString::fromStdString(r["pattern"].get<std::string>()));
        EXPECT_TRUE(re.isValid()) << r.dump() << ": " << re.errorString().toStdString();
    }
    RecognitionSettings s;
    s.vendor_rules = default_vendor_rules();
    // Several rows fit more than one idea of the vendor, so they pin the order of the default
    // list. "Coop Restaurant Bahnhof\nCoop" must reach the restaurant rule before the plain Coop
    // rule, which would give another category or rate.
    const std::vector<std::pair<const char*, VendorResult>> cases = {
        {"Coop Restaurant Bahnhof\nCoop", {"Coop Restaurant", "Verpflegung", 8.1}},
        {"COOP PRONTO\nF\u00fcr mich und dich", {"Coop", "Verpflegung", 2.6}},
        {"Migros Restaurant Glatt", {"Migros Restaurant", "Verpflegung", 8.1}},
        {"Parkhaus Flughafen Z\u00fcrich", {"Parking", "Parken", 8.1}},
        {"Trattoria da Mario\nVia Roma 3", {"Trattoria da Mario", "Verpflegung", 8.1}},
        {"CAF\u00c9 DU LAC", {"CAF\u00c9 DU LAC", "Verpflegung", 8.1}},
        {"Bpneu AG\nWerkstatt", {"Bpneu AG", "Andere", 8.1}},  // \bBP\b needs a whole word
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(detect_vendor(u(text), s), expected) << text;
}

TEST(Vendor, PatternOnTheLastLineOfALongReceiptMatches) {
    QString text;
    // Builds roughly 90,000 characters. The first rule has to scan them all without a hit, and the
    // second matches only at the very end, so the match limit must leave room for long but
    // harmless searches.
    for (int i = 0; i < 3000; ++i) text += QStringLiteral("Artikel %1   1 x 3.50   3.50\n").arg(i);
    text += QStringLiteral("Vielen Dank - Filiale Z\u00dcRICH HB");
    const RecognitionSettings s = with_rules({rule("Restaurant|Gasthaus|Pizzeria|Caf[eé]\\b", "R", "V", 8.1),
                                              rule("Filiale\\s+zürich\\s+HB", "Zürich HB", "V", 2.6)});
    EXPECT_EQ(detect_vendor(text, s).vendor, u("Zürich HB"));
}

TEST(Vendor, RunawayPatternCountsAsNoMatch) {
    const QString text = QString(5000, QLatin1Char('a')) + QLatin1Char('b');
    const RecognitionSettings s = with_rules({rule("(a+)+$", "Hang", "X", 0.0), rule("b", "B", "Y", 2.6)});
    // The runaway rule stands first and is passed over like one that does not match, so the rule
    // after it still gets its chance.
    EXPECT_EQ(detect_vendor(text, s).vendor, u("B"));
    EXPECT_FALSE(vendor_rule_matched(text, with_rules({rule("(a+)+$", "Hang", "X", 0.0)})));
}

TEST(Vendor, MalformedRulesAreSkippedAndLoggedOnce) {
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    log::add_sink(sink);
    const RecognitionSettings s = with_rules({
        ojson{{"name", "Ohne Muster"}, {"category", "X"}, {"mwst", 8.1}},
        ojson{{"pattern", 42}, {"name", "Zahl als Muster"}},
        ojson{{"pattern", "coop"}, {"name", "Kaputt"}, {"mwst", "acht"}},
        ojson{{"pattern", "coop"}, {"name", "Null"}, {"mwst", nullptr}},
        rule("coop", "Coop", "Verpflegung", 2.6),
    });
    // Six calls go over the same five rules. Four of them are malformed, so logging on every call
    // would give up to 24 lines instead of the 4 expected below.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(detect_vendor(u("COOP City"), s), (VendorResult{"Coop", "Verpflegung", 2.6}));
        EXPECT_TRUE(vendor_rule_matched(u("COOP City"), s));
    }
    // Taken out before the lines are counted, so that the shared logger does not keep writing to
    // this test's buffer.
    log::remove_sink(sink);
    const auto lines = sink->last_formatted();
    int skipped = 0;
    for (const auto& l : lines)
        if (l.find("Händlerregel übersprungen") != std::string::npos) {
            ++skipped;
            EXPECT_NE(l.find("[warning]"), std::string::npos) << l;
        }
    EXPECT_EQ(skipped, 4);
    // Only the rule without a usable pattern fails when no rule matches.
    EXPECT_FALSE(vendor_rule_matched(u("Migros"), s));
}

TEST(Vendor, FirstLineNameCases) {
    // A line counts as a name from four characters on, after trimming: "ABC" and " SBB " are
    // passed over, "ABCD" is taken. Lines starting with "CHF", "Total" or "TOTAL" are passed over
    // too, but "total 12.50" is accepted, so that comparison respects case. If no line is left,
    // the result is "Unbekannt".
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"\n  AB\nCHF 12.50\nTotal 12.50\nRestaurant zur Linde, Hauptstrasse 12, 8000 Zuerich",
         "Restaurant zur Linde, Hauptstrasse 12, 8"},
        {"ABC\n SBB \nABCD", "ABCD"},
        {"total 12.50", "total 12.50"},
        {"Totalbetrag 12.50\nTOTAL 3\nKiosk", "Kiosk"},
        {"\r\t\u00a0Caf\u00e9 Sch\u00f6n\u00a0\r", "Caf\u00e9 Sch\u00f6n"},
        {"ABC\nCHF\n", "Unbekannt"},
        {"", "Unbekannt"},
        // cut at 40 characters, a blank at the cut included
        {"0123456789012345678901234567890123456789 rest", "0123456789012345678901234567890123456789"},
        {"012345678901234567890123456789012345678 rest", "012345678901234567890123456789012345678 "},
        // a character outside the BMP counts as one
        {"\U0001F600123456789012345678901234567890123456789 rest",
         "\U0001F600123456789012345678901234567890123456789"},
    };
    // The row with the emoji needs counting by code point: the emoji and 39 digits are 40
    // characters but 41 UTF-16 units, so a plain cut of the QString at 40 would lose the last
    // digit.
    for (const auto& [in, out] : cases) EXPECT_EQ(first_line_name(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    // Lines are split at line feeds only: a form feed stays inside the line.
    EXPECT_EQ(first_line_name(u("AB\fCD")), u("AB\fCD"));
}

TEST_F(PublishedSettings, SettingsApplyFromTheNextCallAndCopiesOnRefresh) {
    Config c;
    c.vendor_rules = {rule("coop", "Coop", "Verpflegung", 2.6)};
    c.categories = {"Verpflegung", "Andere"};
    c.mwst_rates = {8.1, 2.6};
    publish_recognition_settings(c);
    refresh_module_constants();
    EXPECT_EQ(detect_vendor(u("COOP")).vendor, u("Coop"));
    EXPECT_EQ(module_constants()->MWST_RATES, (std::vector<double>{8.1, 2.6}));

    c.vendor_rules = {rule("coop", "Coop neu", "Verpflegung", 2.6)};
    c.mwst_rates = {7.7, 2.5};
    c.categories = {"Neu"};
    // Held across the second refresh, to show that a reader who fetched the constants earlier
    // keeps a consistent old set.
    const auto before = module_constants();
    publish_recognition_settings(c);
    // Publishing alone is enough for detect_vendor, get_mwst_rates and get_categories, which read
    // the current snapshot. The module constants still show the old rates until the refresh.
    EXPECT_EQ(detect_vendor(u("COOP")).vendor, u("Coop neu"));
    EXPECT_EQ(get_mwst_rates(), (std::vector<double>{7.7, 2.5}));
    EXPECT_EQ(get_categories(), QStringList{"Neu"});
    EXPECT_EQ(module_constants()->MWST_RATES, (std::vector<double>{8.1, 2.6}));

    refresh_module_constants();
    EXPECT_EQ(module_constants()->MWST_RATES, (std::vector<double>{7.7, 2.5}));
    EXPECT_EQ(module_constants()->CATEGORIES, QStringList{"Neu"});
    EXPECT_EQ(before->MWST_RATES, (std::vector<double>{8.1, 2.6}));  // replaced whole, never changed in place
}

}  // namespace
}  // namespace belvaro::extractor
