/*
 * Builds one usage row in its constructor and has no later update path, so a changed figure needs
 * a new row. The fonts come from the row's own font by way of UsageViewStyle.
 */
#include "app/windows/UsageRowView.h"

#include "app/windows/ElidedLabel.h"
#include "app/windows/UsageViewStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lark {

using namespace UsageViewStyle;

UsageRowView::UsageRowView(const AccountUsage::Row& row, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Each line keeps to one line, cut with "…" and shown whole in its tooltip, however long a name
    // a provider sends.
    auto* label = new ElidedLabel(row.label, this);
    label->setObjectName(QStringLiteral("rowLabel"));
    label->setFont(callout(this));
    // The stretch of 1 gives the label all the spare width. Top alignment keeps it level with the
    // value when a detail adds a second line on the right.
    layout->addWidget(label, 1, Qt::AlignTop);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(1);
    auto* value = new ElidedLabel(row.value, this);
    value->setObjectName(QStringLiteral("rowValue"));
    value->setFont(callout(this));
    value->setAlignment(Qt::AlignRight);
    figures->addWidget(value);
    // Without a detail no label is made, so the row is one line high.
    if (row.detail) {
        auto* detail = new ElidedLabel(*row.detail, this);
        detail->setObjectName(QStringLiteral("rowDetail"));
        detail->setFont(caption(this));
        detail->setAlignment(Qt::AlignRight);
        setTextColor(detail, secondary(this));
        figures->addWidget(detail);
    }
    layout->addLayout(figures);
}

} // namespace lark
