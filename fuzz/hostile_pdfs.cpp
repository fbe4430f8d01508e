#include "hostile_pdfs.h"

#include <zlib.h>

#include <functional>
#include <stdexcept>

namespace belvaro::hostile {

namespace {

// A receipt line long enough to be taken as the page's text layer. (Made
// on use: the files may be written while static objects are still made.)
QByteArray receipt_line() { return QByteArrayLiteral("Migros Bern 12.05.2026 Brot 3.40 Total CHF 12.50 MWST 2.6% 0.32 Karte"); }

// A PDF assembled object by object; objects count from 1.
class Writer {
public:
    int add(const QByteArray& body) {
        objects_.push_back(body);
        return int(objects_.size());
    }
    void set(int number, const QByteArray& body) { objects_[std::size_t(number - 1)] = body; }
    int reserve() { return add({}); }
    int stream(const QByteArray& dict_entries, const QByteArray& data) {
        return add("<< " + dict_entries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
                   "\nendstream");
    }
    QByteArray finish(int root) const {
        QByteArray out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
        std::vector<qsizetype> at;
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            at.push_back(out.size());
            out += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects_[i] + "\nendobj\n";
        }
        const qsizetype xref = out.size();
        out += "xref\n0 " + QByteArray::number(qulonglong(objects_.size() + 1)) + "\n0000000000 65535 f \n";
        for (const qsizetype offset : at) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects_.size() + 1)) + " /Root " +
               QByteArray::number(root) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    std::vector<QByteArray> objects_;
};

QByteArray ref(int n) { return QByteArray::number(n) + " 0 R"; }

// `produce` handed a sink for the raw bytes; their zlib stream comes back.
QByteArray deflated(const std::function<void(const std::function<void(const QByteArray&)>&)>& produce) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
    QByteArray out;
    char buffer[1 << 16];
    const auto pump = [&](const QByteArray& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    };
    produce([&](const QByteArray& chunk) { pump(chunk, Z_NO_FLUSH); });
    pump({}, Z_FINISH);
    deflateEnd(&z);
    return out;
}

// `unit` repeated until `bytes` are written, deflated.
QByteArray repeated(const QByteArray& unit, qint64 bytes) {
    return deflated([&](const auto& sink) {
        QByteArray chunk;
        while (chunk.size() < (1 << 20)) chunk += unit;
        for (qint64 done = 0; done < bytes; done += chunk.size()) sink(chunk);
    });
}

QByteArray text_ops(const QByteArray& line, const QByteArray& state = {}) {
    return "BT /F1 12 Tf " + state + " 72 720 Td (" + line + ") Tj ET\n";
}

QByteArray font_dict() { return QByteArrayLiteral("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"); }

// One document of pages sharing `resources`; `contents` per page.
QByteArray pages_pdf(Writer& w, const std::vector<QByteArray>& contents, const QByteArray& resources) {
    const int pages = w.reserve();
    QByteArray kids;
    for (const QByteArray& c : contents) {
        kids += ref(w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources " +
                          resources + " /Contents " + c + " >>")) +
                " ";
    }
    w.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qulonglong(contents.size())) + " >>");
    return w.finish(w.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
}

QByteArray one_page(Writer& w, const QByteArray& content_ref, const QByteArray& extra_resources = {}) {
    const int font = w.add(font_dict());
    return pages_pdf(w, {content_ref}, "<< /Font << /F1 " + ref(font) + " >> " + extra_resources + " >>");
}

// Forms without a /BBox, `depth` deep, each drawing the next `fan` times.
QByteArray form_chain(int depth, int fan) {
    Writer w;
    int next = w.stream("/Type /XObject /Subtype /Form", text_ops("x"));
    const int font = w.add(font_dict());
    for (int i = 1; i < depth; ++i) {
        QByteArray draws;
        for (int k = 0; k < fan; ++k) draws += "/N Do ";
        next = w.stream("/Type /XObject /Subtype /Form /Resources << /Font << /F1 " + ref(font) +
                            " >> /XObject << /N " + ref(next) + " >> >>",
                        draws);
    }
    const int content = w.stream({}, text_ops(receipt_line()) + "/N Do\n");
    return pages_pdf(w, {ref(content)},
                     "<< /Font << /F1 " + ref(font) + " >> /XObject << /N " + ref(next) + " >> >>");
}

QByteArray inflating_stream(qint64 bytes) {
    Writer w;
    const int first = w.stream({}, text_ops(receipt_line()));
    const int second = w.stream("/Filter /FlateDecode", repeated("                ", bytes));
    return one_page(w, "[" + ref(first) + " " + ref(second) + "]");
}

QByteArray flate_content(const QByteArray& head, const QByteArray& unit, qint64 bytes) {
    Writer w;
    const int text = w.stream({}, head);
    const int pile = w.stream("/Filter /FlateDecode", repeated(unit, bytes));
    return one_page(w, "[" + ref(text) + " " + ref(pile) + "]");
}

QByteArray huge_numbers() {
    Writer w;
    const QByteArray big = "1" + QByteArray(400, '0') + ".5";
    const QByteArray ops = "BT /F1 12 Tf 72 720 Td 99999999999 Tr (" + receipt_line() + ") Tj 1e300 Tr (" + receipt_line() +
                           ") Tj -99999999999999999999 Tr (x) Tj " + big + " Tr (x) Tj " + big + " Tz " + big +
                           " Tc " + big + " 0 Td (x) Tj ET\n" + big + " 0 0 " + big + " 0 0 cm";
    const int content = w.stream({}, ops);
    return one_page(w, ref(content));
}

// A page whose short text goes to OCR, drawing a full-page picture `draws` times.
QByteArray costly_drawing(int draws) {
    Writer w;
    const int image = w.stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                               "/BitsPerComponent 8 /Interpolate true",
                               QByteArray("\x10\xf0\xf0\x10", 4));
    const int content = w.stream("/Filter /FlateDecode", deflated([&](const auto& sink) {
                                     QByteArray ops;
                                     for (int i = 0; i < draws; ++i) ops += "q 612 0 0 792 0 0 cm /Im0 Do Q\n";
                                     sink(ops);
                                 }));
    return one_page(w, ref(content), "/XObject << /Im0 " + ref(image) + " >>");
}

// Pages sharing one picture of `width` × `height` RGB pixels whose data
// stops short: drawing it still scales every row.
QByteArray huge_picture(int pages, int width, int height) {
    Writer w;
    const int image = w.stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " +
                                   QByteArray::number(height) +
                                   " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                               repeated(QByteArray(4096, '\x80'), qint64(8) << 20));
    const int content = w.stream({}, "q 612 0 0 792 0 0 cm /Im0 Do Q\n");
    const int font = w.add(font_dict());
    return pages_pdf(w, std::vector<QByteArray>(std::size_t(pages), ref(content)),
                     "<< /Font << /F1 " + ref(font) + " >> /XObject << /Im0 " + ref(image) + " >> >>");
}

QByteArray blank_pages(int pages) {
    Writer w;
    const int content = w.stream({}, {});
    return pages_pdf(w, std::vector<QByteArray>(std::size_t(pages), ref(content)), "<< >>");
}

QByteArray content_no_stream() {
    Writer w;
    const int dict = w.add("<< /Length 12 /Note (no stream) >>");
    return one_page(w, ref(dict));
}

QByteArray looping_tree() {
    Writer w;
    const int font = w.add(font_dict());
    const int pages = w.reserve();
    const int content = w.stream({}, text_ops(receipt_line()));
    const int page = w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                           ref(font) + " >> >> /Contents " + ref(content) + " >>");
    w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + " " + ref(pages) + "] /Count 2 >>");
    return w.finish(w.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
}

}  // namespace

QByteArray invisible_line_pdf(const QByteArray& line, const QByteArray& how) {
    Writer w;
    QByteArray ops;
    if (how == "mode3") ops = text_ops(line, "3 Tr");
    else if (how == "white") ops = "1 g " + text_ops(line);
    else if (how == "tiny") ops = "BT /F1 1 Tf 72 720 Td (" + line + ") Tj ET\n";
    else ops = text_ops(line);
    const int content = w.stream({}, ops);
    return one_page(w, ref(content));
}

std::vector<HostilePdf> hostile_pdfs(Scale scale) {
    const bool full = scale.full;
    std::vector<HostilePdf> out;
    out.push_back({"form-chain-12x3.pdf", form_chain(12, 3)});
    out.push_back({"form-chain-12x4.pdf", form_chain(12, 4)});
    out.push_back({"form-chain-8x8.pdf", form_chain(8, 8)});
    out.push_back({"inflates.pdf", inflating_stream(full ? qint64(1) << 30 : qint64(72) << 20)});
    const qint64 saves = full ? 20'000'000 : scale.seed ? 12'000 : 3'000'000;
    out.push_back({"saved-states.pdf", flate_content(text_ops(receipt_line()), "q\n", 2 * saves)});
    out.push_back({"bad-operands.pdf", flate_content(text_ops(receipt_line()), "1 Tj\n", 6'000'000)});
    out.push_back({"huge-numbers.pdf", huge_numbers()});
    out.push_back({"costly-drawing.pdf", costly_drawing(30'000)});
    out.push_back({"huge-picture.pdf", huge_picture(4, 60'000, 20'000)});
    out.push_back({"blank-pages.pdf", blank_pages(full ? 10'000 : 300)});
    out.push_back({"content-no-stream.pdf", content_no_stream()});
    out.push_back({"looping-tree.pdf", looping_tree()});
    for (const char* how : {"mode3", "white", "tiny"})
        out.push_back({QStringLiteral("invisible-%1.pdf").arg(QLatin1String(how)), invisible_line_pdf(receipt_line(), how)});
    return out;
}

}  // namespace belvaro::hostile
