#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Text rules that clean a raw transcript without a model. Pure functions; safe on any thread.
namespace lark::TranscriptCleaner {

QString removeNoiseTags(const QString& text);
QString removeFillers(const QString& text);
QString removeYouKnow(const QString& text);
QString repairWordFragments(const QString& text);
QString tidy(const QString& text);
// Never empty.
QStringList splitParagraphs(const QString& text);
// Noise tags, then (when stripFiller) fillers, "you know" asides and fragments, then tidying.
QString clean(const QString& text, bool stripFiller);

bool isNoiseTag(const QString& tag);
bool isLoneDiscourseWord(const QString& textBefore);

// False starts and the dash rule.
QString removeFalseStarts(const QString& text);
QString collapseDoubledWords(const QString& text);
QString tidyCutoffDashes(const QString& text, bool deleteFragments);
// Whether the word at [wordStart, wordEnd) in front of a dash is an abandoned clause start.
bool isCutOff(const QString& text, qsizetype wordStart, qsizetype wordEnd, qsizetype afterDash);

// Word sets, lowercase, built once per process.
const QSet<QString>& noiseWords();
const QSet<QString>& fragmentPrefixes();
const QSet<QString>& discourseWords();
const QSet<QString>& clauseOpeners();
const QSet<QString>& connectors();
const QSet<QString>& prepositions();
const QSet<QString>& pronouns();
const QSet<QString>& subordinators();
// The doubled-word list in the order of its alternation.
const QStringList& doubledWords();
const QSet<QString>& doubledPronouns();
const QSet<QString>& auxiliaries();
const QSet<QString>& formsOfI();

} // namespace lark::TranscriptCleaner
