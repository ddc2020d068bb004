// The whole rule road over long transcripts: cleaner with fillers, basic false starts, dash rule,
// a 200-entry dictionary and the formal tone, paragraph by paragraph as the pipeline runs them.
#include "kit/cleanup/ToneFormatter.h"
#include "kit/cleanup/TranscriptCleaner.h"
#include "kit/cleanup/VocabularyCorrector.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

using namespace lark;

const QStringList sentences{
    "So, um, I went to the store and, uh, bought eggs, um, milk, and bread.",
    "I went — I went to the store yesterday, you know, because we were out of coffee.",
    "[background noise] We should, we should leave before the traffic gets bad.",
    "The weather is- we should go inside now.",
    "I w- went home and sent an e-mail about the kubernetes cluster to the team.",
    "It was a so-so film, honestly, with a 50-50 chance of a sequel.",
    "Because it, it was late, the open ai demo ran on the cube cuttle setup.",
    "Well- I think the, the dog was barking (dog barking) all night long.",
};

QString transcript(int words, int paragraphs) {
    QStringList parts;
    int count = 0;
    int index = 0;
    const int perParagraph = words / paragraphs;
    int inParagraph = 0;
    while (count < words) {
        const QString& sentence = sentences[index++ % sentences.size()];
        parts << sentence;
        const int sentenceWords = int(sentence.split(' ', Qt::SkipEmptyParts).size());
        count += sentenceWords;
        inParagraph += sentenceWords;
        if (inParagraph >= perParagraph && count < words) {
            parts << "New paragraph.";
            inParagraph = 0;
        }
    }
    return parts.join(' ');
}

QList<VocabularyEntry> dictionary() {
    QList<VocabularyEntry> entries{{QUuid::createUuid(), "OpenAI", {"open AI"}},
                                   {QUuid::createUuid(), "kubectl", {"cube cuttle"}},
                                   {QUuid::createUuid(), "Kubernetes", {"cooper netties"}}};
    for (int i = entries.size(); i < 200; ++i)
        entries.append(
            {QUuid::createUuid(), QStringLiteral("Term%1x").arg(i), {QStringLiteral("term %1 ex").arg(i)}});
    return entries;
}

void ruleRoad(benchmark::State& state) {
    const QString text = transcript(int(state.range(0)), 20);
    const QList<VocabularyEntry> entries = dictionary();
    for (auto _ : state) {
        QStringList out;
        const QString cleaned = TranscriptCleaner::clean(text, true);
        for (const QString& paragraph : TranscriptCleaner::splitParagraphs(cleaned)) {
            if (paragraph.isEmpty()) continue;
            QString result = TranscriptCleaner::removeFalseStarts(paragraph);
            result = TranscriptCleaner::tidyCutoffDashes(result, true);
            result = VocabularyCorrector::apply(result, entries);
            out << ToneFormatter::apply(result, Tone::formal);
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(ruleRoad)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

