#pragma once
// The category and vendor mappings of the current client (a settings rubric).
#include "workspace/client.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace belvaro::ui {

class MappingPage : public QWidget {
    Q_OBJECT
public:
    explicit MappingPage(QWidget* parent = nullptr);

    ClientPtr client;
    QListWidget* categories;
    QListWidget* vendors;
    QPushButton* b_remap;
    QLabel* info;  // result of the last re-assignment; empty when built

    // Stores the client (or none) and reloads the mappings.
    void set_client(ClientPtr client);
    // Refills both lists from the configured categories and the client's
    // mappings; leaves `info` alone.
    void reload();

Q_SIGNALS:
    void remap_requested();
};

}  // namespace belvaro::ui
