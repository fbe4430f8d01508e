#pragma once
// Reading generated PDFs back in tests: page texts, word boxes, metadata.
#include <poppler-qt6.h>

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace belvaro::testing {

struct Word {
    QString text;
    QRectF box;  // points, origin at the top left of the page
    int page = 0;
};

struct PdfRead {
    std::unique_ptr<Poppler::Document> doc;
    int pages() const { return doc ? doc->numPages() : 0; }
    QSizeF page_size(int i) const { return doc->page(i)->pageSizeF(); }
    QString page_text(int i) const { return doc->page(i)->text(QRectF()); }
    QString all_text() const {
        QString out;
        for (int i = 0; i < pages(); ++i) out += page_text(i) + QLatin1Char('\n');
        return out;
    }
    std::vector<Word> words(int i) const {
        std::vector<Word> out;
        for (const auto& b : doc->page(i)->textList()) out.push_back({b->text(), b->boundingBox(), i});
        return out;
    }
    // Page texts with every run of white space made one blank.
    QString flat_text(int i) const { return page_text(i).simplified(); }
    QString info(const char* key) const { return doc->info(QString::fromLatin1(key)); }
};

inline PdfRead read_pdf(const QByteArray& bytes) { return PdfRead{Poppler::Document::loadFromData(bytes)}; }

inline PdfRead read_pdf_file(const QString& path) { return PdfRead{Poppler::Document::load(path)}; }

}  // namespace belvaro::testing
