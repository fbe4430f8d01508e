#include "ui/style.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace belvaro::ui {

namespace {

QPalette light_palette() {
    QPalette p;
    const QColor window(0xF5, 0xF6, 0xF8), base(0xFF, 0xFF, 0xFF), text(0x1F, 0x23, 0x28);
    const QColor button(0xFF, 0xFF, 0xFF), highlight(0x2F, 0x6F, 0xB3), muted(0x5B, 0x64, 0x70);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0xF0, 0xF2, 0xF5));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, highlight);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x9A, 0xA1, 0xAB));
    return p;
}

// The application style sheet; widgets are styled through object names and
// dynamic properties.
const char* const kStyleSheet = R"(
QToolTip { color: #1F2328; background: #FFFFFF; border: 1px solid #D0D5DC; }
)";

}  // namespace

const StatusColor* find_status_color(QStringView key) {
    for (const auto& entry : STATUS_COLORS)
        if (key == QLatin1StringView(entry.key)) return &entry;
    return nullptr;
}

std::pair<QString, QString> status_colors(QStringView status) {
    if (const auto* entry = find_status_color(status))
        return {QString::fromLatin1(entry->background), QString::fromLatin1(entry->text)};
    return {QStringLiteral("#FFFFFF"), QStringLiteral("#000000")};
}

void apply_light_theme(QApplication& app) {
    if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(light_palette());
    app.setStyleSheet(QString::fromUtf8(kStyleSheet));
}

}  // namespace belvaro::ui
