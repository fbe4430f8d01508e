#pragma once
// The program's light theme on the test application for one test, and the
// application's style, palette and sheet as they were afterwards.
#include "ui/style.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace belvaro::testing {

class ScopedLightTheme {
public:
    // `before` is set on the application first (a dark desktop, for example).
    explicit ScopedLightTheme(const QPalette* before = nullptr) {
        if (before) {
            qApp->setStyleSheet(QString());
            qApp->setPalette(*before);
        }
        ui::apply_light_theme(*qApp);
    }
    ~ScopedLightTheme() {
        qApp->setStyleSheet(sheet_);
        qApp->setPalette(palette_);
        if (!style_.isEmpty()) qApp->setStyle(style_);
    }
    ScopedLightTheme(const ScopedLightTheme&) = delete;
    ScopedLightTheme& operator=(const ScopedLightTheme&) = delete;

private:
    const QString style_ = qApp->style()->name();
    const QPalette palette_ = qApp->palette();
    const QString sheet_ = qApp->styleSheet();
};

}  // namespace belvaro::testing
