#pragma once
// A small drawing surface over QPainter in PDF points, origin at the lower
// left corner of the page, y growing upwards. Fonts are the two PDF base
// names "Helvetica" and "Helvetica-Bold" (fontconfig resolves them to the
// metric-compatible Nimbus Sans).
#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <map>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;
class QFontMetricsF;

namespace belvaro::pdf {

// One millimetre in points.
inline constexpr double MM = 72.0 / 25.4;

inline const QString HELVETICA = QStringLiteral("Helvetica");
inline const QString HELVETICA_BOLD = QStringLiteral("Helvetica-Bold");

// Font measurement for one paint device (the PDF writer). Widths in points.
class FontBook {
public:
    // `device_dpi` is the resolution of the device the fonts are drawn on.
    FontBook(QPaintDevice* device, double device_dpi);
    ~FontBook();
    FontBook(const FontBook&) = delete;
    FontBook& operator=(const FontBook&) = delete;

    // The QFont for a base name at `size` points on the device.
    QFont font(const QString& name, double size) const;
    double string_width(const QString& text, const QString& name, double size) const;
    // Cap height of the font, per point of size.
    double cap_height(const QString& name) const;
    double device_scale() const { return scale_; }  // device pixels per point

private:
    const QFontMetricsF& reference(const QString& name) const;
    QPaintDevice* device_;
    double scale_;
    mutable std::map<QString, std::unique_ptr<QFontMetricsF>> metrics_;
    mutable std::map<QString, std::map<QString, double>> width_cache_;
};

class Canvas {
public:
    // `page` is the page size in points; `page_number` counts from 1.
    Canvas(QPainter& painter, const FontBook& fonts, QSizeF page, int page_number);

    int page_number() const { return page_number_; }
    QSizeF page_size() const { return page_; }
    double width() const { return page_.width(); }
    double height() const { return page_.height(); }

    void save_state();
    void restore_state();

    void set_font(const QString& name, double size);
    void set_fill_color(const QColor& c);
    void set_stroke_color(const QColor& c);
    void set_line_width(double w);
    void translate(double dx, double dy);
    void rotate(double degrees);  // counter-clockwise, as in PDF

    // Text with the current font and fill colour, baseline at y.
    void draw_string(double x, double y, const QString& text);
    void draw_right_string(double x, double y, const QString& text);
    void draw_centred_string(double x, double y, const QString& text);
    double string_width(const QString& text, const QString& font, double size) const;
    double string_width(const QString& text) const;

    void line(double x1, double y1, double x2, double y2);
    void rect(double x, double y, double w, double h, bool stroke = true, bool fill = false);
    void round_rect(double x, double y, double w, double h, double radius, bool stroke = true,
                    bool fill = false);

    const FontBook& fonts() const { return fonts_; }

private:
    struct State {
        QTransform user;
        QString font = HELVETICA;
        double size = 12.0;
        QColor fill = Qt::black;
        QColor stroke = Qt::black;
        double line_width = 1.0;
    };
    void apply_shape_state(bool stroke, bool fill);
    QTransform base() const;

    QPainter& painter_;
    const FontBook& fonts_;
    QSizeF page_;
    int page_number_;
    State state_;
    std::vector<State> stack_;
};

}  // namespace belvaro::pdf
