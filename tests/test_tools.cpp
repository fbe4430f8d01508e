// The command-line tools' answers to -h, --help and options they do not know:
// the usage, on the standard output for help and on the error output for a
// wrong option, and nothing written to the folder they run in.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int status = -1;
    QString out, err;
};

ToolRun run_tool(const QString& exe, const QStringList& args, const QString& folder) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(exe, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(Tools, AnswerHelpAndRefuseUnknownOptionsCreatingNothing) {
    const char* const tools[] = {"belvaro-close", "belvaro-period",      "belvaro-mapping", "belvaro-read",
                                 "belvaro-make-receipts", "belvaro-ocr-fixtures", "belvaro-ocr-trust"};
    struct Call {
        QStringList args;
        int status;
        bool usage_on_output;  // else on the error output
    };
    // "neu" would be a folder the tool makes or reads: it must not appear.
    const Call calls[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"neu", "2026", "10", "--help"}, 0, true},
        {{"--frobnicate"}, 2, false},
        {{"neu", "2026", "10", "-x"}, 2, false},
    };
    for (const char* tool : tools) {
        const QString exe = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(tool);
        if (!QFileInfo(exe).isExecutable()) GTEST_SKIP() << tool << " is not built (BELVARO_BUILD_TOOLS is off)";
        for (const Call& call : calls) {
            const std::string what = std::string(tool) + " " + call.args.join(' ').toStdString();
            QTemporaryDir folder;
            ASSERT_TRUE(folder.isValid());
            const ToolRun r = run_tool(exe, call.args, folder.path());
            EXPECT_EQ(r.status, call.status) << what << "\n" << r.err.toStdString();
            const QString usage = QStringLiteral("usage: ") + QLatin1String(tool) + QLatin1Char(' ');
            const QString& with_usage = call.usage_on_output ? r.out : r.err;
            const QString& other = call.usage_on_output ? r.err : r.out;
            EXPECT_TRUE(with_usage.startsWith(usage) || with_usage.contains(QLatin1Char('\n') + usage))
                << what << "\nout: " << r.out.toStdString() << "\nerr: " << r.err.toStdString();
            EXPECT_TRUE(other.isEmpty()) << what << ": " << other.toStdString();
            if (!call.usage_on_output) {
                EXPECT_TRUE(r.err.contains(call.args.last())) << what << ": names the option";
            }
            EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                << what << ": " << QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
        }
    }
}

}  // namespace
