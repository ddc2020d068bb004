/*
 * Declares apply(), the entry point that puts a text into a tone, along with the single steps and
 * word tables behind it.
 */
#pragma once

#include "kit/cleanup/Tone.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace lark::ToneFormatter {

QString apply(const QString& text, Tone to);

QString trimEllipsis(const QString& text);
QString capitalizeFirst(const QString& text);
QString flatten(const QString& text);
QString misspell(const QString& text);

const QSet<QString>& modalVerbs();
const QHash<QString, QString>& homophones();

} // namespace lark::ToneFormatter
