/*
 * Puts settings files on disk, loads them through the shared config instance and compares what
 * comes out: the values in memory, the bytes of config.json and its backup, copies set aside, and
 * logged errors. A typical fixture test writes bytes with write_direct, calls start() to force a
 * fresh load, then inspects the result. Paths, clock, log sinks and the config instance are shared
 * by the whole process, so the fixture redirects them before a test and hands them back
 * afterwards. The migration tests and the field-by-field check skip the disk and work on Config
 * objects of their own.
 */
#include "config.h"
#include "errors.h"
#include "files.h"
#include "log.h"
#include "paths.h"
#include "paths_sandbox.h"
#include "reader/protocol.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <latch>
#include <thread>
#include <vector>

namespace belvaro {
namespace {

// An unreadable file yields a marker text, so it differs from an empty file and shows up clearly
// when a comparison fails.
QByteArray bytes_of(const QString& path) { return read_file(path).value_or("<missing>"); }

// Copies of damaged files are named after this time, which is why the tests can spell out
// config.defekt-20261215-181953.json in full.
LocalTime fixed_clock() { return {QDate(2026, 12, 15), QTime(18, 19, 53)}; }

QByteArray golden_defaults() {
    const auto golden = read_file(QStringLiteral(BELVARO_TEST_DATA "/config_default.json"));
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns one. If the golden file can't be read, the empty result makes the callers'
    // comparisons fail as well.
    EXPECT_TRUE(golden.has_value());
    return golden.value_or(QByteArray());
}

// A data folder of its own, a fixed clock and a capture of the log.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Environment env = testing::installed_environment(tmp_.path());
        env.vars.insert("XDG_DATA_HOME", QFileInfo(tmp_.path()).canonicalFilePath() + "/xdg");
        // The redirected environment has to be in place before data_dir() is asked for below;
        // otherwise dir_ would name a folder outside this test. Dropping the shared instance makes
        // the next get_config() load from the new place.
        reset_paths_for_tests(env);
        reset_config_for_tests();
        set_clock_for_tests(&fixed_clock);
        log::add_sink(sink_);
        dir_ = data_dir();
    }
    void TearDown() override {
        // The sink goes first, so messages logged during the rest of the teardown don't reach it.
        // The config instance is left as it is, since SetUp resets it before the next test.
        log::remove_sink(sink_);
        set_clock_for_tests(nullptr);
        testing::restore_sandbox();
    }

    QString file(const QString& name) const { return dir_ + "/" + name; }
    QString cfg() const { return file("config.json"); }
    QString bak() const { return file("config.json.bak"); }

    // A fresh start: the shared instance is loaded again from the data folder.
    Config& start() {
        reset_config_for_tests();
        return get_config();
    }

    // The ring buffer keeps the latest 64 messages of all levels, so exact error counts hold as
    // long as a test logs no more than that. The payload is a view without a guaranteed
    // terminating zero, hence the copy by pointer and size.
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& msg : sink_->last_raw())
            if (msg.level == spdlog::level::err)
                out.emplace_back(msg.payload.data(), msg.payload.size());
        return out;
    }

    QStringList entries() const { return QDir(dir_).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    QTemporaryDir tmp_;
    QString dir_;
    // GoogleTest builds a new fixture object for each test, so the buffer starts empty and error
    // counts begin at zero.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
};

TEST_F(ConfigTest, MissingFileIsWrittenWithGoldenDefaults) {
    Config& c = start();
    EXPECT_EQ(bytes_of(cfg()), golden_defaults());
    // A backup is made from an earlier config.json, and on a first start there was none.
    EXPECT_FALSE(QFileInfo::exists(bak()));
    EXPECT_TRUE(c.load_warning.isEmpty());
    EXPECT_EQ(&get_config(), &c) << "one shared instance";
    c.ocr_dpi = 450;
    EXPECT_EQ(get_config().ocr_dpi, 450);
    EXPECT_TRUE(errors().empty());

    // A factory reset writes every default again and keeps the note.
    c.categories = {"Nur eine"};
    c.vendor_rules.clear();
    c.load_warning = "note";
    c.reset_to_defaults();
    EXPECT_EQ(c.load_warning, "note");
    c.save();
    EXPECT_EQ(bytes_of(cfg()), golden_defaults());
    EXPECT_EQ(Config().vendor_rules.size(), 18u) << "defaults are fresh copies";
}

TEST_F(ConfigTest, ValuesRoundTripAndUnknownKeysAreDropped) {
    // The first three bytes are a UTF-8 byte order mark, which the loader has to accept. The
    // values also probe two edges: a whole number for a decimal setting, and a zero that must be
    // kept and not taken for a missing value.
    write_direct(cfg(), "\xEF\xBB\xBF{\"ocr_dpi\": 200, \"language\": \"en\", \"von_morgen\": 1, "
                        "\"workspace_dir\": \"Arbeitsordner\", \"report_year\": true, \"max_pdf_mb\": 0}");
    Config& c = start();
    EXPECT_EQ(c.ocr_dpi, 200);
    EXPECT_EQ(c.language, "en");
    EXPECT_EQ(c.workspace_dir, "Arbeitsordner");
    EXPECT_TRUE(c.report_year);
    EXPECT_EQ(c.max_pdf_mb, 0.0);
    EXPECT_EQ(c.categories, default_categories());
    EXPECT_TRUE(c.load_warning.isEmpty());
    c.save();
    const QByteArray saved = bytes_of(cfg());
    EXPECT_FALSE(saved.contains("von_morgen"));
    // The integer 0 from the input was stored as a double, so it is written back as 0.0.
    EXPECT_TRUE(saved.contains("\"max_pdf_mb\": 0.0,"));
    EXPECT_EQ(start().ocr_dpi, 200);
}

TEST_F(ConfigTest, EmptyObjectLoadsDefaultsWithoutRewriting) {
    write_direct(cfg(), "{}");
    Config& c = start();
    EXPECT_EQ(config_bytes(c), golden_defaults());
    // Missing keys are filled in memory alone. As the migration finds nothing to change, no save
    // follows, and therefore no backup appears either.
    EXPECT_EQ(bytes_of(cfg()), "{}");
    EXPECT_FALSE(QFileInfo::exists(bak()));
}

TEST_F(ConfigTest, WrongTypedValuesTakeDefaultsAndBadElementsAreDropped) {
    // No value is converted between types: "900" is not read as 900, 1 is not true, and true is
    // not a number. A whole number is accepted for a decimal, so 2000 loads as 2000.0, and of the
    // six mwst_rates just 8.1 and 7 survive. One bad value costs that value, not the whole file.
    write_direct(cfg(), R"({
      "ocr_dpi": "x", "warn_brutto_high": "900", "report_quarter": 1, "language": 5,
      "window_geometry": null, "max_pdf_mb": "inf", "warn_brutto_very_high": 2000,
      "mwst_rates": [8.1, "x", null, "nan", true, 7], "currencies": "CHF",
      "categories": ["Parken", 3, "Andere"],
      "vendor_rules": [{"pattern": "ACME", "name": "Acme"},
                       {"pattern": "X", "category": 4, "mwst": "8.1"}]
    })");
    Config& c = start();
    EXPECT_TRUE(c.load_warning.isEmpty()) << c.load_warning.toStdString();
    EXPECT_EQ(c.ocr_dpi, 300);
    EXPECT_EQ(c.warn_brutto_high, 500.0);
    EXPECT_EQ(c.warn_brutto_very_high, 2000.0);
    EXPECT_FALSE(c.report_quarter);
    EXPECT_EQ(c.language, "de");
    EXPECT_EQ(c.max_pdf_mb, 12.0);
    EXPECT_EQ(c.mwst_rates, (std::vector<double>{8.1, 7.0}));
    EXPECT_EQ(c.currencies, default_currencies());
    // Only the front is compared, because the migration appends the category names that are
    // missing behind these two.
    EXPECT_EQ(c.categories.mid(0, 2), (QStringList{"Parken", "Andere"}));

    // The categories were completed, so the file was rewritten; the rules
    // keep only the keys they had with a usable value.
    const auto saved = parse_json(bytes_of(cfg()).toStdString());
    ASSERT_TRUE(saved.has_value());
    // The second rule loses its numeric category and its text mwst but stays in the list with its
    // pattern; the lost keys are not filled with defaults.
    EXPECT_EQ((*saved)["vendor_rules"].dump(), R"([{"pattern":"ACME","name":"Acme"},{"pattern":"X"}])");
    EXPECT_EQ((*saved)["mwst_rates"].dump(), "[8.1,7.0]");
    EXPECT_TRUE(QFileInfo::exists(bak()));
}

// One broken file: a label for the failure trace and the exact bytes, which must turn up unchanged
// in the copy set aside.
struct Damage {
    const char* what;
    QByteArray bytes;
};

TEST_F(ConfigTest, DamagedFilesAreSetAside) {
    // Damage is wider than bad syntax. A wrong type for categories or vendor_rules, or a rule that
    // is not an object, condemns the file, whereas a wrong type for currencies merely gives the
    // default. 1e999 overflows a double; 0xC3 opens a two-byte sequence that 0x28 can't continue.
    // The deeply nested case has balanced brackets and still has to be refused.
    const Damage cases[] = {
        {"empty", ""},
        {"cut off", "{\"ocr_dpi\": 3"},
        {"top level a list", "[1, 2]"},
        {"invalid UTF-8", "{\"language\": \"\xC3\x28\"}"},
        {"number out of range", "{\"max_pdf_mb\": 1e999}"},
        {"categories not a list", "{\"categories\": \"Parken\"}"},
        {"vendor_rules not a list", "{\"vendor_rules\": {}}"},
        {"a rule not an object", "{\"vendor_rules\": [{\"pattern\": \"A\"}, \"B\"]}"},
        {"a rule's extra key nested 50,000 deep",
         "{\"vendor_rules\": [{\"pattern\": \"A\", \"x\": " + QByteArray(50000, '[') + QByteArray(50000, ']') + "}]}"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        write_direct(cfg(), d.bytes);
        const Config& c = start();
        EXPECT_FALSE(c.load_warning.isEmpty());
        // With no backup to restore, the defaults stay in memory and no new config.json is
        // written, unlike a start where the file was missing from the outset.
        EXPECT_FALSE(QFileInfo::exists(cfg()));
        EXPECT_EQ(config_bytes(c), golden_defaults());
        // Every damaged copy is kept: same second, so "-2", "-3", …
        const QStringList aside = QDir(dir_).entryList({"config.defekt-*"}, QDir::Files, QDir::Name);
        ASSERT_FALSE(aside.isEmpty());
        // The name is built from the count because sorting doesn't give the age: '-' sorts before
        // '.', so "-2.json" comes ahead of the first, unnumbered copy. With three copies present,
        // the newest one ends in "-3.json".
        const QString newest = file(aside.size() == 1 ? aside.front() : QStringLiteral("config.defekt-20261215-181953-%1.json").arg(aside.size()));
        EXPECT_EQ(bytes_of(newest), d.bytes);
        EXPECT_TRUE(c.load_warning.endsWith(" → " + newest)) << c.load_warning.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(file("config.defekt-20261215-181953.json")));
    // Nine cases within the same fixed second: the first copy has no number and the ninth ends in
    // -9.
    EXPECT_TRUE(QFileInfo::exists(file("config.defekt-20261215-181953-9.json")));
    EXPECT_EQ(errors().size(), std::size(cases));
}

TEST_F(ConfigTest, TruncatedFileIsRestoredFromBackup) {
    const QByteArray backup = R"({"ocr_dpi": 400, "categories": ["Verflegung", "Parken"]})";
    write_direct(bak(), backup);
    write_direct(cfg(), "{\"ocr_dpi\": 4");
    const Config& c = start();

    const QString aside = file("config.defekt-20261215-181953.json");
    EXPECT_EQ(bytes_of(aside), "{\"ocr_dpi\": 4");
    // The restored settings are written at once; the backup keeps its bytes.
    EXPECT_EQ(bytes_of(cfg()), config_bytes(c));
    // An ordinary save would replace the backup with the previous config.json. Here that was the
    // damaged file, so the restore must leave the only good copy alone.
    EXPECT_EQ(bytes_of(bak()), backup);
    EXPECT_EQ(c.ocr_dpi, 400);
    // The backup's values are migrated in memory like the file's would be.
    EXPECT_EQ(c.categories.mid(0, 3), (QStringList{"Verpflegung", "Parken", FEE_CATEGORY}));

    const QString suffix = " → " + aside + " (letzte Sicherung geladen)";
    // ASSERT, because cutting the suffix off below makes sense only if it is really there. What
    // remains is the bare error text, which the log line must repeat without the remark about the
    // backup.
    ASSERT_TRUE(c.load_warning.endsWith(suffix)) << c.load_warning.toStdString();
    const QString error = c.load_warning.chopped(suffix.size());
    EXPECT_TRUE(error.contains("parse error")) << error.toStdString();
    const auto logged = errors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], ("config.json defekt: " + error + " → " + aside).toStdString());

    // The next start reads the restored values, with no note and no new damage.
    const Config& next = start();
    EXPECT_EQ(next.ocr_dpi, 400);
    EXPECT_TRUE(next.load_warning.isEmpty());
    EXPECT_EQ(bytes_of(bak()), backup);
    EXPECT_EQ(QDir(dir_).entryList({"config.defekt-*"}, QDir::Files).size(), 1);
}

TEST_F(ConfigTest, DamagedBackupGivesDefaultsAndStaysUntouched) {
    // Valid JSON, but a list where an object is needed, so it can't serve as settings. The
    // unusable backup is neither set aside nor logged as a second error, and the warning doesn't
    // claim that a backup was loaded.
    write_direct(bak(), "[\"kein Objekt\"]");
    write_direct(cfg(), "{");
    const Config& c = start();
    EXPECT_EQ(config_bytes(c), golden_defaults());
    EXPECT_TRUE(c.load_warning.endsWith(" → " + file("config.defekt-20261215-181953.json")))
        << c.load_warning.toStdString();
    EXPECT_EQ(bytes_of(bak()), "[\"kein Objekt\"]");
    EXPECT_EQ(errors().size(), 1u);
}

TEST(Migration, CategoryNames) {
    // Old names are matched exactly, including case: "verflegung" is not recognised. Names that
    // are unknown, current or empty come back unchanged.
    EXPECT_EQ(migrate_category("Verflegung"), "Verpflegung");
    EXPECT_EQ(migrate_category("Verpflegung"), "Verpflegung");
    EXPECT_EQ(migrate_category("verflegung"), "verflegung");
    EXPECT_EQ(migrate_category("Auto aufwände"), "Fahrzeugaufwand");
    EXPECT_EQ(migrate_category(""), "");
}

TEST(Migration, Table) {
    const QStringList defaults = default_categories();
    const QString fee = FEE_CATEGORY;
    QStringList news;
    for (const char* n : NEW_CATEGORIES_64) news << n;
    // Two names are taken out at once to pin the order in which they return: both go to the end,
    // fee first and then "Porto", not back to their old positions.
    QStringList without_fee = defaults;
    without_fee.removeAll(fee);
    without_fee.removeAll("Porto");
    QStringList doubled = defaults;
    doubled.insert(3, "Parken");

    struct Case {
        const char* what;
        QStringList in, out;
        bool changed;
    };
    // An empty list gets the fee category and the newer names but not the full defaults, so older
    // categories that were removed stay removed. In the last case the repeated "Parken" is dropped
    // from the list, yet the result is false, so a repeat by itself doesn't count as a migration.
    const Case cases[] = {
        {"defaults", defaults, defaults, false},
        {"first nine", defaults.mid(0, 9), defaults, true},
        {"empty", {}, QStringList{fee} + news, true},
        {"fee missing", without_fee, without_fee + QStringList{fee, "Porto"}, true},
        {"renamed and repeated", {"Verflegung", "Verpflegung", "Parken"},
         QStringList{"Verpflegung", "Parken", fee} + news, true},
        {"repeat alone changes nothing", doubled, defaults, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The vendor rules keep their defaults here. They need no migration, so the returned flag
        // speaks for the categories alone.
        Config cfg;
        cfg.categories = c.in;
        EXPECT_EQ(cfg._migrate_categories(), c.changed);
        EXPECT_EQ(cfg.categories, c.out);
    }
}

TEST(Migration, VendorRules) {
    auto rule = [](const char* json) { return ojson::parse(json); };
    struct Case {
        const char* what;
        const char* in;
        const char* out;
    };
    // The raw strings hold JSON, where a doubled backslash stands for one: \\b parses to the regex
    // word boundary \b, while a single one would be a backspace. The steps build on each other:
    // "Auto aufwände" first becomes "Fahrzeugaufwand", which for the name "Tankstelle" then
    // becomes "Treibstoff". Old patterns are replaced only on a full match, so "Migro" in place of
    // "Migrol" leaves the rule alone.
    const Case cases[] = {
        {"Post CH to Porto", R"({"pattern":"P","name":"Post CH","category":"Büromaterial","mwst":8.1})",
         R"({"pattern":"P","name":"Post CH","category":"Porto","mwst":8.1})"},
        {"Post CH elsewhere stays", R"({"pattern":"P","name":"Post CH","category":"Andere","mwst":8.1})",
         R"({"pattern":"P","name":"Post CH","category":"Andere","mwst":8.1})"},
        {"rename then upgrade", R"({"pattern":"T","name":"Tankstelle","category":"Auto aufwände","mwst":7.7})",
         R"({"pattern":"T","name":"Tankstelle","category":"Treibstoff","mwst":7.7})"},
        {"pattern upgrade", R"({"pattern":"Tankstelle|Shell|BP|Esso|Migrol","name":"X"})",
         R"({"pattern":"Tankstelle|\\bShell\\b|\\bBP\\b|\\bEsso\\b|Migrol","name":"X"})"},
        {"coop pattern upgrade", R"({"pattern":"\\bCOOP\\b|\\bcoop\\b"})",
         R"({"pattern":"\\bCOOP\\b|\\bcoop\\b|F[üu]r\\s*mich\\s*und\\s*dich|mich\\s*und\\s*dich"})"},
        {"pattern one character off", R"({"pattern":"Tankstelle|Shell|BP|Esso|Migro"})",
         R"({"pattern":"Tankstelle|Shell|BP|Esso|Migro"})"},
        {"no category gains none", R"({"pattern":"A","name":"Post CH"})", R"({"pattern":"A","name":"Post CH"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Config cfg;
        cfg.vendor_rules = {rule(c.in)};
        const bool changed = cfg._migrate_categories();
        EXPECT_EQ(cfg.vendor_rules[0], rule(c.out));
        // The expected flag is derived from the data: a change must be reported exactly when the
        // input and output rules differ.
        EXPECT_EQ(changed, rule(c.in) != rule(c.out));
    }
    Config cfg;
    cfg.vendor_rules.clear();
    EXPECT_FALSE(cfg._migrate_categories()) << "empty rule list";
    // The built-in defaults must pass through the migration unchanged. The two tables rely on it,
    // since each leaves the half it doesn't set at its default.
    Config defaults;
    EXPECT_FALSE(defaults._migrate_categories());
    EXPECT_EQ(defaults.vendor_rules, Config().vendor_rules);
}

TEST_F(ConfigTest, MigratedFileKeepsOldContentInBackup) {
    const QByteArray old = R"({"categories": ["Verflegung", "Parken"], "ocr_dpi": 250})";
    write_direct(cfg(), old);
    // A time well in the past, so a backup stamped with the moment of copying would be noticed.
    // Whole seconds avoid a mismatch from rounding in the file system.
    const QDateTime stamp = QDateTime::fromString("2025-06-30T08:00:00", Qt::ISODate);
    {
        // Setting the time needs an open file. The block closes it again before the load replaces
        // config.json.
        QFile f(cfg());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    const Config& c = start();
    EXPECT_EQ(c.categories.front(), "Verpflegung");
    EXPECT_EQ(bytes_of(bak()), old);
    EXPECT_EQ(QFileInfo(bak()).lastModified(), stamp) << "the backup keeps the file's time";
    EXPECT_EQ(bytes_of(cfg()), config_bytes(c));
    EXPECT_TRUE(c.load_warning.isEmpty());
}

TEST_F(ConfigTest, FailedMigrationSaveKeepsFileAndValues) {
    const QByteArray old = R"({"categories": ["Verflegung"], "ocr_dpi": 250})";
    write_direct(cfg(), old);
    // A folder under the name of the temporary file keeps the save from creating that file, which
    // makes the write fail without changing permissions.
    ASSERT_TRUE(QDir(dir_).mkdir("config.json.tmp"));
    const Config& c = start();
    EXPECT_EQ(c.ocr_dpi, 250);
    EXPECT_EQ(c.categories.front(), "Verpflegung");
    // A failed save during loading is logged and goes no further: the file was readable, so it is
    // neither reported as damaged nor set aside, and the migrated values are used from memory.
    EXPECT_TRUE(c.load_warning.isEmpty());
    EXPECT_EQ(bytes_of(cfg()), old);
    EXPECT_TRUE(QDir(dir_).entryList({"config.defekt-*"}).isEmpty());
    const auto logged = errors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("config.json"), std::string::npos);
}

TEST_F(ConfigTest, BlockedSaveRaisesAndKeepsFiles) {
    Config& c = start();
    c.ocr_dpi = 350;
    c.save();  // now config.json and config.json.bak both exist
    const QByteArray before = bytes_of(cfg());
    const QByteArray before_bak = bytes_of(bak());
    ASSERT_TRUE(QDir(dir_).mkdir("config.json.tmp"));
    c.ocr_dpi = 500;
    // Unlike the save made while loading, a direct save passes the failure on to its caller. It
    // has to fail before either file is touched, or the backup would already hold the newer
    // content.
    EXPECT_THROW(c.save(), WriteError);
    EXPECT_EQ(bytes_of(cfg()), before);
    EXPECT_EQ(bytes_of(bak()), before_bak);

    // The data folder removed behind the program's back is made again.
    ASSERT_TRUE(QDir(dir_).removeRecursively());
    c.save();
    EXPECT_EQ(start().ocr_dpi, 500);
}

TEST_F(ConfigTest, SavePublishesANewRecognitionSnapshot) {
    Config& c = start();
    const auto before = recognition_settings();
    EXPECT_EQ(before->categories, default_categories());
    c.categories = {"Neu"};
    c.mwst_rates = {7.7};
    c.ocr_language = "eng";
    // Both sides are shared pointers, so this checks for the very same object and not just for
    // equal contents.
    EXPECT_EQ(recognition_settings(), before) << "unsaved changes are not published";
    c.save();
    const auto after = recognition_settings();
    EXPECT_EQ(after->categories, QStringList{"Neu"});
    EXPECT_EQ(after->mwst_rates, std::vector<double>{7.7});
    EXPECT_EQ(after->ocr_language, "eng");
    EXPECT_EQ(before->categories, default_categories()) << "a reader's snapshot never changes";
}

// Each recognition setting is taken from the settings field of its key, set
// here to a value other than its default: a field left out keeps its default.
TEST(RecognitionSettingsOf, TakesEveryFieldFromTheSettings) {
    Config c;
    c.vendor_rules = {ojson{{"pattern", "(?i)kiosk"}, {"name", "Kiosk"}}};
    c.categories = {"Reisen"};
    c.mwst_rates = {7.7};
    c.currencies = {"CZK"};
    c.ocr_language = "eng";
    c.ocr_dpi = 200;
    const ojson taken = reader::settings_to_json(recognition_settings_of(c));
    const ojson defaults = reader::settings_to_json(RecognitionSettings{});
    const ojson stored = config_to_json(c);
    // Ties the loop below to the full list of fields; a key left out of the JSON would otherwise
    // go unchecked.
    ASSERT_EQ(taken.size(), reader::SETTINGS_FIELDS.size());
    for (const auto& [key, value] : taken.items()) {
        // Guards the test itself: with a default value the next check would pass even if the field
        // had not been copied. A newly added recognition setting fails here until it is given a
        // value above.
        EXPECT_NE(value, defaults[key]) << key << ": set it here to a value other than its default";
        EXPECT_EQ(value, stored[key]) << key;
    }
}

TEST_F(ConfigTest, ReadersAskingFirstOnAFreshStartShareOneLoad) {
    // The lanes of a reading pool ask for the settings side by side before
    // anything loaded them; the first start writes the settings file.
    reset_config_for_tests();
    // The vector has its final size before the threads start, so each thread writes its own slot
    // and no element moves. No lock is needed for the results.
    std::vector<std::shared_ptr<const RecognitionSettings>> seen(8);
    // Holds the threads until all eight have arrived, so that their first calls overlap as closely
    // as possible.
    std::latch start(std::ptrdiff_t(seen.size()));
    std::vector<std::thread> readers;
    // The loop variable is a reference to a vector element, so capturing it by reference stays
    // valid after the iteration ends.
    for (auto& s : seen)
        readers.emplace_back([&s, &start] {
            start.arrive_and_wait();
            s = recognition_settings();
        });
    // The slots may be read only after the joins, which make the threads' writes visible here.
    for (auto& t : readers) t.join();
    for (const auto& s : seen) {
        ASSERT_TRUE(s);
        EXPECT_EQ(s->categories, default_categories());
    }
    // Writers getting in each other's way would show as a wrong file, a logged error or a leftover
    // temporary file; the three checks cover one each.
    EXPECT_EQ(bytes_of(cfg()), golden_defaults());
    EXPECT_TRUE(errors().empty());
    EXPECT_FALSE(QFileInfo::exists(cfg() + ".tmp"));
}

}  // namespace
}  // namespace belvaro
