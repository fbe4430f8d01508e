// Prints an HTML manual to PDF, offscreen: manual_pdf <in.html> <out.pdf>.
// Run by the build so the PDF manuals beside the program always match the
// HTML ones the help page shows.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv) {
    // Never needs a display, also where one is configured but absent.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: manual_pdf <in.html> <out.pdf>\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    const QString html = QString::fromUtf8(file.readAll());

    const QString tmp = out + QStringLiteral(".tmp");
    QFile::remove(tmp);
    {
        QTextDocument doc;
        doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(in).absolutePath() + QLatin1Char('/')));
        doc.setDefaultStyleSheet(QStringLiteral("body { font-size: 10pt; } h1 { font-size: 18pt; } "
                                                "h2 { font-size: 13pt; margin-top: 14px; }"));
        doc.setHtml(html);
        QPdfWriter writer(tmp);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));
        writer.setCreator(QStringLiteral("Belvaro"));
        doc.print(&writer);
    }
    if (QFileInfo(tmp).size() <= 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(tmp));
        QFile::remove(tmp);
        return 1;
    }
    QFile::remove(out);
    if (!QFile::rename(tmp, out)) {
        std::fprintf(stderr, "cannot rename %s to %s\n", qPrintable(tmp), argv[2]);
        QFile::remove(tmp);
        return 1;
    }
    return 0;
}
