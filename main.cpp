#include "ui/main_window.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    belvaro::ui::MainWindow window;
    window.show();
    return app.exec();
}
