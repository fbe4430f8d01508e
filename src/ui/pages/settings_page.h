#pragma once
// The recognition settings (a settings rubric) and, as a widget of their own,
// the general settings.
#include <QWidget>

namespace belvaro::ui {

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);

    // The general settings, shown as a rubric of its own.
    QWidget* general;

Q_SIGNALS:
    void saved();
};

}  // namespace belvaro::ui
