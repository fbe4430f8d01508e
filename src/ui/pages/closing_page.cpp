#include "ui/pages/closing_page.h"

#include "i18n.h"
#include "report/booking.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace belvaro::ui {

ClosingPage::ClosingPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClosingPage"));
    auto* layout = new QVBoxLayout(this);
    b_back = new QPushButton(belvaro::tr("← Zurück zu den Belegen"));
    b_back->setObjectName(QStringLiteral("ClosingBack"));
    layout->addWidget(b_back, 0, Qt::AlignLeft);
    title = new QLabel();
    title->setObjectName(QStringLiteral("PageTitle"));
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    summary = new QLabel();
    summary->setObjectName(QStringLiteral("ClosingSummary"));
    summary->setTextFormat(Qt::PlainText);
    layout->addWidget(summary);
    layout->addStretch(1);
    connect(b_back, &QPushButton::clicked, this, &ClosingPage::back_requested);
}

void ClosingPage::set_project(ProjectPtr p, std::shared_ptr<PeriodOwner> owner) {
    project = std::move(p);
    client = std::move(owner);
    refresh();
}

void ClosingPage::refresh() {
    if (!project) {
        title->clear();
        summary->clear();
        return;
    }
    title->setText(belvaro::tr("Buchungsvorschlag {period}", {{"period", report::month_text(project->year, project->month)}}));
    const auto rows = report::booking_rows(*project, report::Owner(client));
    summary->setText(belvaro::tr("{n} Buchungen", {{"n", static_cast<long long>(rows.size())}}));
}

}  // namespace belvaro::ui
