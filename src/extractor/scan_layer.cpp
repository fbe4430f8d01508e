#include "extractor/scan_layer.h"

#include "extractor/capped_sink.h"

#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace belvaro::extractor {

namespace {

using Rgb = std::array<double, 3>;

// Form XObjects drawn inside each other deeper than this are not followed.
constexpr int kMaxFormDepth = 12;
// Graphics states saved with "q" and not yet restored that are kept; deeper
// ones are counted, so "Q" still pairs with its "q".
constexpr std::size_t kMaxSavedStates = 1024;
// Operands kept before an operator: no operator takes more.
constexpr std::size_t kMaxOperands = 64;
// The page is bucketed in a grid of this many cells a side, so an image
// drawn checks only the shows standing where it covers.
constexpr int kGridCells = 16;
// The operator that stands for an inline image once its data is cut from
// the drawing, after its width and height (see cut_inline_images).
constexpr const char* kInlineImageOp = "BI";

enum class Space { Gray, Rgb, Cmyk, Other };

struct Colour {
    Space space = Space::Gray;
    std::array<double, 4> c{0.0, 0.0, 0.0, 0.0};

    std::optional<Rgb> rgb() const {
        const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
        switch (space) {
        case Space::Gray: return Rgb{unit(c[0]), unit(c[0]), unit(c[0])};
        case Space::Rgb: return Rgb{unit(c[0]), unit(c[1]), unit(c[2])};
        case Space::Cmyk: {
            const double k = 1.0 - unit(c[3]);
            return Rgb{(1.0 - unit(c[0])) * k, (1.0 - unit(c[1])) * k, (1.0 - unit(c[2])) * k};
        }
        case Space::Other: break;
        }
        return std::nullopt;
    }
};

// The parts of the graphics state that decide whether text shows.
struct GState {
    QTransform ctm;
    Colour fill, stroke;
    double font_size = 0.0;
    bool two_byte_codes = false;  // a composite font: two bytes a character
    int render_mode = 0;
    double h_scale = 1.0;
    double leading = 0.0;
    double char_space = 0.0;
};

// One string shown.
struct Show {
    long chars = 0;
    QPolygonF box;  // roughly where it stands on the page
    std::optional<Rgb> colour;
    bool hidden = false;
};

struct Walk {
    QRectF page_box;
    double image_share = 0.0;
    std::vector<Show> shows;
    // Per grid cell, the shows not yet hidden whose centre lies in it.
    std::vector<std::vector<std::size_t>> cells = std::vector<std::vector<std::size_t>>(kGridCells * kGridCells);
    std::set<QPDFObjGen> forms_open;  // the form XObjects being walked, against cycles
    std::map<QPDFObjGen, int> form_walks;
    WalkCost cost;
    long open_saves = 0;
    bool over_budget = false;
    QPDFObjectHandle scratch;  // a stream that takes each decoded drawing in turn

    // A point no number places (a matrix of infinities gives NaN) falls in
    // the first cell.
    int cell_of(double v, double lo, double size) const {
        const double at = (v - lo) / size * kGridCells;
        if (std::isnan(at)) return 0;
        return int(std::clamp(at, 0.0, double(kGridCells - 1)));
    }
    void file(std::size_t show) {
        const QPointF c = shows[show].box.boundingRect().center();
        cells[std::size_t(cell_of(c.y(), page_box.top(), page_box.height()) * kGridCells +
                          cell_of(c.x(), page_box.left(), page_box.width()))]
            .push_back(show);
    }
    // Hides the shows whose centre lies within `quad`.
    void cover(const QPolygonF& quad) {
        const QRectF r = quad.boundingRect().intersected(page_box);
        if (r.isEmpty()) return;
        const int x0 = cell_of(r.left(), page_box.left(), page_box.width());
        const int x1 = cell_of(r.right(), page_box.left(), page_box.width());
        const int y0 = cell_of(r.top(), page_box.top(), page_box.height());
        const int y1 = cell_of(r.bottom(), page_box.top(), page_box.height());
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                std::vector<std::size_t>& cell = cells[std::size_t(y * kGridCells + x)];
                for (std::size_t i = 0; i < cell.size();) {
                    Show& s = shows[cell[i]];
                    if (quad.containsPoint(s.box.boundingRect().center(), Qt::OddEvenFill)) {
                        s.hidden = true;
                        cell[i] = cell.back();
                        cell.pop_back();
                    } else {
                        ++i;
                    }
                }
            }
        }
    }
};

double num(QPDFObjectHandle o) {
    if (!o.isNumber()) return 0.0;
    const double v = o.getNumericValue();
    return std::isfinite(v) ? v : 0.0;
}

// A matrix written as an array of six numbers; the identity for anything else.
QTransform matrix_of(QPDFObjectHandle m) {
    if (!m.isArray() || m.getArrayNItems() != 6) return {};
    return QTransform(num(m.getArrayItem(0)), num(m.getArrayItem(1)), num(m.getArrayItem(2)), num(m.getArrayItem(3)),
                      num(m.getArrayItem(4)), num(m.getArrayItem(5)));
}

// A PDF number as an integer, clamped into `lo`..`hi` first (NaN gives `lo`).
int whole(double v, int lo, int hi) {
    return std::isnan(v) ? lo : int(std::clamp(std::trunc(v), double(lo), double(hi)));
}

double polygon_area(const QPolygonF& p) {
    double a = 0.0;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QPointF& u = p[i];
        const QPointF& v = p[(i + 1) % p.size()];
        a += u.x() * v.y() - v.x() * u.y();
    }
    return std::abs(a) / 2.0;
}

// The colour space a "cs"/"CS" name stands for.
Space space_named(const std::string& name, QPDFObjectHandle resources) {
    if (name == "/DeviceGray" || name == "/G") return Space::Gray;
    if (name == "/DeviceRGB" || name == "/RGB") return Space::Rgb;
    if (name == "/DeviceCMYK" || name == "/CMYK") return Space::Cmyk;
    if (!resources.isDictionary()) return Space::Other;
    QPDFObjectHandle cs = resources.getKey("/ColorSpace");
    if (!cs.isDictionary()) return Space::Other;
    cs = cs.getKey(name);
    if (cs.isName()) return cs.getName() == name ? Space::Other : space_named(cs.getName(), QPDFObjectHandle());
    // An ICC profile stands for a device space of as many components.
    if (cs.isArray() && cs.getArrayNItems() >= 2 && cs.getArrayItem(0).isNameAndEquals("/ICCBased")) {
        QPDFObjectHandle profile = cs.getArrayItem(1);
        if (profile.isStream()) {
            QPDFObjectHandle n = profile.getDict().getKey("/N");
            if (n.isInteger()) {
                switch (n.getIntValue()) {
                case 1: return Space::Gray;
                case 3: return Space::Rgb;
                case 4: return Space::Cmyk;
                default: break;
                }
            }
        }
    }
    return Space::Other;
}


// ---- What one drawing operator costs the PDF library -----------------------

// The first `most` bytes of a stream, decoded as far as the object library
// can (`raw`: as they stand in the file); what came before a fault counts.
std::string stream_head(QPDFObjectHandle stream, qint64 most, bool raw) {
    std::string out;
    if (!stream.isStream()) return out;
    CappedSink sink(out, most);
    try {
        stream.pipeStreamData(&sink, nullptr, 0, raw ? qpdf_dl_none : qpdf_dl_generalized, true, false);
    } catch (const std::exception&) {
    }
    return out;
}

quint32 be32(const std::string& b, std::size_t at) {
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8 |
           quint32(quint8(b[at + 3]));
}

// The pixels of the largest region or page a JBIG2 segment stream (without
// file header) sets up: the decoder makes a bitmap of each.
double jbig2_region_pixels(const std::string& b) {
    double most = 0.0;
    std::size_t at = 0;
    for (int segments = 0; at + 6 <= b.size() && segments < 100'000; ++segments) {
        const quint32 number = be32(b, at);
        at += 4;
        const int flags = quint8(b[at++]);
        const int type = flags & 0x3f;
        quint32 referred = quint8(b[at]) >> 5;
        if (referred == 7) {
            if (at + 4 > b.size()) break;
            referred = be32(b, at) & 0x1fffffff;
            at += 4 + (std::size_t(referred) + 8) / 8;
        } else {
            at += 1;
        }
        // The numbers of the segments referred to take as many bytes as
        // this segment's own number needs.
        const std::size_t ref_size = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        at += std::size_t(referred) * ref_size;
        at += (flags & 0x40) ? 4 : 1;
        if (at + 4 > b.size()) break;
        const quint32 length = be32(b, at);
        at += 4;
        const bool region = (type >= 4 && type <= 7) || (type >= 20 && type <= 23) || (type >= 36 && type <= 43) || type == 48;
        if (region && at + 8 <= b.size()) {
            const quint32 w = be32(b, at), h = be32(b, at + 4);
            if (!(type == 48 && h == 0xffffffffu)) most = std::max(most, double(w) * double(h));
        }
        if (length == 0xffffffffu || at + length > b.size()) break;
        at += length;
    }
    return most;
}

// The size a JPEG 2000 codestream claims (its SIZ marker), 0 when none is found.
double jpx_claimed_pixels(const std::string& b) {
    const std::size_t at = b.find("\xff\x4f\xff\x51");
    if (at == std::string::npos || at + 24 > b.size()) return 0.0;
    const double w = double(be32(b, at + 8)) - double(be32(b, at + 16));
    const double h = double(be32(b, at + 12)) - double(be32(b, at + 20));
    return w > 0.0 && h > 0.0 ? w * h : 0.0;
}

bool has_filter(QPDFObjectHandle dict, const char* name) {
    QPDFObjectHandle f = dict.getKey("/Filter");
    if (f.isName()) return f.getName() == name;
    if (f.isArray()) {
        for (QPDFObjectHandle item : f.getArrayAsVector())
            if (item.isNameAndEquals(name)) return true;
    }
    return false;
}

QPDFObjectHandle first_dict(QPDFObjectHandle o) {
    if (o.isArray() && o.getArrayNItems() > 0) o = o.getArrayItem(0);
    return o.isDictionary() ? o : QPDFObjectHandle::newNull();
}

// The pixels the PDF library decodes to draw an image XObject: its stated
// size, the rows of a CCITT stream, a JPEG 2000 codestream's claimed size,
// the JBIG2 regions of the image and of its global segments, and its soft
// mask.
double image_pixels(QPDFObjectHandle image, int depth = 0) {
    if (!image.isStream()) return 0.0;
    QPDFObjectHandle dict = image.getDict();
    const auto number = [](QPDFObjectHandle o) { return o.isNumber() ? std::max(0.0, num(o)) : 0.0; };
    const double w = number(dict.getKey("/Width")), h = number(dict.getKey("/Height"));
    double most = w * h;
    QPDFObjectHandle parms = first_dict(dict.getKey("/DecodeParms"));
    if (has_filter(dict, "/CCITTFaxDecode")) {
        const double columns = parms.isDictionary() && parms.hasKey("/Columns") ? number(parms.getKey("/Columns")) : 1728.0;
        const double rows = parms.isDictionary() ? number(parms.getKey("/Rows")) : 0.0;
        most = std::max(most, columns * std::max(rows, h));
    }
    constexpr qint64 kHead = qint64(1) << 16;
    if (has_filter(dict, "/JPXDecode")) most = std::max(most, jpx_claimed_pixels(stream_head(image, kHead, true)));
    if (has_filter(dict, "/JBIG2Decode")) {
        most = std::max(most, jbig2_region_pixels(stream_head(image, kHead * 16, true)));
        if (parms.isDictionary())
            most = std::max(most, jbig2_region_pixels(stream_head(parms.getKey("/JBIG2Globals"), kHead * 16, false)));
    }
    if (depth == 0) most = std::max(most, image_pixels(dict.getKey("/SMask"), 1));
    return most;
}

// The operators of a function's PostScript calculator programs (type 4),
// stitched (type 3) and listed ones included; 0 for functions without one.
double calculator_operators(QPDFObjectHandle function, int depth = 0) {
    if (depth > 4) return 0.0;
    if (function.isArray()) {
        double sum = 0.0;
        for (int i = 0; i < std::min(function.getArrayNItems(), 64); ++i)
            sum += calculator_operators(function.getArrayItem(i), depth + 1);
        return sum;
    }
    QPDFObjectHandle dict = function.isStream() ? function.getDict() : function;
    if (!dict.isDictionary()) return 0.0;
    QPDFObjectHandle type = dict.getKey("/FunctionType");
    if (type.isInteger() && type.getIntValue() == 3) return calculator_operators(dict.getKey("/Functions"), depth + 1);
    if (!type.isInteger() || type.getIntValue() != 4) return 0.0;
    const std::string program = stream_head(function, qint64(1) << 20, false);
    double words = 0.0;
    bool in_word = false;
    for (const char c : program) {
        const bool part = !std::isspace(static_cast<unsigned char>(c)) && c != '{' && c != '}';
        if (part && !in_word) ++words;
        in_word = part;
    }
    return std::max(words, 1.0);
}

void walk_drawing(Walk& walk, const std::vector<QPDFObjectHandle>& streams, QPDFObjectHandle resources,
                  QPDFObjectHandle::ParserCallbacks& walker);

class Walker : public QPDFObjectHandle::ParserCallbacks {
public:
    Walker(Walk& walk, QPDFObjectHandle resources, GState start, int depth)
        : walk_(walk), resources_(std::move(resources)), gs_(std::move(start)), depth_(depth) {}

    void handleObject(QPDFObjectHandle obj) override {
        if (walk_.over_budget || ++walk_.cost.tokens > MAX_WALK_TOKENS) {
            walk_.over_budget = true;
            terminateParsing();
            return;
        }
        if (!obj.isOperator()) {
            if (operands_.size() >= kMaxOperands) operands_.erase(operands_.begin());
            operands_.push_back(std::move(obj));
            return;
        }
        const std::string op = obj.getOperatorValue();
        operate(op);
        operands_.clear();
    }
    void handleEOF() override {}

private:
    Walk& walk_;
    QPDFObjectHandle resources_;
    GState gs_;
    int depth_;
    std::vector<GState> saved_;
    std::size_t unsaved_ = 0;  // "q" beyond kMaxSavedStates, not kept
    std::vector<QPDFObjectHandle> operands_;
    QTransform tm_, tlm_;

    bool has(std::size_t n) const { return operands_.size() >= n; }
    double arg(std::size_t i) const { return i < operands_.size() ? num(operands_[i]) : 0.0; }
    QTransform matrix_args() const {
        const std::size_t b = operands_.size() - 6;
        return QTransform(arg(b), arg(b + 1), arg(b + 2), arg(b + 3), arg(b + 4), arg(b + 5));
    }
    QPDFObjectHandle resource(const char* kind, QPDFObjectHandle name) {
        if (!name.isName() || !resources_.isDictionary()) return QPDFObjectHandle::newNull();
        QPDFObjectHandle dict = resources_.getKey(kind);
        return dict.isDictionary() ? dict.getKey(name.getName()) : QPDFObjectHandle::newNull();
    }

    void next_line(double tx, double ty) {
        tlm_ = QTransform::fromTranslate(tx, ty) * tlm_;
        tm_ = tlm_;
    }

    static void set_colour(Colour& colour, Space space, const std::vector<QPDFObjectHandle>& values) {
        colour.space = space;
        for (std::size_t i = 0; i < colour.c.size(); ++i) colour.c[i] = i < values.size() ? num(values[i]) : 0.0;
    }

    void set_components(Colour& colour) {
        const std::size_t wanted = colour.space == Space::Gray ? 1 : colour.space == Space::Rgb ? 3 : 4;
        if (colour.space == Space::Other || operands_.size() < wanted) {
            colour.space = Space::Other;
            return;
        }
        for (std::size_t i = 0; i < wanted; ++i) colour.c[i] = num(operands_[i]);
    }

    void operate(const std::string& op) {
        if (op == "q") {
            if (saved_.size() < kMaxSavedStates) saved_.push_back(gs_);
            else ++unsaved_;
            walk_.cost.most_open_saves = std::max(walk_.cost.most_open_saves, ++walk_.open_saves);
            // Past this bound the page is not given to the PDF library
            // whatever follows: the rest of its drawing is not walked.
            if (walk_.open_saves > MAX_OPEN_SAVES) {
                walk_.over_budget = true;
                terminateParsing();
            }
        } else if (op == "Q") {
            if (!saved_.empty() || unsaved_ > 0) --walk_.open_saves;
            if (unsaved_ > 0) {
                --unsaved_;
            } else if (!saved_.empty()) {
                gs_ = saved_.back();
                saved_.pop_back();
            }
        } else if (op == "cm" && has(6)) {
            gs_.ctm = matrix_args() * gs_.ctm;
        } else if (op == "BT") {
            tm_ = tlm_ = QTransform();
        } else if (op == "Tf" && has(2)) {
            gs_.font_size = arg(1);
            QPDFObjectHandle font = resource("/Font", operands_[0]);
            gs_.two_byte_codes = font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type0");
        } else if (op == "Tr" && has(1)) {
            gs_.render_mode = whole(arg(0), -1, 8);
        } else if (op == "Tz" && has(1)) {
            gs_.h_scale = arg(0) / 100.0;
        } else if (op == "TL" && has(1)) {
            gs_.leading = arg(0);
        } else if (op == "Tc" && has(1)) {
            gs_.char_space = arg(0);
        } else if (op == "Td" && has(2)) {
            next_line(arg(0), arg(1));
        } else if (op == "TD" && has(2)) {
            gs_.leading = -arg(1);
            next_line(arg(0), arg(1));
        } else if (op == "Tm" && has(6)) {
            tm_ = tlm_ = matrix_args();
        } else if (op == "T*") {
            next_line(0.0, -gs_.leading);
        } else if (op == "Tj" && has(1)) {
            show(operands_[0]);
        } else if (op == "'" && has(1)) {
            next_line(0.0, -gs_.leading);
            show(operands_[0]);
        } else if (op == "\"" && has(3)) {
            gs_.char_space = arg(1);
            next_line(0.0, -gs_.leading);
            show(operands_[2]);
        } else if (op == "TJ" && has(1) && operands_[0].isArray()) {
            for (QPDFObjectHandle item : operands_[0].getArrayAsVector()) {
                if (item.isString()) show(item);
                else if (item.isNumber()) tm_ = QTransform::fromTranslate(-num(item) / 1000.0 * gs_.font_size * gs_.h_scale, 0.0) * tm_;
            }
        } else if (op == "g" || op == "G" || op == "rg" || op == "RG" || op == "k" || op == "K") {
            const char kind = char(std::tolower(static_cast<unsigned char>(op[0])));
            const Space space = kind == 'g' ? Space::Gray : kind == 'r' ? Space::Rgb : Space::Cmyk;
            set_colour(op[0] == kind ? gs_.fill : gs_.stroke, space, operands_);
        } else if ((op == "cs" || op == "CS") && has(1) && operands_[0].isName()) {
            Colour& colour = op == "cs" ? gs_.fill : gs_.stroke;
            colour.space = space_named(operands_[0].getName(), resources_);
            colour.c = {0.0, 0.0, 0.0, colour.space == Space::Cmyk ? 1.0 : 0.0};
        } else if (op == "sc" || op == "scn" || op == "SC" || op == "SCN") {
            set_components(op[0] == 's' ? gs_.fill : gs_.stroke);
            if (has(1) && operands_.back().isName()) paint_pattern(resource("/Pattern", operands_.back()));
        } else if (op == "Do" && has(1)) {
            draw_xobject(operands_[0]);
        } else if (op == kInlineImageOp && has(2)) {
            paint_image(arg(operands_.size() - 2) * arg(operands_.size() - 1));
        } else if (op == "sh" && has(1)) {
            paint_shading(resource("/Shading", operands_.back()));
        }
    }

    // Stops the walk at once when `costly`: the PDF library is not given the page.
    void refuse_if(bool costly) {
        if (!costly) return;
        walk_.over_budget = true;
        terminateParsing();
    }

    void paint_image(double pixels) {
        walk_.cost.most_image_pixels = std::max(walk_.cost.most_image_pixels, pixels);
        refuse_if(pixels > MAX_IMAGE_PIXELS);
    }

    // The page at 300 dpi: what a shading or a pattern covers at the most
    // (the clip is not followed).
    double page_pixels() const { return walk_.page_box.width() * walk_.page_box.height() * (300.0 / 72.0) * (300.0 / 72.0); }

    void paint_shading(QPDFObjectHandle shading) {
        QPDFObjectHandle dict = shading.isStream() ? shading.getDict() : shading;
        if (!dict.isDictionary()) return;
        const double work = page_pixels() * calculator_operators(dict.getKey("/Function"));
        if (work > MAX_SHADING_WORK) {
            walk_.cost.costly_fill = true;
            refuse_if(true);
        }
    }

    void paint_pattern(QPDFObjectHandle pattern) {
        QPDFObjectHandle dict = pattern.isStream() ? pattern.getDict() : pattern;
        if (!dict.isDictionary()) return;
        QPDFObjectHandle type = dict.getKey("/PatternType");
        if (type.isInteger() && type.getIntValue() == 2) {
            paint_shading(dict.getKey("/Shading"));
            return;
        }
        if (!type.isInteger() || type.getIntValue() != 1) return;
        const QTransform m = matrix_of(dict.getKey("/Matrix"));
        // The area of one tile on the page, from the steps through the matrix.
        const double tile = std::abs(num(dict.getKey("/XStep")) * num(dict.getKey("/YStep")) * m.determinant());
        const double page_area = walk_.page_box.width() * walk_.page_box.height();
        if (tile > 0.0 && page_area / tile > MAX_PATTERN_TILES) {
            walk_.cost.costly_fill = true;
            refuse_if(true);
        }
    }

    void show(QPDFObjectHandle string) {
        if (!string.isString()) return;
        const std::string bytes = string.getStringValue();
        const long codes = long(gs_.two_byte_codes ? bytes.size() / 2 : bytes.size());
        long chars = codes;
        if (!gs_.two_byte_codes) chars = long(std::count_if(bytes.begin(), bytes.end(), [](char c) { return c != ' '; }));
        // The width is guessed at half an em a character: where the string
        // stands matters here, not to the point.
        const double size = gs_.font_size;
        const double width = double(codes) * (0.5 * size + gs_.char_space) * gs_.h_scale;
        const QTransform to_page = tm_ * gs_.ctm;
        tm_ = QTransform::fromTranslate(width, 0.0) * tm_;
        if (chars == 0) return;

        Show s;
        s.chars = chars;
        s.box = to_page.map(QPolygonF(QRectF(0.0, 0.0, width, size)));
        const QPointF up = to_page.map(QPointF(0.0, size)) - to_page.map(QPointF(0.0, 0.0));
        const double height = std::hypot(up.x(), up.y());
        if (!walk_.page_box.intersects(s.box.boundingRect()) && !walk_.page_box.contains(s.box.boundingRect().center()))
            return;  // off the page: neither seen nor read
        const int mode = gs_.render_mode;
        s.hidden = mode == 3 || mode == 7 || !(height >= MIN_VISIBLE_TEXT_PT);
        s.colour = (mode == 1 || mode == 5 ? gs_.stroke : gs_.fill).rgb();
        const bool shown = !s.hidden;
        walk_.shows.push_back(std::move(s));
        if (shown) walk_.file(walk_.shows.size() - 1);
    }

    void draw_xobject(QPDFObjectHandle name) {
        QPDFObjectHandle xobject = resource("/XObject", name);
        if (!xobject.isStream()) return;
        QPDFObjectHandle dict = xobject.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (subtype.isNameAndEquals("/Image")) {
            paint_image(image_pixels(xobject));
            if (walk_.over_budget) return;
            const QPolygonF quad = gs_.ctm.map(QPolygonF(QRectF(0.0, 0.0, 1.0, 1.0)));
            const QPolygonF on_page = quad.intersected(QPolygonF(walk_.page_box));
            const double page_area = walk_.page_box.width() * walk_.page_box.height();
            if (page_area > 0.0) walk_.image_share = std::max(walk_.image_share, polygon_area(on_page) / page_area);
            // An opaque picture drawn over text hides it.
            const bool opaque = !dict.hasKey("/SMask") && !dict.hasKey("/Mask") && !dict.getKey("/ImageMask").isBool();
            if (opaque) walk_.cover(quad);
            return;
        }
        if (!subtype.isNameAndEquals("/Form")) return;
        enter_form(xobject, matrix_of(dict.getKey("/Matrix")) * gs_.ctm);
    }

public:
    // Walks the form `xobject` drawn with `ctm` (its own matrix included),
    // within the page's bounds.
    void enter_form(QPDFObjectHandle xobject, const QTransform& ctm) {
        if (depth_ >= kMaxFormDepth) return;
        const QPDFObjGen id = xobject.getObjGen();
        if (walk_.forms_open.count(id)) return;
        int& walks = walk_.form_walks[id];
        if (++walk_.cost.form_entries > MAX_FORM_ENTRIES || walks >= MAX_WALKS_PER_FORM) {
            walk_.over_budget = true;
            return;
        }
        ++walks;
        walk_.cost.most_walks_of_a_form = std::max(walk_.cost.most_walks_of_a_form, walks);
        walk_.forms_open.insert(id);
        GState inner = gs_;
        inner.ctm = ctm;
        QPDFObjectHandle own = xobject.getDict().getKey("/Resources");
        QPDFObjectHandle resources = own.isDictionary() ? own : resources_;
        Walker form(walk_, resources, inner, depth_ + 1);
        walk_drawing(walk_, {xobject}, resources, form);
        walk_.forms_open.erase(id);
    }
};


// A number token's value (0 for another token or a number no double holds).
double token_number(const QPDFTokenizer::Token& t) {
    if (t.getType() != QPDFTokenizer::tt_integer && t.getType() != QPDFTokenizer::tt_real) return 0.0;
    const std::string& text = t.getValue();
    const char* first = text.data();
    if (first != text.data() + text.size() && *first == '+') ++first;
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), v, std::chars_format::fixed);
    return ec == std::errc() && std::isfinite(v) ? v : 0.0;
}

// The bytes of one row of an inline image's data as the PDF library reads
// it unfiltered, from its entries; 0 when they do not tell (a filter, an
// unknown colour space).
double inline_row_bytes(const std::map<std::string, QPDFTokenizer::Token>& entries,
                        const std::map<std::string, std::string>& array_heads, QPDFObjectHandle resources) {
    const auto value = [&](const char* short_key, const char* long_key) -> const QPDFTokenizer::Token* {
        for (const char* key : {short_key, long_key}) {
            const auto at = entries.find(key);
            if (at != entries.end()) return &at->second;
        }
        return nullptr;
    };
    const auto number = [](const QPDFTokenizer::Token* t) { return t ? std::max(0.0, token_number(*t)) : 0.0; };
    if (value("/F", "/Filter") || array_heads.count("/F") || array_heads.count("/Filter")) return 0.0;
    const double width = number(value("/W", "/Width"));
    const QPDFTokenizer::Token* mask = value("/IM", "/ImageMask");
    if (mask && mask->getType() == QPDFTokenizer::tt_bool && mask->getValue() == "true") return std::ceil(width / 8.0);
    double comps = 0.0;
    std::string cs;
    if (const QPDFTokenizer::Token* t = value("/CS", "/ColorSpace"); t && t->getType() == QPDFTokenizer::tt_name) cs = t->getValue();
    for (const char* key : {"/CS", "/ColorSpace"})
        if (array_heads.count(key)) cs = array_heads.at(key);
    if (cs == "/G" || cs == "/DeviceGray" || cs == "/CalGray" || cs == "/I" || cs == "/Indexed") comps = 1;
    else if (cs == "/RGB" || cs == "/DeviceRGB" || cs == "/CalRGB") comps = 3;
    else if (cs == "/CMYK" || cs == "/DeviceCMYK") comps = 4;
    else if (!cs.empty()) {
        const Space named = space_named(cs, resources);
        comps = named == Space::Gray ? 1 : named == Space::Rgb ? 3 : named == Space::Cmyk ? 4 : 0;
    }
    const double bits = number(value("/BPC", "/BitsPerComponent"));
    return std::ceil(width * comps * bits / 8.0);
}

// Cuts the inline images out of decoded drawing `data` as the PDF library
// reads them: after "ID" and one byte, the data the image's entries make it
// take (none for a filtered image), then everything up to the first "EI"
// that follows, wherever it stands; the drawing goes on right after it. In
// their place stands "width height BI". (The object library ends the data
// at an "EI" of its own choosing, which a crafted image sets elsewhere.)
// Stops at `most_tokens`; a stray "ID" the PDF library takes for an unknown
// operator is cut too.
void cut_inline_images(std::string& data, QPDFObjectHandle resources, long most_tokens) {
    // Only a drawing that holds "BI" or "ID" as a word of its own is
    // tokenized (tagged drawings write "/MCID" everywhere).
    const auto apart = [&](std::size_t at) {
        static constexpr std::string_view delimiters{" \t\r\n\f\0()<>[]{}/%", 16};
        return at >= data.size() || delimiters.find(data[at]) != std::string_view::npos;
    };
    const auto has_word = [&](const char* word) {
        for (std::size_t at = data.find(word); at != std::string::npos; at = data.find(word, at + 1))
            if ((at == 0 || apart(at - 1)) && apart(at + 2)) return true;
        return false;
    };
    if (!has_word("ID") && !has_word("BI")) return;
    auto input = std::make_shared<BufferInputSource>("drawing", data);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    std::string out;
    std::size_t copied = 0;
    const auto cut = [&](std::size_t from, std::size_t to, const std::string& instead) {
        out.append(data, copied, from - copied);
        out += instead;
        copied = std::min(to, data.size());
        input->seek(qpdf_offset_t(copied), SEEK_SET);
    };
    for (long tokens = 0; tokens < most_tokens; ++tokens) {
        QPDFTokenizer::Token t = tokenizer.readToken(input, "drawing", true);
        if (t.getType() == QPDFTokenizer::tt_eof) break;
        if (t.isWord("ID")) {
            cut(std::size_t(input->getLastOffset()), std::size_t(input->tell()), " ");
            continue;
        }
        if (!t.isWord("BI")) continue;
        const std::size_t start = std::size_t(input->getLastOffset());
        std::map<std::string, QPDFTokenizer::Token> entries;
        std::map<std::string, std::string> array_heads;  // an array's first name, by key
        std::string key;
        bool found = false;
        for (int depth = 0; tokens < most_tokens; ++tokens) {
            QPDFTokenizer::Token u = tokenizer.readToken(input, "drawing", true);
            if (u.getType() == QPDFTokenizer::tt_eof) break;
            if (u.isWord("ID")) {
                found = true;
                break;
            }
            if (u.getType() == QPDFTokenizer::tt_array_open) ++depth;
            else if (u.getType() == QPDFTokenizer::tt_array_close) depth = std::max(0, depth - 1);
            else if (depth > 0) {
                if (u.getType() == QPDFTokenizer::tt_name && !key.empty() && !array_heads.count(key)) array_heads[key] = u.getValue();
            } else if (key.empty() && u.getType() == QPDFTokenizer::tt_name) {
                key = u.getValue();
                continue;
            } else if (!key.empty()) {
                entries.emplace(key, u);
            }
            if (depth == 0) key.clear();
        }
        if (!found) {  // the PDF library takes the rest for the image's entries
            cut(start, data.size(), " ");
            break;
        }
        const auto number = [&](const char* a, const char* b) {
            for (const char* k : {a, b}) {
                const auto at = entries.find(k);
                if (at != entries.end()) return std::clamp(std::trunc(token_number(at->second)), 0.0, 1e12);
            }
            return 0.0;
        };
        const double width = number("/W", "/Width"), height = number("/H", "/Height");
        const double bytes = inline_row_bytes(entries, array_heads, resources) * height;
        const std::size_t data_start = std::size_t(input->tell()) + 1;
        const std::size_t skip = std::size_t(std::min(bytes, double(data.size())));
        const std::size_t ei = data_start + skip >= data.size() ? std::string::npos : data.find("EI", data_start + skip);
        char sizes[64];
        std::snprintf(sizes, sizeof sizes, " %.0f %.0f %s ", width, height, kInlineImageOp);
        cut(start, ei == std::string::npos ? data.size() : ei + 2, sizes);
    }
    if (copied == 0) return;
    out.append(data, copied, std::string::npos);
    data = std::move(out);
}

// Walks the drawing held in `streams` (a page's content streams, or one
// form, drawn with `resources`), decoded only up to what is left of the
// page's bound.
void walk_drawing(Walk& walk, const std::vector<QPDFObjectHandle>& streams, QPDFObjectHandle resources,
                  QPDFObjectHandle::ParserCallbacks& walker) {
    std::string data;
    const qint64 room = MAX_CONTENT_BYTES - walk.cost.content_bytes;
    for (QPDFObjectHandle stream : streams) {
        if (!stream.isStream()) continue;
        CappedSink sink(data, room);
        bool filtered = false;
        bool whole = false;
        const std::size_t before = data.size();
        try {
            whole = stream.pipeStreamData(&sink, &filtered, 0, qpdf_dl_generalized, true, false);
        } catch (const std::exception&) {
        }
        // A stream that cannot be decoded to its end adds what came before
        // the fault (the PDF library may read on past it); one piped as it
        // is stands in a code the walk cannot read.
        if (whole && !filtered) data.resize(before);
        if (sink.full) {
            walk.over_budget = true;
            break;
        }
        data += '\n';
    }
    walk.cost.content_bytes += qint64(data.size());
    if (data.empty()) return;
    cut_inline_images(data, resources, MAX_WALK_TOKENS - walk.cost.tokens);
    if (walk.scratch.isInitialized() && walk.scratch.isStream()) {
        walk.scratch.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
    QPDFObjectHandle::parseContentStream(walk.scratch, &walker);
}


// The annotation flags the PDF library leaves undrawn on the screen: hidden,
// no view.
constexpr int kAnnotHidden = 1 << 1;
constexpr int kAnnotNoView = 1 << 5;

// Walks the normal appearance of each annotation in `annots` as the PDF
// library draws it: the form (or, for a dictionary of states, the one its
// /AS names) placed so its box, through its matrix, fills the annotation's
// rectangle.
void walk_appearances(Walk& walk, QPDFObjectHandle annots, QPDFObjectHandle resources) {
    if (!annots.isArray()) return;
    const int count = annots.getArrayNItems();
    walk.cost.annotations = count;
    if (count > MAX_ANNOTATIONS) {
        walk.over_budget = true;
        return;
    }
    for (int i = 0; i < count && !walk.over_budget; ++i) {
        QPDFObjectHandle annot = annots.getArrayItem(i);
        if (!annot.isDictionary()) continue;
        QPDFObjectHandle flags = annot.getKey("/F");
        if (flags.isInteger() && (flags.getIntValue() & (kAnnotHidden | kAnnotNoView))) continue;
        QPDFObjectHandle ap = annot.getKey("/AP");
        if (!ap.isDictionary()) continue;
        QPDFObjectHandle form = ap.getKey("/N");
        if (form.isDictionary()) {
            QPDFObjectHandle state = annot.getKey("/AS");
            form = state.isName() ? form.getKey(state.getName()) : QPDFObjectHandle::newNull();
        }
        if (!form.isStream()) continue;
        QPDFObjectHandle dict = form.getDict();
        const auto rect_of = [](QPDFObjectHandle a) {
            if (!a.isArray() || a.getArrayNItems() != 4) return QRectF();
            const double x0 = num(a.getArrayItem(0)), y0 = num(a.getArrayItem(1)), x1 = num(a.getArrayItem(2)),
                         y1 = num(a.getArrayItem(3));
            return QRectF(QPointF(std::min(x0, x1), std::min(y0, y1)), QPointF(std::max(x0, x1), std::max(y0, y1)));
        };
        const QRectF rect = rect_of(annot.getKey("/Rect"));
        const QTransform matrix = matrix_of(dict.getKey("/Matrix"));
        const QRectF box = matrix.mapRect(rect_of(dict.getKey("/BBox")));
        QTransform fit;
        if (box.width() > 0.0 && box.height() > 0.0 && !rect.isEmpty())
            fit = QTransform::fromTranslate(-box.left(), -box.top()) *
                  QTransform::fromScale(rect.width() / box.width(), rect.height() / box.height()) *
                  QTransform::fromTranslate(rect.left(), rect.top());
        else
            fit = QTransform::fromTranslate(rect.left(), rect.top());
        Walker page_level(walk, resources, GState{}, 0);
        page_level.enter_form(form, matrix * fit);
    }
}

// A colour's relative luminance (sRGB).
double luminance(const Rgb& c) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

double contrast(const Rgb& a, const Rgb& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Maps page space onto the pixels of the page rendered as shown (crop box,
// turned by /Rotate).
struct PixelMap {
    QRectF box;
    int rotate = 0;
    double scale = 1.0;
    QPointF operator()(const QPointF& p) const {
        double u = 0.0, v = 0.0;
        switch (rotate) {
        case 90: u = p.y() - box.top(), v = p.x() - box.left(); break;
        case 180: u = box.right() - p.x(), v = p.y() - box.top(); break;
        case 270: u = box.bottom() - p.y(), v = box.right() - p.x(); break;
        default: u = p.x() - box.left(), v = box.bottom() - p.y(); break;
        }
        return {u * scale, v * scale};
    }
};

// The median colour of the picture within `box` (pixels), from a grid of
// samples; nullopt when the box misses the image.
std::optional<Rgb> median_colour(const QImage& image, const QRect& box) {
    const QRect area = box.intersected(image.rect());
    if (area.isEmpty()) return std::nullopt;
    const int step_x = std::max(1, area.width() / 24), step_y = std::max(1, area.height() / 24);
    std::array<std::vector<int>, 3> channel;
    for (int y = area.top(); y <= area.bottom(); y += step_y) {
        for (int x = area.left(); x <= area.right(); x += step_x) {
            const QRgb px = image.pixel(x, y);
            channel[0].push_back(qRed(px));
            channel[1].push_back(qGreen(px));
            channel[2].push_back(qBlue(px));
        }
    }
    Rgb out{};
    for (std::size_t i = 0; i < 3; ++i) {
        auto& values = channel[i];
        std::nth_element(values.begin(), values.begin() + qsizetype(values.size() / 2), values.end());
        out[i] = values[values.size() / 2] / 255.0;
    }
    return out;
}

}  // namespace

bool may_hold_images(const QByteArray& pdf_bytes) {
    if (pdf_bytes.contains("/ObjStm")) return true;
    // The name /Image itself, not a longer name that starts with it: every
    // page of some writers lists "/ProcSet [/PDF /Text /ImageB /ImageC]".
    static const QByteArray delimiters = QByteArrayLiteral(" \t\r\n\f\v()<>[]{}/%");
    const QByteArray name = QByteArrayLiteral("/Image");
    for (qsizetype at = pdf_bytes.indexOf(name); at >= 0; at = pdf_bytes.indexOf(name, at + 1)) {
        const qsizetype end = at + name.size();
        if (end == pdf_bytes.size() || pdf_bytes.at(end) == '\0' || delimiters.contains(pdf_bytes.at(end)))
            return true;
    }
    return false;
}

namespace {

bool pdf_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The whole number that ends just before `end` (after blanks), and where it
// starts; -1 when none stands there. Numbers of more than 15 digits count
// as 10^15.
qint64 number_before(QByteArrayView b, qsizetype end, qsizetype* start) {
    qsizetype at = end;
    while (at > 0 && pdf_space(b[at - 1])) --at;
    const qsizetype last = at;
    while (at > 0 && digit(b[at - 1])) --at;
    if (at == last || (at > 0 && !pdf_space(b[at - 1]) && b[at - 1] != '>' && b[at - 1] != ']')) return -1;
    *start = at;
    if (last - at > 15) return qint64(1'000'000'000'000'000);
    qint64 v = 0;
    for (qsizetype i = at; i < last; ++i) v = v * 10 + (b[i] - '0');
    return v;
}

// The whole number after `from` (blanks first); -1 when none follows.
qint64 number_after(QByteArrayView b, qsizetype from) {
    qsizetype at = from;
    while (at < b.size() && pdf_space(b[at])) ++at;
    const qsizetype first = at;
    qint64 v = 0;
    while (at < b.size() && digit(b[at])) {
        if (at - first < 16) v = v * 10 + (b[at] - '0');
        ++at;
    }
    return at == first ? -1 : v;
}

}  // namespace

bool objects_beyond_size(QByteArrayView b) {
    const qint64 most = MAX_OBJECT_NUMBER_FLOOR + qint64(b.size()) / MIN_BYTES_PER_OBJECT;
    // "12 0 obj": the object's number before its generation.
    for (qsizetype at = b.indexOf("obj"); at >= 0; at = b.indexOf("obj", at + 3)) {
        qsizetype gen = 0, number = 0;
        if (number_before(b, at, &gen) < 0) continue;
        if (number_before(b, gen, &number) > most) return true;
    }
    for (qsizetype at = b.indexOf("/Size"); at >= 0; at = b.indexOf("/Size", at + 5)) {
        if (number_after(b, at + 5) > most) return true;
    }
    // "/N" in the dictionary of an object stream: between the "obj" before
    // its type and the "stream" after it.
    for (qsizetype at = b.indexOf("/ObjStm"); at >= 0; at = b.indexOf("/ObjStm", at + 7)) {
        const qsizetype from = std::max<qsizetype>(0, b.first(at).lastIndexOf("obj"));
        qsizetype to = b.indexOf("stream", at);
        if (to < 0) to = b.size();
        for (qsizetype n = b.indexOf("/N", from); n >= 0 && n < to; n = b.indexOf("/N", n + 2)) {
            if (n + 2 < b.size() && (pdf_space(b[n + 2]) || digit(b[n + 2])) && number_after(b, n + 2) > MAX_OBJECTS_IN_STREAM)
                return true;
        }
    }
    return false;
}

TextLayerSight look_at_text_layer(QPDF& pdf, int page_idx, const PageRenderFn& render) {
    TextLayerSight sight;
    try {
        // The document's own list of pages, made once per file.
        const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
        if (page_idx < 0 || std::size_t(page_idx) >= pages.size()) {
            sight.looked = sight.complete = false;
            return sight;
        }
        QPDFPageObjectHelper page(pages[std::size_t(page_idx)]);

        const QPDFObjectHandle::Rectangle r = page.getCropBox(false, false).getArrayAsRectangle();
        Walk walk;
        walk.page_box = QRectF(QPointF(std::min(r.llx, r.urx), std::min(r.lly, r.ury)),
                               QPointF(std::max(r.llx, r.urx), std::max(r.lly, r.ury)));
        if (walk.page_box.isEmpty() || !std::isfinite(walk.page_box.width()) || !std::isfinite(walk.page_box.height()))
            return sight;
        walk.scratch = QPDFObjectHandle::newStream(&pdf);
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        Walker walker(walk, resources, GState{}, 0);
        QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
        std::vector<QPDFObjectHandle> streams;
        if (contents.isArray()) streams = contents.getArrayAsVector();
        else streams.push_back(contents);
        walk_drawing(walk, streams, resources, walker);
        walk_appearances(walk, page.getObjectHandle().getKey("/Annots"), resources);

        sight.complete = !walk.over_budget;
        sight.cost = walk.cost;
        sight.image_share = walk.image_share;
        const bool scan = sight.image_share >= SCAN_IMAGE_SHARE;
        long undecided = 0, pale = 0;
        static const Rgb paper{1.0, 1.0, 1.0};
        for (const Show& s : walk.shows) {
            if (s.hidden) sight.hidden_chars += s.chars;
            else if (s.colour) {
                undecided += s.chars;
                if (contrast(*s.colour, paper) < MIN_VISIBLE_CONTRAST) pale += s.chars;
            } else {
                sight.visible_chars += s.chars;
            }
        }
        // Colours are compared only where they can turn the verdict: on a
        // picture of the page, against the picture; elsewhere text held
        // against white paper must turn it before the page is looked at.
        const long hidden = sight.hidden_chars, visible = sight.visible_chars;
        const bool decides = scan ? hidden + undecided > visible && hidden <= visible + undecided && undecided > 0
                                  : pale > 0 && hidden + pale > visible + undecided - pale &&
                                        hidden <= visible + undecided;
        bool cut = false;
        const QImage image = decides && render ? render(&cut) : QImage();
        sight.render_cut = cut;
        if (image.isNull()) {
            sight.visible_chars += undecided;
            return sight;
        }
        int rotate = 0;
        QPDFObjectHandle rot = page.getAttribute("/Rotate", false);
        if (rot.isInteger()) rotate = int(((rot.getIntValue() % 360) + 360) % 360);
        const bool turned = rotate == 90 || rotate == 270;
        const PixelMap to_pixels{walk.page_box, rotate,
                                 image.width() / (turned ? walk.page_box.height() : walk.page_box.width())};
        for (const Show& s : walk.shows) {
            if (s.hidden || !s.colour) continue;
            QPolygonF px;
            for (const QPointF& p : s.box) px << to_pixels(p);
            const std::optional<Rgb> under = median_colour(image, px.boundingRect().toAlignedRect());
            if (under && contrast(*s.colour, *under) < MIN_VISIBLE_CONTRAST) sight.hidden_chars += s.chars;
            else sight.visible_chars += s.chars;
        }
    } catch (const std::exception&) {
        return unlooked();
    }
    return sight;
}

TextLayerSight unlooked() {
    TextLayerSight sight;
    sight.looked = sight.complete = false;
    return sight;
}

}  // namespace belvaro::extractor
