#include "ui/pages/page_kit.h"

#include <QLabel>
#include <QPushButton>

namespace belvaro::ui {

QLabel* hint_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setProperty("hint", true);
    label->setWordWrap(true);
    return label;
}

QPushButton* primary(QPushButton* button) {
    button->setProperty("primary", true);
    return button;
}

}  // namespace belvaro::ui
