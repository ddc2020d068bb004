#pragma once

#include <QComboBox>

namespace lark {

// A combo box for scrolling forms: the mouse wheel changes it only while it has the keyboard focus,
// so scrolling the form past it never picks a choice (a wheel over "Forever" that picked "1 year"
// would prune the history of every synced computer). An unfocused wheel scrolls the form instead,
// and the wheel does not give it the focus.
class FocusWheelComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit FocusWheelComboBox(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace lark
