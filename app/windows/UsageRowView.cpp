#include "app/windows/UsageRowView.h"

#include "app/windows/UsageViewStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lark {

using namespace UsageViewStyle;

UsageRowView::UsageRowView(const AccountUsage::Row& row, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    QLabel* label = plainLabel(row.label, this);
    label->setObjectName(QStringLiteral("rowLabel"));
    label->setFont(callout(this));
    label->setWordWrap(true);
    layout->addWidget(label, 1, Qt::AlignTop);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(1);
    QLabel* value = plainLabel(row.value, this);
    value->setObjectName(QStringLiteral("rowValue"));
    value->setFont(callout(this));
    value->setAlignment(Qt::AlignRight);
    figures->addWidget(value, 0, Qt::AlignRight);
    if (row.detail) {
        QLabel* detail = plainLabel(*row.detail, this);
        detail->setObjectName(QStringLiteral("rowDetail"));
        detail->setFont(caption(this));
        detail->setAlignment(Qt::AlignRight);
        setTextColor(detail, secondary(this));
        figures->addWidget(detail, 0, Qt::AlignRight);
    }
    layout->addLayout(figures);
}

} // namespace lark
