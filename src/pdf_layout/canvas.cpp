/*
 * Measures text and paints text and shapes on a page whose coordinates are PDF points with y
 * growing upwards. FontBook turns a font name and size into a QFont and caches text widths. Canvas
 * keeps its own font, colours, line width and user transform and hands them to the QPainter at
 * each draw, so the setters touch no painter state and the transform and pen of an earlier draw
 * are replaced. The pixels per point held by the FontBook link both: widths are divided by it,
 * drawing is multiplied by it.
 */
#include "pdf_layout/canvas.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace belvaro::pdf {

namespace {
// Widths are measured once at a large size and scaled, so hinting and
// rounding of small sizes never enter the layout.
constexpr double REFERENCE_SIZE = 100.0;
}  // namespace

FontBook::FontBook(QPaintDevice* device, double device_dpi) : device_(device), scale_(device_dpi / 72.0) {}

FontBook::~FontBook() = default;

QFont FontBook::font(const QString& name, double size) const {
    QFont f(HELVETICA);
    f.setStyleHint(QFont::SansSerif);
    // A name other than HELVETICA_BOLD gives the regular weight.
    f.setBold(name == HELVETICA_BOLD);
    // Without kerning the widths of pieces measured apart add up to the width of the whole text.
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    // QFont rejects a point size of zero or less, so such a size becomes a tiny one.
    f.setPointSizeF(size > 0 ? size : 0.01);
    return f;
}

const QFontMetricsF& FontBook::reference(const QString& name) const {
    auto it = metrics_.find(name);
    if (it == metrics_.end()) {
        // Built on first use and against the device, so the advances come in device pixels.
        it = metrics_.emplace(name, std::make_unique<QFontMetricsF>(font(name, REFERENCE_SIZE), device_)).first;
    }
    return *it->second;
}

double FontBook::string_width(const QString& text, const QString& name, double size) const {
    if (text.isEmpty()) return 0.0;
    auto& cache = width_cache_[name];
    auto it = cache.find(text);
    double per_point;
    if (it != cache.end()) {
        per_point = it->second;
    } else {
        // At 1200 dpi the scale is 16.67: an advance of 1000 pixels is 60 points at size 100,
        // hence 0.6 per point of size and 6 points at size 10.
        per_point = reference(name).horizontalAdvance(text) / scale_ / REFERENCE_SIZE;
        // Once a font name has this many texts, further ones are measured again at each call.
        if (cache.size() < 200000) cache.emplace(text, per_point);
    }
    return per_point * size;
}

double FontBook::cap_height(const QString& name) const {
    return reference(name).capHeight() / scale_ / REFERENCE_SIZE;
}

Canvas::Canvas(QPainter& painter, const FontBook& fonts, QSizeF page, int page_number)
    : painter_(painter), fonts_(fonts), page_(page), page_number_(page_number) {}

QTransform Canvas::base() const {
    const double s = fonts_.device_scale();
    // Sends (x, y) to (x * s, (height - y) * s), so the upper page edge lands on device row 0.
    return QTransform(s, 0, 0, -s, 0, page_.height() * s);
}

void Canvas::save_state() { stack_.push_back(state_); }

void Canvas::restore_state() {
    if (stack_.empty()) return;
    state_ = stack_.back();
    stack_.pop_back();
}

void Canvas::set_font(const QString& name, double size) {
    state_.font = name;
    state_.size = size;
}
void Canvas::set_fill_color(const QColor& c) { state_.fill = c; }
void Canvas::set_stroke_color(const QColor& c) { state_.stroke = c; }
void Canvas::set_line_width(double w) { state_.line_width = w; }
// Qt applies the left factor first, so the new step acts in the current user coordinates, before
// the older ones.
void Canvas::translate(double dx, double dy) { state_.user = QTransform::fromTranslate(dx, dy) * state_.user; }
void Canvas::rotate(double degrees) {
    QTransform r;
    r.rotate(degrees);
    state_.user = r * state_.user;
}

void Canvas::draw_string(double x, double y, const QString& text) {
    if (text.isEmpty()) return;
    const double s = fonts_.device_scale();
    // Glyphs are drawn at device size: undo the point scale and the flip.
    QTransform t = QTransform::fromScale(1.0 / s, -1.0 / s) * QTransform::fromTranslate(x, y) * state_.user * base();
    painter_.setTransform(t);
    painter_.setFont(fonts_.font(state_.font, state_.size));
    // QPainter draws text with the pen, so the fill colour goes there.
    painter_.setPen(QPen(state_.fill));
    painter_.drawText(QPointF(0, 0), text);
}

void Canvas::draw_right_string(double x, double y, const QString& text) {
    draw_string(x - string_width(text), y, text);
}

void Canvas::draw_centred_string(double x, double y, const QString& text) {
    draw_string(x - string_width(text) / 2.0, y, text);
}

double Canvas::string_width(const QString& text, const QString& font, double size) const {
    return fonts_.string_width(text, font, size);
}

double Canvas::string_width(const QString& text) const {
    return fonts_.string_width(text, state_.font, state_.size);
}

void Canvas::apply_shape_state(bool stroke, bool fill) {
    painter_.setTransform(state_.user * base());
    if (stroke) {
        QPen pen(state_.stroke);
        pen.setWidthF(state_.line_width);
        // A cosmetic pen would ignore the transform; this way the line width is scaled from
        // points.
        pen.setCosmetic(false);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter_.setPen(pen);
    } else {
        painter_.setPen(Qt::NoPen);
    }
    painter_.setBrush(fill ? QBrush(state_.fill) : QBrush(Qt::NoBrush));
}

void Canvas::line(double x1, double y1, double x2, double y2) {
    apply_shape_state(true, false);
    painter_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void Canvas::rect(double x, double y, double w, double h, bool stroke, bool fill) {
    if (!stroke && !fill) return;
    apply_shape_state(stroke, fill);
    painter_.drawRect(QRectF(x, y, w, h));
}

void Canvas::round_rect(double x, double y, double w, double h, double radius, bool stroke, bool fill) {
    if (!stroke && !fill) return;
    apply_shape_state(stroke, fill);
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    painter_.drawPath(path);
}

}  // namespace belvaro::pdf
