// The whole rule road: cleaner with fillers, basic false starts, dash rule, the dictionary and the
// formal tone, paragraph by paragraph as the pipeline runs them. Long transcripts with a 200-entry
// dictionary, and a dictation of a minute or so with dictionaries as large as users let them grow.
// The first dictation of a freshly started process against the second, with a 20,000-entry dictionary
// made ready at start in the background or, as before, by the first dictation itself.
#include "kit/cleanup/ToneFormatter.h"
#include "kit/cleanup/TranscriptCleaner.h"
#include "kit/cleanup/VocabularyCorrector.h"
#include "kit/cleanup/VocabularyPreparer.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QStringList>
#include <QThreadPool>

#include <array>
#include <sys/wait.h>
#include <unistd.h>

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
        // Capitalised without the text library, so that a fresh process has used nothing of it before
        // its first dictation.
        entries.append(
            {QUuid::createUuid(), word.front().toUpper() + word.mid(1), {word.left(4) + " " + word.mid(4)}});
    }
    return entries;
}

QStringList ruleRoadOnce(const QString& text, const QList<VocabularyEntry>& entries) {
    QStringList out;
    const QString cleaned = TranscriptCleaner::clean(text, true);
    for (const QString& paragraph : TranscriptCleaner::splitParagraphs(cleaned)) {
        if (paragraph.isEmpty()) continue;
        QString result = TranscriptCleaner::removeFalseStarts(paragraph);
        result = TranscriptCleaner::tidyCutoffDashes(result, true);
        result = VocabularyCorrector::apply(result, entries);
        out << ToneFormatter::apply(result, Tone::formal);
    }
    return out;
}

void runRuleRoad(benchmark::State& state, const QString& text, const QList<VocabularyEntry>& entries) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ruleRoadOnce(text, entries));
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

enum class AtStart { nothing, prepareDictionary };

// A freshly started process (a child forked before this process corrected anything): the dictionary
// is read, made ready in the background or not, and the first and the second dictation of 100 words
// run. Answers the two times in milliseconds.
std::array<double, 2> firstTwoDictations(AtStart atStart) {
    QThreadPool pool;
    const QList<VocabularyEntry> entries = largeDictionary(20000);
    if (atStart == AtStart::prepareDictionary) {
        VocabularyPreparer preparer(&pool);
        preparer.prepare(entries);
        // The user speaks and the speech service answers before the first dictation is corrected.
        preparer.waitForIdle();
    }
    const QString text = transcript(100, 2);
    std::array<double, 2> times{};
    for (double& time : times) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(ruleRoadOnce(text, entries));
        time = double(timer.nsecsElapsed()) / 1e6;
    }
    return times;
}

// Each run is a process of its own, so that nothing it measures was made by an earlier run. The time
// is the first dictation's; the counters say by how much it is slower than the second.
void firstDictationAfterStart(benchmark::State& state) {
    const auto atStart = AtStart(state.range(0));
    double first = 0, second = 0, longestGap = 0;
    for (auto _ : state) {
        int channel[2];
        if (pipe(channel) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            const std::array<double, 2> times = firstTwoDictations(atStart);
            const bool written = write(channel[1], times.data(), sizeof times) == ssize_t(sizeof times);
            _exit(written ? 0 : 1);
        }
        close(channel[1]);
        std::array<double, 2> times{};
        const bool read =
            child > 0 && ::read(channel[0], times.data(), sizeof times) == ssize_t(sizeof times);
        close(channel[0]);
        int status = 0;
        if (child > 0) waitpid(child, &status, 0);
        if (!read) {
            state.SkipWithError("the fresh process answered nothing");
            break;
        }
        state.SetIterationTime(times[0] / 1000);
        first += times[0];
        second += times[1];
        longestGap = std::max(longestGap, times[0] - times[1]);
    }
    state.counters["first_ms"] = benchmark::Counter(first, benchmark::Counter::kAvgIterations);
    state.counters["second_ms"] = benchmark::Counter(second, benchmark::Counter::kAvgIterations);
    state.counters["first_minus_second_ms"] =
        benchmark::Counter(first - second, benchmark::Counter::kAvgIterations);
    state.counters["first_minus_second_longest_ms"] = longestGap;
}

} // namespace

BENCHMARK(firstDictationAfterStart)
    ->ArgName("prepared_at_start")
    ->Arg(int(AtStart::nothing))
    ->Arg(int(AtStart::prepareDictionary))
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(prepareDictionary)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(ruleRoad)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(ruleRoadLargeDictionary)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
