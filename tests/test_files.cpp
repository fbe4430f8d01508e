#include "errors.h"
#include "files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace belvaro {
namespace {

QByteArray bytes_of(const QString& path) { return read_file(path).value_or("<missing>"); }

TEST(SafeSave, BackupHoldsPreviousVersionAndBlockedTempRaises) {
    QTemporaryDir dir;
    const QString p = dir.filePath("state.json");
    safe_save(p, "one");
    EXPECT_FALSE(QFile::exists(p + ".bak"));
    safe_save(p, "two");
    EXPECT_EQ(bytes_of(p), "two");
    EXPECT_EQ(bytes_of(p + ".bak"), "one");

    ASSERT_TRUE(QDir(dir.path()).mkdir("state.json.tmp"));
    EXPECT_THROW(safe_save(p, "three"), WriteError);
    EXPECT_EQ(bytes_of(p), "two");
    EXPECT_EQ(bytes_of(p + ".bak"), "one");
}

TEST(SafeSave, BlockedBackupStillReplaces) {
    QTemporaryDir dir;
    const QString p = dir.filePath("state.json");
    safe_save(p, "one");
    ASSERT_TRUE(QDir(dir.path()).mkdir("state.json.bak"));
    safe_save(p, "two");
    EXPECT_EQ(bytes_of(p), "two");
}

TEST(Files, AsideNamesNeverReplace) {
    QTemporaryDir dir;
    EXPECT_EQ(unique_aside_path(dir.path(), "c.defekt-1", ".json"), dir.filePath("c.defekt-1.json"));
    write_direct(dir.filePath("c.defekt-1.json"), "a");
    write_direct(dir.filePath("c.defekt-1-2.json"), "b");
    EXPECT_EQ(unique_aside_path(dir.path(), "c.defekt-1", ".json"), dir.filePath("c.defekt-1-3.json"));
}

TEST(Files, CopyToNewFileNeverReplaces) {
    QTemporaryDir dir;
    const QString src = dir.filePath("src.pdf"), target = dir.filePath("copy.pdf");
    write_direct(src, "receipt");
    write_direct(target, "other");
    EXPECT_FALSE(copy_to_new_file(src, target));
    EXPECT_EQ(bytes_of(target), "other");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";

    const QString fresh = dir.filePath("fresh.pdf");
    EXPECT_TRUE(copy_to_new_file(src, fresh));
    EXPECT_EQ(bytes_of(fresh), "receipt");
    EXPECT_TRUE(same_file_content(src, fresh));
    EXPECT_FALSE(same_file_content(src, target));
    EXPECT_THROW(copy_to_new_file(dir.filePath("missing.pdf"), dir.filePath("x.pdf")), WriteError);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.pdf")));
}

TEST(Files, SafeComponent) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {{"6500", "6500"}, {"../x", "_x"}, {"6*", "6_"}, {"a/b\\c", "a_b_c"},
                          {"..", "_"}, {"", "_"}, {" Migros . ", "Migros"}, {"Café", "Café"}};
    for (const auto& c : cases) EXPECT_EQ(safe_component(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_TRUE(is_plain_component("2026-04"));
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "x\ny"}) EXPECT_FALSE(is_plain_component(bad)) << bad;
}

}  // namespace
}  // namespace belvaro
