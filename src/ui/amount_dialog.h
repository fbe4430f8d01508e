#pragma once
// The dialog that asks for one amount (a card fee): a spin box with step
// buttons whose text is read as the window's other amount fields read it
// (apostrophes dropped, a comma or a point as the decimal point), and a text
// it cannot take refused inside the dialog, which then stays open.
#include <QDialog>
#include <QString>

#include <optional>

class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;

namespace belvaro::ui {

// A typed amount text within [minimum, maximum] with at most `decimals`
// decimals: the amount, else the translated reason it is refused.
struct AmountReading {
    std::optional<double> amount;
    QString refusal;
};
AmountReading read_amount(const QString& text, double minimum, double maximum, int decimals);

class AmountDialog : public QDialog {
    Q_OBJECT
public:
    AmountDialog(QWidget* parent, const QString& title, const QString& label, double value, double minimum,
                 double maximum, int decimals);

    QDoubleSpinBox* box() const { return box_; }
    QLabel* refusal() const { return refusal_; }
    QDialogButtonBox* buttons() const { return buttons_; }
    // The amount OK took; nullopt until then.
    std::optional<double> amount() const { return amount_; }

    // Takes the typed text when it reads as an amount within the bounds;
    // otherwise shows why not and stays open.
    void accept() override;

private:
    QDoubleSpinBox* box_;
    QLabel* refusal_;
    QDialogButtonBox* buttons_;
    double minimum_, maximum_;
    int decimals_;
    std::optional<double> amount_;
};

}  // namespace belvaro::ui
