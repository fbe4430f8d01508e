#include "ui/amount_dialog.h"

#include "i18n.h"
#include "money.h"
#include "ui/style.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace belvaro::ui {

namespace {

// A spin box that leaves the typed text to the dialog: nothing is refused
// or corrected while typing or when the focus leaves, and a typed text stays
// as typed until a step button or an arrow key sets a new value. The value of
// a text the dialog would refuse is the minimum.
class TypedAmountBox : public QDoubleSpinBox {
public:
    TypedAmountBox(double minimum, double maximum, int decimals) {
        setDecimals(decimals);
        setRange(minimum, maximum);
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { typed_ = true; });
    }

    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
    void fixup(QString&) const override {}
    double valueFromText(const QString& text) const override {
        return read_amount(text, minimum(), maximum(), decimals()).amount.value_or(minimum());
    }
    QString textFromValue(double value) const override {
        // Setting the value the typed text reads as keeps that text.
        if (typed_ && valueFromText(lineEdit()->displayText()) == value) return lineEdit()->displayText();
        return fixed_text_q(value, decimals());
    }

private:
    bool typed_ = false;
};

}  // namespace

AmountReading read_amount(const QString& text, double minimum, double maximum, int decimals) {
    const std::optional<double> v = parse_typed_amount(text, decimals);
    if (!v) {
        if (parse_typed_amount(text, std::numeric_limits<int>::max()))
            return {std::nullopt, belvaro::tr("Höchstens {n} Nachkommastellen – nicht übernommen", {{"n", decimals}})};
        return {std::nullopt, belvaro::tr("Keine gültige Zahl – nicht übernommen")};
    }
    if (*v < minimum || *v > maximum)
        return {std::nullopt, belvaro::tr("Nur Beträge von {min} bis {max} – nicht übernommen",
                                          {{"min", grouped_text(minimum, decimals)},
                                           {"max", grouped_text(maximum, decimals)}})};
    return {v, QString()};
}

AmountDialog::AmountDialog(QWidget* parent, const QString& title, const QString& label, double value,
                           double minimum, double maximum, int decimals)
    : QDialog(parent), minimum_(minimum), maximum_(maximum), decimals_(decimals) {
    setObjectName(QStringLiteral("AmountDialog"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(label);
    text->setObjectName(QStringLiteral("AmountLabel"));
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);

    box_ = new TypedAmountBox(minimum, maximum, decimals);
    box_->setObjectName(QStringLiteral("AmountBox"));
    box_->setValue(value);
    box_->setMinimumWidth(220);
    box_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setBuddy(box_);
    layout->addWidget(box_);

    refusal_ = new QLabel();
    refusal_->setObjectName(QStringLiteral("AmountRefusal"));
    refusal_->setTextFormat(Qt::PlainText);
    refusal_->setWordWrap(true);
    refusal_->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromLatin1(REFUSED)));
    refusal_->hide();
    layout->addWidget(refusal_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons_->setObjectName(QStringLiteral("AmountButtons"));
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &AmountDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &AmountDialog::reject);
    // A new text is judged again at the next OK.
    connect(box_->findChild<QLineEdit*>(), &QLineEdit::textEdited, this, [this] {
        refusal_->hide();
        mark_refused(*box_, QString());
    });

    box_->setFocus();
    box_->selectAll();
}

void AmountDialog::accept() {
    const AmountReading reading = read_amount(box_->cleanText(), minimum_, maximum_, decimals_);
    if (!reading.amount) {
        refusal_->setText(reading.refusal);
        refusal_->show();
        mark_refused(*box_, reading.refusal);
        box_->setFocus();
        return;
    }
    amount_ = reading.amount;
    QDialog::accept();
}

}  // namespace belvaro::ui
