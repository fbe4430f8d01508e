// belvaro-scan-layers PDF_OR_FOLDER...
//
// For every page of the PDFs given (a folder: the PDFs directly in it, by
// name), prints what its drawing shows of its text: the largest share of the
// page one image covers, the characters drawn invisibly and visibly, and
// whether the page counts as a picture with another program's text laid over
// it ("borrowed"), which the reader then reads by OCR, or as a page whose
// text shows nothing ("invisible"), and what the look cost against its
// bounds (tokens walked, forms entered, most entries of one form, decoded
// bytes, whether it stopped at a bound). One tab-separated line a page;
// reads no settings and runs no OCR.
#include "extractor/pdf_text.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <clocale>
#include <cstdio>

using namespace belvaro::extractor;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            for (const QFileInfo& f : QDir(arg).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
                files << f.filePath();
        } else {
            files << arg;
        }
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: belvaro-scan-layers PDF_OR_FOLDER...\n");
        return 2;
    }
    std::printf("file\tpage\timage_share\thidden\tvisible\tborrowed\tinvisible\ttokens\tforms\tmost_of_a_form\tbytes\tcomplete\n");
    for (const QString& path : files) {
        try {
            const PdfFile pdf(path);
            for (int i = 0; i < pdf.page_count(); ++i) {
                const TextLayerSight s = pdf.text_layer_sight(i);
                std::printf("%s\t%d\t%.3f\t%ld\t%ld\t%s\t%s\t%ld\t%ld\t%d\t%lld\t%s\n",
                            qPrintable(QFileInfo(path).fileName()), i + 1, s.image_share, s.hidden_chars,
                            s.visible_chars, s.borrowed() ? "yes" : "no", s.invisible() ? "yes" : "no", s.cost.tokens,
                            s.cost.form_entries, s.cost.most_walks_of_a_form, (long long)s.cost.content_bytes,
                            s.complete ? "yes" : "no");
            }
        } catch (const PdfError& e) {
            std::printf("%s\t-\t-\t-\t-\t%s\n", qPrintable(QFileInfo(path).fileName()), e.what());
        }
    }
    return 0;
}
