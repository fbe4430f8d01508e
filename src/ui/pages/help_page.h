#pragma once
// The help page.
#include <QWidget>

namespace belvaro::ui {

class HelpPage : public QWidget {
    Q_OBJECT
public:
    explicit HelpPage(QWidget* parent = nullptr);
};

}  // namespace belvaro::ui
