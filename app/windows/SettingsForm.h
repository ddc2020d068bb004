#pragma once

#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>

// The pieces the settings tabs and the dictionary editor are built from, so every tab looks alike:
// titled sections, caption lines, secondary and warning text, and scroll areas.
namespace lark::SettingsForm {

// A titled section with a vertical layout for its elements.
struct Section {
    QGroupBox* box;
    QVBoxLayout* layout;
};
Section section(const QString& title, QWidget* parent);

enum class Tone { secondary, warning };
// A caption line: smaller text in the secondary colour (or orange), wrapping onto as many lines as it
// needs. Plain text always: a caption may quote what a provider or the user wrote.
QLabel* caption(const QString& text, QWidget* parent, Tone tone = Tone::secondary);
void setTone(QLabel* label, Tone tone);
// A label of data: plain text, never markup.
QLabel* plainLabel(const QString& text, QWidget* parent);
void setSecondary(QWidget* widget);
void setTextColor(QWidget* widget, const QColor& color);
void setCaptionFont(QWidget* widget);

// A tooltip showing `text` exactly: escaped and marked as rich text, so neither "<b>" nor "&amp;"
// in an application's name is read as markup.
QString toolTip(const QString& text);
// Shows `text` as `widget`'s tooltip that way, and gives it to screen readers as the widget's
// description as it stands: they would read the tooltip's markup aloud.
void setToolTip(QWidget& widget, const QString& text);

// `content` in a frameless scroll area, named `name` for screen readers, that scrolls vertically and
// fits the content's width. It takes no focus itself: Tab goes to the controls in it, which it scrolls
// into view.
QScrollArea* scrolled(QWidget* content, QWidget* parent, const QString& name);

} // namespace lark::SettingsForm
