#include "ui/main_window.h"

namespace belvaro::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Belvaro"));
    resize(1200, 800);
}

}  // namespace belvaro::ui
