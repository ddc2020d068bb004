#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace lark::test {

// The application's font at `factor` times its size (a larger desktop font), for the life of the object.
class ScaledFont {
public:
    explicit ScaledFont(double factor)
        : previous_(QApplication::font()) {
        QFont larger = previous_;
        if (larger.pointSizeF() > 0)
            larger.setPointSizeF(larger.pointSizeF() * factor);
        else
            larger.setPixelSize(qRound(larger.pixelSize() * factor));
        QApplication::setFont(larger);
    }
    ~ScaledFont() { QApplication::setFont(previous_); }
    ScaledFont(const ScaledFont&) = delete;
    ScaledFont& operator=(const ScaledFont&) = delete;

private:
    QFont previous_;
};

// No icon theme at all, as on a desktop that sets none, for the life of the object.
class NoIconTheme {
public:
    NoIconTheme()
        : theme_(QIcon::themeName())
        , fallback_(QIcon::fallbackThemeName())
        , paths_(QIcon::themeSearchPaths()) {
        QIcon::setThemeSearchPaths({});
        QIcon::setFallbackThemeName({});
        QIcon::setThemeName({});
    }
    ~NoIconTheme() {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setFallbackThemeName(fallback_);
        QIcon::setThemeName(theme_);
    }
    NoIconTheme(const NoIconTheme&) = delete;
    NoIconTheme& operator=(const NoIconTheme&) = delete;

private:
    QString theme_;
    QString fallback_;
    QStringList paths_;
};

// The labels and buttons of `window` that it shows cut: smaller than they ask to be (one that wraps
// shorter than it needs at its width), or reaching outside the window.
inline QStringList clippedWidgets(QWidget& window) {
    QStringList clipped;
    const QRect inside = window.rect();
    const auto check = [&](QWidget* widget, const QString& name) {
        if (!widget->isVisibleTo(&window)) return;
        const QRect place(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        const QSize least = widget->minimumSizeHint();
        QString problem;
        if (!inside.contains(place))
            problem = QStringLiteral("outside the window");
        else if (widget->width() < least.width())
            problem = QStringLiteral("narrower than %1").arg(least.width());
        else if (widget->hasHeightForWidth()) {
            if (widget->height() < widget->heightForWidth(widget->width()))
                problem = QStringLiteral("shorter than %1").arg(widget->heightForWidth(widget->width()));
        } else if (widget->height() < widget->sizeHint().height())
            problem = QStringLiteral("shorter than %1").arg(widget->sizeHint().height());
        if (!problem.isEmpty())
            clipped << QStringLiteral("%1 (%2x%3): %4")
                           .arg(name)
                           .arg(widget->width())
                           .arg(widget->height())
                           .arg(problem);
    };
    for (QLabel* label : window.findChildren<QLabel*>())
        check(label, label->text().left(40));
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        check(button, button->text().left(40));
    return clipped;
}

} // namespace lark::test
