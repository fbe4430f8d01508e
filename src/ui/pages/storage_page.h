#pragma once
// The storage folders (a settings rubric): the general one and the current
// client's own.
#include "workspace/client.h"

#include <QWidget>

class QLabel;

namespace belvaro::ui {

class StoragePage : public QWidget {
    Q_OBJECT
public:
    explicit StoragePage(QWidget* parent = nullptr);

    ClientPtr client;
    QLabel* general_folder;
    QLabel* client_folder;

    // Stores the client (or none) and shows both folders.
    void set_client(ClientPtr client);
};

}  // namespace belvaro::ui
