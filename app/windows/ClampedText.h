#pragma once

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>

namespace lark {

// The lines `text` takes in at most `maxLines` lines of `width` pixels in `font`: wrapped at word
// boundaries (else anywhere), its own line breaks kept, the last line cut with "…" when more follows.
QStringList clampedLines(const QString& text, const QFont& font, int width, int maxLines);

// Draws those lines from the top of `rect` in the painter's font and pen, each as plain text.
void drawClampedText(QPainter& painter, const QRect& rect, const QString& text, int maxLines);

} // namespace lark
