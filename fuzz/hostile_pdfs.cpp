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


// A page whose drawing is the receipt line, with one annotation whose
// normal appearance is the form `appearance` (its dictionary entries, its
// drawing); `as_state` puts it in a dictionary of states chosen by /AS.
QByteArray stamped(const QByteArray& form_entries, const QByteArray& appearance, bool as_state, Writer& w) {
    const int form = w.stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + form_entries, appearance);
    const QByteArray ap = as_state ? "<< /N << /On " + ref(form) + " /Off " + ref(w.stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", {})) +
                                         " >> >> /AS /On"
                                   : "<< /N " + ref(form) + " >>";
    const int annot = w.add("<< /Type /Annot /Subtype " + QByteArray(as_state ? "/Widget" : "/Stamp") +
                            " /Rect [100 100 300 300] /AP " + ap + " >>");
    const int content = w.stream({}, text_ops(receipt_line()));
    const int font = w.add(font_dict());
    const int pages = w.reserve();
    const int page = w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                           ref(font) + " >> >> /Contents " + ref(content) + " /Annots [" + ref(annot) + "] >>");
    w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    return w.finish(w.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
}

QByteArray stamp_saved_states(qint64 saves, bool as_state) {
    Writer w;
    const QByteArray pile = repeated("q\n", 2 * saves);
    return stamped("/Filter /FlateDecode", pile, as_state, w);
}

// Forms `depth` deep each drawing the next `fan` times, as an appearance.
QByteArray stamp_form_chain(int depth, int fan) {
    Writer w;
    int next = w.stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f\n");
    for (int i = 1; i < depth; ++i) {
        QByteArray draws;
        for (int k = 0; k < fan; ++k) draws += "/N Do ";
        next = w.stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /N " + ref(next) + " >> >>",
                        draws);
    }
    return stamped("/Resources << /XObject << /N " + ref(next) + " >> >>", "/N Do\n", false, w);
}

// A one-pixel inline image whose data runs on into the bytes "xEIq": the
// PDF library reads one byte, ends the image at that "EI" and draws
// `after`; the object library's own reading takes the rest for image data.
QByteArray after_inline_image(const QByteArray& after) {
    Writer w;
    const int content = w.stream("/Filter /FlateDecode", deflated([&](const auto& sink) {
                                     sink("BI /W 1 /H 1 /BPC 8 /CS /G ID axEIq\nQ\n");
                                     sink(after);
                                 }));
    return one_page(w, ref(content));
}

// A page of the receipt line under a page tree whose other branch loops
// (counted as none): the object library refuses every page, the PDF
// library gives the first.
QByteArray looping_branch() {
    Writer w;
    const int font = w.add(font_dict());
    const int root = w.reserve();
    const int branch = w.reserve();
    const int content = w.stream({}, text_ops(receipt_line()));
    const int page = w.add("<< /Type /Page /Parent " + ref(root) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                           ref(font) + " >> >> /Contents " + ref(content) + " >>");
    w.set(branch, "<< /Type /Pages /Parent " + ref(root) + " /Kids [" + ref(branch) + "] /Count 1 >>");
    w.set(root, "<< /Type /Pages /Kids [" + ref(page) + " " + ref(branch) + "] /Count 1 >>");
    return w.finish(w.add("<< /Type /Catalog /Pages " + ref(root) + " >>"));
}

// One image XObject (`entries`, `data`) drawn `draws` times over the page,
// under the receipt line.
QByteArray drawn_image(const QByteArray& entries, const QByteArray& data, int draws, Writer& w) {
    const int image = w.stream("/Type /XObject /Subtype /Image " + entries, data);
    QByteArray ops = text_ops(receipt_line());
    for (int i = 0; i < draws; ++i) ops += "q 612 0 0 792 0 0 cm /Im0 Do Q\n";
    const int content = w.stream({}, ops);
    return one_page(w, ref(content), "/XObject << /Im0 " + ref(image) + " >>");
}

// 100,000 × 100,000 white pixels in 13 KB: each row of a CCITT group 4
// picture that repeats the row above is one bit.
QByteArray ccitt_huge(int draws) {
    Writer w;
    return drawn_image("/Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                       "/DecodeParms << /K -1 /Columns 100000 /Rows 100000 >>",
                       QByteArray(12'500, '\xff'), draws, w);
}

QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (24 - 8 * i)) & 0xff);
    return b;
}

// A 1 × 1 JBIG2 picture whose global segments set up a generic region of
// 100,000 × 100,000 pixels.
QByteArray jbig2_huge_globals() {
    Writer w;
    const QByteArray region = be32(100'000) + be32(100'000) + be32(0) + be32(0) + QByteArray(1, '\0') + QByteArray(1, '\x01');
    const QByteArray segment = be32(1) + QByteArray("\x26\x00\x00", 3) + be32(quint32(region.size())) + region;
    const int globals = w.stream({}, segment);
    return drawn_image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode /DecodeParms "
                       "<< /JBIG2Globals " + ref(globals) + " >>",
                       QByteArray(16, '\0'), 1, w);
}

// A JPEG 2000 stream of a 100 × 100 image whose codestream claims 60,000².
QByteArray jpx_claims_huge() {
    Writer w;
    const QByteArray siz = QByteArray("\xff\x4f\xff\x51\x00\x29\x00\x00", 8) + be32(60'000) + be32(60'000) + be32(0) +
                           be32(0) + be32(60'000) + be32(60'000) + be32(0) + be32(0) + QByteArray("\x00\x01\x07\x01\x01", 5);
    return drawn_image("/Width 100 /Height 100 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode",
                       siz + QByteArray("\xff\x90", 2) + QByteArray(64, '\0') + QByteArray("\xff\xd9", 2), 1, w);
}

// A shading over the page whose colour at each point a long PostScript
// calculator program works out.
QByteArray postscript_shading() {
    Writer w;
    QByteArray program = "{ add";
    for (int i = 0; i < 500; ++i) program += " dup mul sqrt";
    program += " }";
    const int function = w.stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", program);
    const int shading = w.add("<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [612 0 0 792 0 0] "
                              "/Function " + ref(function) + " >>");
    const int content = w.stream({}, text_ops(receipt_line()) + "/Sh0 sh\n");
    return one_page(w, ref(content), "/Shading << /Sh0 " + ref(shading) + " >>");
}

// The page filled with a tiling pattern whose step is a hundredth of a point.
QByteArray tiny_tiling() {
    Writer w;
    const int pattern = w.stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 0.01 "
                                 "/YStep 0.01 /Resources << >>",
                                 "0 0 1 1 re f\n");
    const int content = w.stream({}, text_ops(receipt_line()) + "/Pattern cs /P0 scn 0 0 612 792 re f\n");
    return one_page(w, ref(content), "/Pattern << /P0 " + ref(pattern) + " >>");
}

// A small file with one object numbered 27,028,281 and no valid
// cross-reference table: the PDF library rebuilds it.
QByteArray far_object_number() {
    QByteArray out = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                     "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                     "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 27028281 0 R >> >> "
                     "/Contents 4 0 R >>\nendobj\n";
    const QByteArray ops = text_ops(receipt_line());
    out += "4 0 obj\n<< /Length " + QByteArray::number(ops.size()) + " >>\nstream\n" + ops + "\nendstream\nendobj\n";
    out += "27028281 0 obj\n" + font_dict() + "\nendobj\n";
    out += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return out;
}

// One object stream of `count` small objects that says it holds `claimed`.
QByteArray many_objects(qint64 count, qint64 claimed) {
    Writer w;
    const int content = w.stream({}, text_ops(receipt_line()));
    QByteArray head, body;
    head.reserve(int(count * 16));
    for (qint64 i = 0; i < count; ++i) {
        head += QByteArray::number(qint64(1000) + i) + ' ' + QByteArray::number(body.size()) + ' ';
        body += "0 ";
    }
    const QByteArray data = head + body;
    const QByteArray packed = deflated([&](const auto& sink) { sink(data); });
    w.add("<< /Type /ObjStm /N " + QByteArray::number(claimed) + " /First " + QByteArray::number(head.size()) +
          " /Filter /FlateDecode /Length " + QByteArray::number(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
    return one_page(w, ref(content));
}

// One page with `count` annotations (one, listed `count` times).
QByteArray many_annotations(int count) {
    Writer w;
    const int content = w.stream({}, text_ops(receipt_line()));
    const int font = w.add(font_dict());
    const int pages = w.reserve();
    const QByteArray annot = ref(w.add("<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] >>")) + ' ';
    QByteArray annots;
    for (int i = 0; i < count; ++i) annots += annot;
    const int page = w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                           ref(font) + " >> >> /Contents " + ref(content) + " /Annots [" + annots + "] >>");
    w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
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
    out.push_back({"stamp-saved-states.pdf", stamp_saved_states(saves, false)});
    out.push_back({"state-saved-states.pdf", stamp_saved_states(saves, true)});
    // The PDF library draws each of the chain's forms as often as it is
    // drawn (4^11 times 12 deep): a seed only as deep as passes the walk's
    // bound of walks per form, so that one run of it stays short.
    out.push_back({"stamp-form-chain.pdf", stamp_form_chain(scale.seed ? 5 : 12, 4)});
    out.push_back({"inline-image-then-white.pdf", after_inline_image("1 g " + text_ops(receipt_line()))});
    out.push_back({"inline-image-then-saved-states.pdf",
                   after_inline_image(text_ops(receipt_line()) + QByteArray("q\n").repeated(full ? 1'500'000 : scale.seed ? 12'000 : 200'000))});
    out.push_back({"looping-branch.pdf", looping_branch()});
    out.push_back({"ccitt-huge.pdf", ccitt_huge(1)});
    out.push_back({"ccitt-huge-four-draws.pdf", ccitt_huge(4)});
    out.push_back({"jbig2-huge-globals.pdf", jbig2_huge_globals()});
    out.push_back({"jpx-claims-huge.pdf", jpx_claims_huge()});
    out.push_back({"postscript-shading.pdf", postscript_shading()});
    out.push_back({"tiny-tiling.pdf", tiny_tiling()});
    out.push_back({"far-object-number.pdf", far_object_number()});
    // The seed holds few objects and claims one more than their bound.
    const qint64 objects = full ? 3'000'000 : 300'000;
    out.push_back({"many-objects.pdf", scale.seed ? many_objects(1'000, 100'001) : many_objects(objects, objects)});
    out.push_back({"many-annotations.pdf", many_annotations(scale.seed ? 10'001 : 100'000)});
    for (const char* how : {"mode3", "white", "tiny"})
        out.push_back({QStringLiteral("invisible-%1.pdf").arg(QLatin1String(how)), invisible_line_pdf(receipt_line(), how)});
    return out;
}

}  // namespace belvaro::hostile
