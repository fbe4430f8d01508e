#pragma once
// A test of page text: a temporary folder, a low OCR resolution that keeps
// OCR runs quick, and a fake OCR program writing a fixed text; the OCR
// program found at start and the default settings are restored afterwards.
#include "config.h"
#include "extractor/ocr.h"
#include "extractor_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fixtures {

class PageTextTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A fake OCR program that reads its input and writes `output` as its text.
    void fake_ocr(const char* output) {
        const QString program = path("fake-ocr");
        write_script(program, QStringLiteral("cat >/dev/null\necho '%1' >\"$2.txt\"\n").arg(QString::fromLatin1(output)));
        belvaro::extractor::set_tesseract_program(program);
    }
    void SetUp() override {
        belvaro::Config config;
        config.ocr_dpi = 72;
        belvaro::publish_recognition_settings(config);
    }
    void TearDown() override {
        belvaro::extractor::use_tesseract(belvaro::extractor::init_ocr());
        belvaro::publish_recognition_settings(belvaro::Config());
    }
};

}  // namespace fixtures
