#pragma once
#include <QMainWindow>

namespace belvaro::ui {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace belvaro::ui
