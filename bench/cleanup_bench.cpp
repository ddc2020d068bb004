// The whole rule road: cleaner with fillers, basic false starts, dash rule, the dictionary and the
// formal tone, paragraph by paragraph as the pipeline runs them. Long transcripts with a 200-entry
// dictionary, and a dictation of a minute or so with dictionaries as large as users let them grow.
#include "kit/cleanup/ToneFormatter.h"
#include "kit/cleanup/TranscriptCleaner.h"
#include "kit/cleanup/VocabularyCorrector.h"
#include "kit/text/CaseMapping.h"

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

// A made-up word of three or four syllables, different for every number below 160,000.
QString madeUpWord(int number) {
    static const QStringList syllables{"ka", "lo",  "mi", "zu",  "ren", "ta",  "vo", "shi", "pe",  "dra",
                                       "ny", "gol", "bi", "stu", "fa",  "qua", "xe", "jo",  "wil", "hu"};
    QString word;
    for (int i = 0; i < 4 && (i < 3 || number > 0); ++i, number /= int(syllables.size()))
        word += syllables[number % syllables.size()];
    return word;
}

// `count` entries of names and jargon, each with a misspelling as the speech service hears it (the
// word cut in two), after the three entries the transcript's sentences call for.
QList<VocabularyEntry> largeDictionary(int count) {
    QList<VocabularyEntry> entries = dictionary().first(3);
    for (int i = entries.size(); i < count; ++i) {
        const QString word = madeUpWord(i);
        entries.append(
            {QUuid::createUuid(), text::uppercasedFirst(word), {word.left(4) + " " + word.mid(4)}});
    }
    return entries;
}

void runRuleRoad(benchmark::State& state, const QString& text, const QList<VocabularyEntry>& entries) {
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
}

void ruleRoad(benchmark::State& state) {
    runRuleRoad(state, transcript(int(state.range(0)), 20), dictionary());
    state.SetComplexityN(state.range(0));
}

// One dictation of 100 words in two paragraphs; the argument is the dictionary's size.
void ruleRoadLargeDictionary(benchmark::State& state) {
    runRuleRoad(state, transcript(100, 2), largeDictionary(int(state.range(0))));
}

// Making the dictionary ready, which the first dictation after a change of the dictionary pays.
void prepareDictionary(benchmark::State& state) {
    const QList<VocabularyEntry> entries = largeDictionary(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(VocabularyCorrector::Prepared(entries));
}

} // namespace

BENCHMARK(prepareDictionary)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(ruleRoad)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(ruleRoadLargeDictionary)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
