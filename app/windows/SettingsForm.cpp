/*
 * Builds and colours the common widgets of the settings forms. caption() combines the smaller
 * helpers: a plain label, wrapping, the caption font and a tone. Colours and fonts are set on each
 * widget itself.
 */
#include "app/windows/SettingsForm.h"

#include "app/windows/WindowStyle.h"

#include <QApplication>
#include <QPalette>

namespace lark::SettingsForm {

// The parent owns the box and the box owns the layout, so the returned pointers are only for
// filling the section.
Section section(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    return {box, layout};
}

// Sets both roles because labels draw with WindowText while entry fields draw with Text.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setSecondary(QWidget* widget) {
    setTextColor(widget, WindowStyle::secondary(*widget));
}

void setCaptionFont(QWidget* widget) {
    widget->setFont(WindowStyle::scaledFont(widget->font(), WindowStyle::captionSize));
}

void setTone(QLabel* label, Tone tone) {
    if (tone == Tone::warning)
        setTextColor(label, WindowStyle::warning(WindowStyle::surface(*label)));
    else
        setSecondary(label);
}

QLabel* caption(const QString& text, QWidget* parent, Tone tone) {
    QLabel* label = plainLabel(text, parent);
    label->setWordWrap(true);
    setCaptionFont(label);
    setTone(label, tone);
    return label;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    return WindowStyle::plainLabel(text, parent, false);
}

// Escaping turns "R&D" into "R&amp;D", which the tooltip shows as "R&D" again. The pre style keeps
// repeated spaces and line breaks.
QString toolTip(const QString& text) {
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setToolTip(QWidget& widget, const QString& text) {
    // Empty text must stay empty: wrapped in the paragraph it would count as a tooltip.
    widget.setToolTip(text.isEmpty() ? QString() : toolTip(text));
    widget.setAccessibleDescription(text);
}

QScrollArea* scrolled(QWidget* content, QWidget* parent, const QString& name) {
    auto* area = new QScrollArea(parent);
    area->setAccessibleName(name);
    area->setFocusPolicy(Qt::NoFocus);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area takes ownership of the content.
    area->setWidget(content);
    // Whatever gets the focus in the area comes into view, however the focus got there (Tab from the
    // tab bar, a mnemonic, a click on a label).
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        // The signal covers the whole application, and `now` is null when no widget has the focus,
        // so both are checked.
        if (now && area->widget() && area->widget()->isAncestorOf(now)) area->ensureWidgetVisible(now);
    });
    return area;
}

} // namespace lark::SettingsForm
