/*
 * Turns any text into a menu label in one pass, character by character; excerpt() first cuts at a
 * grapheme boundary and then sends both pieces through plain().
 */
#include "app/windows/MenuLabel.h"

#include "kit/text/Graphemes.h"

namespace lark::MenuLabel {

namespace {
bool isBreakOrTab(QChar c) {
    switch (c.unicode()) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}
} // namespace

QString plain(QStringView text) {
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // CR LF is one line break, so it becomes one blank.
            label += u' ';
            ++i;
        } else if (isBreakOrTab(c)) {
            label += u' ';
        } else if (c == u'&') {
            label += QStringLiteral("&&");
        } else {
            label += c;
        }
    }
    return label;
}

QString excerpt(QStringView text, qsizetype limit, QStringView ellipsis) {
    const QList<qsizetype> boundaries = text::graphemeBoundaries(text);
    // boundaries holds count + 1 positions.
    if (boundaries.size() - 1 <= limit) return plain(text);
    // Cut before escaping, so the limit counts the text's own characters and never splits a
    // doubled "&": "A&B" with a limit of 2 gives "A&&" and the ellipsis. The limit must not be
    // negative.
    return plain(text.first(boundaries[limit])) + plain(ellipsis);
}

} // namespace lark::MenuLabel
