#pragma once
// Where month closings write (a settings rubric): the general storage folder
// of the settings and the current client's own folder, with the folder the
// closing of last month would use as an example.
#include "workspace/client.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace belvaro::ui {

class StoragePage : public QWidget {
    Q_OBJECT
public:
    explicit StoragePage(QWidget* parent = nullptr);

    ClientPtr client;
    QLineEdit* root;    // the general folder, shown resolved
    QLabel* own_label;
    QLineEdit* own;     // the client's own folder, as stored
    QLabel* own_hint;
    QLabel* example;    // rich text: "Beispiel: <b>path</b>"
    QLabel* info;

    // Takes the client (or none) and fills both fields from the stored values;
    // unsaved text is dropped.
    void set_client(ClientPtr client);

    // The storage folder of last month's closing with the fields as typed;
    // none without a client. The client object is left as it was.
    std::optional<QString> _target() const;
    void _update_example();
    // Opens the example folder, or its nearest existing ancestor; creates
    // nothing below that ancestor.
    void _open();
    // Stores the general folder in the settings and the own folder in the
    // client. Write failures are not caught.
    void _save();

private:
    QWidget* _folder_row(QLineEdit* edit);
    void _browse(QLineEdit* edit);
};

}  // namespace belvaro::ui
