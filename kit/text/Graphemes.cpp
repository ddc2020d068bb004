/*
 * Finds the boundaries of user-perceived characters with ICU and cuts text at them. Each search
 * opens a Session, which points the thread's one iterator at the text and moves it off again at
 * the end. Sessions on the same thread must therefore not overlap, as the second would redirect
 * the first. The list functions build on graphemeBoundaries, firstGrapheme and lastGrapheme on the
 * single-step searches.
 */
#include "kit/text/Graphemes.h"

#include "kit/text/UnicodeStrings.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace lark::text {
namespace {

// A break iterator is costly to create and not shareable between threads: one per thread, reused.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failed creation is kept as null for the life of the thread and not tried again.
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

// Points the iterator at the text in place for the duration of one call.
class Session {
public:
    explicit Session(QStringView text) {
        UErrorCode status = U_ZERO_ERROR;
        // The text is not copied, so the caller's characters must outlive the session.
        m_utext =
            utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
        m_iterator = characterIterator();
        // A null iterator tells the callers to use their fallback.
        if (U_FAILURE(status) || !m_iterator) {
            m_iterator = nullptr;
            return;
        }
        m_iterator->setText(m_utext, status);
        if (U_FAILURE(status)) m_iterator = nullptr;
    }
    ~Session() {
        if (m_iterator) {
            // Leave the shared iterator on an empty text so it never refers to a string that is gone.
            UErrorCode status = U_ZERO_ERROR;
            UText* empty = utext_openUChars(nullptr, u"", 0, &status);
            m_iterator->setText(empty, status);
            // The iterator holds its own shallow clone of the UText, so this one can be closed at
            // once.
            utext_close(empty);
        }
        utext_close(m_utext);
    }
    // A copy would close the same UText twice.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    icu::BreakIterator* iterator() const { return m_iterator; }

private:
    UText* m_utext = nullptr;
    icu::BreakIterator* m_iterator = nullptr;
};

} // namespace

QList<qsizetype> graphemeBoundaries(QStringView text) {
    QList<qsizetype> boundaries{0};
    if (text.isEmpty()) return boundaries;
    Session session(text);
    if (!session.iterator()) {
        // Falls back to code points: the position before a low surrogate is skipped so that a pair
        // stays whole, and the text's size is still the last boundary.
        for (qsizetype i = 1; i <= text.size(); ++i)
            if (i == text.size() || !text[i].isLowSurrogate()) boundaries.append(i);
        return boundaries;
    }
    // A newly set text starts at 0, which the list already holds, so the first next() gives the
    // end of the first character.
    for (int32_t at = session.iterator()->next(); at != icu::BreakIterator::DONE;
         at = session.iterator()->next())
        boundaries.append(at);
    return boundaries;
}

QStringList graphemes(QStringView text) {
    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    QStringList characters;
    // The list holds at least the 0, so the size is never negative; boundaries 0, 1, 3 make two
    // characters.
    characters.reserve(boundaries.size() - 1);
    for (qsizetype i = 1; i < boundaries.size(); ++i)
        characters.append(text.mid(boundaries[i - 1], boundaries[i] - boundaries[i - 1]).toString());
    return characters;
}

qsizetype graphemeCount(QStringView text) {
    return graphemeBoundaries(text).size() - 1;
}

qsizetype nextGraphemeBoundary(QStringView text, qsizetype position) {
    if (position >= text.size()) return text.size();
    if (position < 0) return 0;
    Session session(text);
    if (!session.iterator()) return position + 1;
    // Gives the first boundary after the position, so a position inside a character leads to that
    // character's end.
    return session.iterator()->following(int32_t(position));
}

qsizetype previousGraphemeBoundary(QStringView text, qsizetype position) {
    if (position <= 0) return 0;
    if (position > text.size()) position = text.size();
    Session session(text);
    if (!session.iterator()) return position - 1;
    // Gives the last boundary before the position, so a position inside a character leads to that
    // character's start.
    return session.iterator()->preceding(int32_t(position));
}

QStringView firstGrapheme(QStringView text) {
    return text.first(nextGraphemeBoundary(text, 0));
}

QStringView lastGrapheme(QStringView text) {
    return text.sliced(previousGraphemeBoundary(text, text.size()));
}

} // namespace lark::text
