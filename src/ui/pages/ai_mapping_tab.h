#pragma once
// The AI mapping tab of the mapping page: hand the request to the user's own
// AI assistant (clipboard or file), paste or load its answer and check it,
// review the proposals and apply the chosen ones to the client's mappings.
#include "ai_mapping.h"
#include "workspace/client.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace belvaro::ui {

class AiMappingTab : public QWidget {
    Q_OBJECT
public:
    // The modal file dialogs, replaceable so tests run headless. Each returns
    // the chosen path, or "" when cancelled. The setters return the previous
    // function.
    using SaveDialogFn = std::function<QString(QWidget* parent, const QString& title, const QString& proposed,
                                               const QString& filter)>;
    using OpenDialogFn = std::function<QString(QWidget* parent, const QString& title, const QString& filter,
                                               const QString& start)>;
    static SaveDialogFn set_save_dialog(SaveDialogFn fn);
    static OpenDialogFn set_open_dialog(OpenDialogFn fn);

    explicit AiMappingTab(QWidget* parent = nullptr);

    // The company whose mappings the tab works on (nullptr: none). Empties
    // proposals, table, answer box and the three result lines.
    void set_client(ClientPtr client);

    const std::vector<ai_mapping::Proposal>& proposals() const { return proposals_; }

Q_SIGNALS:
    // After every apply that reached the client, also when nothing changed.
    void applied();

private:
    void _copy();
    void _save_file();
    void _check();
    void _load_file();
    void _fill_table();
    void _apply();

    QString account_text(const QString& number) const;

    ClientPtr client_;
    std::vector<ai_mapping::Proposal> proposals_;
    QPlainTextEdit* answer_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* step1_info_ = nullptr;
    QLabel* step2_info_ = nullptr;
    QLabel* step3_info_ = nullptr;
};

}  // namespace belvaro::ui
