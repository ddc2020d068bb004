#include "app/windows/FocusWheelComboBox.h"

#include <QWheelEvent>

namespace lark {

FocusWheelComboBox::FocusWheelComboBox(QWidget* parent)
    : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void FocusWheelComboBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore(); // the scroll area behind takes it
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace lark
