#include "extractor/scan_layer.h"

#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/Pipeline.hh>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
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

// A PDF number as an integer, clamped into `lo`..`hi` first (NaN gives `lo`).
int whole(double v, int lo, int hi) {
    return std::isnan(v) ? lo : int(std::clamp(std::trunc(v), double(lo), double(hi)));
}

// Takes decoded bytes up to a bound and refuses the rest, which ends the
// decoding there.
class CappedSink : public Pipeline {
public:
    CappedSink(std::string& out, qint64 room) : Pipeline("capped", nullptr), out_(out), room_(std::max<qint64>(room, 0)) {}
    void write(unsigned char const* data, size_t len) override {
        const std::size_t take = std::min<std::size_t>(len, std::size_t(room_) - out_.size());
        out_.append(reinterpret_cast<const char*>(data), take);
        if (take < len) {
            full = true;
            throw std::length_error("content over its bound");
        }
    }
    void finish() override {}
    bool full = false;

private:
    std::string& out_;
    qint64 room_;
};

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

void walk_drawing(Walk& walk, const std::vector<QPDFObjectHandle>& streams, QPDFObjectHandle::ParserCallbacks& walker);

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
        } else if (op == "sc" || op == "scn") {
            set_components(gs_.fill);
        } else if (op == "SC" || op == "SCN") {
            set_components(gs_.stroke);
        } else if (op == "Do" && has(1)) {
            draw_xobject(operands_[0]);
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
            const QPolygonF quad = gs_.ctm.map(QPolygonF(QRectF(0.0, 0.0, 1.0, 1.0)));
            const QPolygonF on_page = quad.intersected(QPolygonF(walk_.page_box));
            const double page_area = walk_.page_box.width() * walk_.page_box.height();
            if (page_area > 0.0) walk_.image_share = std::max(walk_.image_share, polygon_area(on_page) / page_area);
            // An opaque picture drawn over text hides it.
            const bool opaque = !dict.hasKey("/SMask") && !dict.hasKey("/Mask") && !dict.getKey("/ImageMask").isBool();
            if (opaque) walk_.cover(quad);
            return;
        }
        if (!subtype.isNameAndEquals("/Form") || depth_ >= kMaxFormDepth) return;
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
        QPDFObjectHandle m = dict.getKey("/Matrix");
        if (m.isArray() && m.getArrayNItems() == 6) {
            inner.ctm = QTransform(num(m.getArrayItem(0)), num(m.getArrayItem(1)), num(m.getArrayItem(2)),
                                   num(m.getArrayItem(3)), num(m.getArrayItem(4)), num(m.getArrayItem(5))) *
                        gs_.ctm;
        }
        QPDFObjectHandle own = dict.getKey("/Resources");
        Walker form(walk_, own.isDictionary() ? own : resources_, inner, depth_ + 1);
        walk_drawing(walk_, {xobject}, form);
        walk_.forms_open.erase(id);
    }
};

// Walks the drawing held in `streams` (a page's content streams, or one
// form), decoded only up to what is left of the page's bound.
void walk_drawing(Walk& walk, const std::vector<QPDFObjectHandle>& streams, QPDFObjectHandle::ParserCallbacks& walker) {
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
    if (walk.scratch.isInitialized() && walk.scratch.isStream()) {
        walk.scratch.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
    QPDFObjectHandle::parseContentStream(walk.scratch, &walker);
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

TextLayerSight look_at_text_layer(QPDF& pdf, int page_idx, const PageRenderFn& render) {
    TextLayerSight sight;
    try {
        // The document's own list of pages, made once per file.
        const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
        if (page_idx < 0 || std::size_t(page_idx) >= pages.size()) return sight;
        QPDFPageObjectHelper page(pages[std::size_t(page_idx)]);

        const QPDFObjectHandle::Rectangle r = page.getCropBox(false, false).getArrayAsRectangle();
        Walk walk;
        walk.page_box = QRectF(QPointF(std::min(r.llx, r.urx), std::min(r.lly, r.ury)),
                               QPointF(std::max(r.llx, r.urx), std::max(r.lly, r.ury)));
        if (walk.page_box.isEmpty() || !std::isfinite(walk.page_box.width()) || !std::isfinite(walk.page_box.height()))
            return sight;
        walk.scratch = QPDFObjectHandle::newStream(&pdf);
        Walker walker(walk, page.getAttribute("/Resources", false), GState{}, 0);
        QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
        std::vector<QPDFObjectHandle> streams;
        if (contents.isArray()) streams = contents.getArrayAsVector();
        else streams.push_back(contents);
        walk_drawing(walk, streams, walker);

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
        return TextLayerSight{};
    }
    return sight;
}

}  // namespace belvaro::extractor
