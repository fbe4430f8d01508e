#pragma once
// The exchange-rate settings of the current client (a settings rubric).
#include "workspace/client.h"

#include <QWidget>

class QLabel;

namespace belvaro::ui {

class FxPage : public QWidget {
    Q_OBJECT
public:
    explicit FxPage(QWidget* parent = nullptr);

    ClientPtr client;
    QLabel* base;

    // Stores the client (or none); the page is enabled only with a client.
    void set_client(ClientPtr client);

Q_SIGNALS:
    void changed();
};

}  // namespace belvaro::ui
