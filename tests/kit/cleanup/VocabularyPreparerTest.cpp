#include "kit/cleanup/VocabularyPreparer.h"

#include "kit/cleanup/VocabularyCorrector.h"
#include "tests/support/QtPrinters.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

// A dictionary large enough that making it ready takes a while, each entry a name the speech service
// splits in two. Fresh ids make it a dictionary nothing has made ready yet.
QList<VocabularyEntry> dictionary(int count) {
    QList<VocabularyEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append(
            {QUuid::createUuid(), QStringLiteral("Zorbex%1").arg(i), {QStringLiteral("zor bex%1").arg(i)}});
    return entries;
}

class VocabularyPreparerTest : public ::testing::Test {
protected:
    QThreadPool pool;
    VocabularyPreparer preparer{&pool};
};

TEST_F(VocabularyPreparerTest, MakesTheDictionaryReadyBeforeADictationAsksForIt) {
    const QList<VocabularyEntry> entries = dictionary(500);
    ASSERT_EQ(VocabularyCorrector::readyFor(entries), nullptr);
    preparer.prepare(entries);
    ASSERT_TRUE(preparer.waitForIdle(QDeadlineTimer(30s)));

    const std::shared_ptr<const VocabularyCorrector::Prepared> ready = VocabularyCorrector::readyFor(entries);
    ASSERT_NE(ready, nullptr);
    // The dictation finds that one and makes none of its own.
    EXPECT_EQ(VocabularyCorrector::prepared(entries), ready);
    EXPECT_EQ(VocabularyCorrector::apply("ask zor bex499 now", entries), "ask Zorbex499 now");
}

// Changes that come while one dictionary is being made end with the latest one ready.
TEST_F(VocabularyPreparerTest, AChangedDictionaryIsMadeReadyAgain) {
    QList<VocabularyEntry> entries = dictionary(500);
    preparer.prepare(entries);
    ASSERT_TRUE(preparer.waitForIdle(QDeadlineTimer(30s)));
    QList<QList<VocabularyEntry>> changes;
    for (int change = 0; change < 3; ++change) {
        entries.append({QUuid::createUuid(),
                        QStringLiteral("Quillon%1").arg(change),
                        {QStringLiteral("quill on%1").arg(change)}});
        changes.append(entries);
        preparer.prepare(entries);
    }
    ASSERT_TRUE(preparer.waitForIdle(QDeadlineTimer(30s)));

    const std::shared_ptr<const VocabularyCorrector::Prepared> ready = VocabularyCorrector::readyFor(entries);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->applyPhrases("the quill on2 and zor bex7"), "the Quillon2 and Zorbex7");
    EXPECT_EQ(VocabularyCorrector::readyFor(changes.first()), nullptr) << "only the latest is kept";
}

// A dictation that comes while its dictionary is being made waits for the whole of it: the entry made
// last corrects too, and no second one is made.
TEST_F(VocabularyPreparerTest, ADictationDuringPreparationUsesTheWholeDictionary) {
    const QList<VocabularyEntry> entries = dictionary(2000);
    preparer.prepare(entries);
    const std::shared_ptr<const VocabularyCorrector::Prepared> used = VocabularyCorrector::prepared(entries);
    EXPECT_EQ(used->applyPhrases("from zor bex0 to zor bex1999"), "from Zorbex0 to Zorbex1999");
    EXPECT_EQ(used->applyTokens("zorbex 1999"), "Zorbex1999");
    ASSERT_TRUE(preparer.waitForIdle(QDeadlineTimer(30s)));
    EXPECT_EQ(VocabularyCorrector::readyFor(entries), used);
}

} // namespace
} // namespace lark
