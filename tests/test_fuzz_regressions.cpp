// Every input that once made a reader of outside input fail (kept below
// fuzz/regressions/<target>/) and every seed of the fuzz corpora goes
// through the same entry point as in the fuzz build, so the fault stays
// caught in every build.
#include "../fuzz/targets.h"
#include "extractor/ocr.h"
#include "paths_sandbox.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace belvaro::fuzz {
namespace {

QStringList inputs_of(const QString& kind, const char* target) {
    QDir dir(QStringLiteral(BELVARO_FUZZ_DIR "/") + kind + QLatin1Char('/') + QLatin1String(target));
    QStringList out;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) out << dir.filePath(name);
    return out;
}

class FuzzInputs : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override {
        ocr_program_ = extractor::tesseract_program();
        extractor::set_tesseract_program(QString());  // as in the fuzz build
    }
    void TearDown() override {
        extractor::set_tesseract_program(ocr_program_);
        testing::restore_sandbox();
    }
    QString ocr_program_;
};

TEST_P(FuzzInputs, ReadWithoutFault) {
    const Target& t = GetParam();
    const QStringList seeds = inputs_of(QStringLiteral("corpus"), t.name);
    ASSERT_FALSE(seeds.isEmpty()) << "no seed corpus for " << t.name;
    for (const QString& path : seeds + inputs_of(QStringLiteral("regressions"), t.name)) {
        SCOPED_TRACE(path.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        t.run(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, FuzzInputs, ::testing::ValuesIn(targets()),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace belvaro::fuzz
