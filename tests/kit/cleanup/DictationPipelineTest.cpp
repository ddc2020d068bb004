/*
 * Drives DictationPipeline from a raw transcript to finished text, with test servers in the place
 * of the three cleanup providers. A run reads the provider's key, sends the paragraphs to the
 * model, and falls back to the basic rules when there is no key, no usable reply or a reply the
 * guard refuses. The tests then compare the text, the cleanup label, the model switches, the
 * requests the servers saw, and the usage and health records. Usage is posted to the main thread,
 * so events must be processed before the ledger is read.
 */
#include "kit/cleanup/DictationPipeline.h"

#include "kit/cleanup/CleanupHealth.h"
#include "kit/models/CleanupCatalog.h"
#include "kit/models/ModelNotices.h"
#include "kit/storage/UsageLedger.h"
#include "tests/support/CatalogFixture.h"
#include "tests/support/CleanupProviderServer.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace lark {
namespace {

using Provider = CleanupModel::Provider;
using test::CleanupAnswer;
using test::CleanupProviderServer;
using test::CleanupRequest;

// The order of the groq entries matters: when a model is gone, the tests expect the next one in
// this list to take over. m5 is there so that a chain ending at m4 shows a limit on attempts and
// not an exhausted list.
const QByteArray catalogJson = R"({"schema":1,
  "transcription":{"default":"groq/t","models":[{"provider":"groq","id":"t","name":"T","pricePerHour":0.04}]},
  "cleanup":{"default":"groq/m1","models":[
    {"provider":"anthropic","id":"small","name":"Small"},
    {"provider":"openai","id":"mini","name":"Mini","request":{"maxTokens":300,"maxTokensField":"max_completion_tokens"}},
    {"provider":"groq","id":"m1","name":"M1"},
    {"provider":"groq","id":"m2","name":"M2"},
    {"provider":"groq","id":"m3","name":"M3"},
    {"provider":"groq","id":"m4","name":"M4"},
    {"provider":"groq","id":"m5","name":"M5"}]}})";

// Builds the model by hand, without the catalog's request settings. Rows that need those settings,
// such as the token field of openai/mini, look the model up with CleanupCatalog::model instead.
CleanupModel groq(const QString& id) {
    return CleanupModel{Provider::groq, id, id, "", {}};
}

// Counts the keyring reads, which are round trips to the desktop's keyring, and notes the thread that
// made the last one.
class CountingSecretStore final : public SecretStore {
public:
    Read read(const QString& service, const QString& account) override {
        // Counted before the call is passed on, so a read that fails counts too.
        ++reads;
        readThread = QThread::currentThreadId();
        return inner.read(service, account);
    }
    bool write(const QString& service, const QString& account, const QByteArray& data) override {
        return inner.write(service, account, data);
    }
    bool remove(const QString& service, const QString& account) override {
        return inner.remove(service, account);
    }

    test::FakeSecretStore inner;
    // Atomic, like readThread, because DictationPipeline::process reads the key on another thread
    // while the test looks at these from the main one.
    std::atomic<int> reads = 0;
    std::atomic<Qt::HANDLE> readThread = nullptr;
};

class DictationPipelineTest : public ::testing::Test {
protected:
    // Gives all three providers a key, so a "no-key" label in a test comes from something that
    // test did itself.
    DictationPipelineTest() {
        keychain.set("groq-key", keychainAccount(Provider::groq));
        keychain.set("anthropic-key", keychainAccount(Provider::anthropic));
        keychain.set("openai-key", keychainAccount(Provider::openai));
    }

    // Runs on the calling thread with the formal tone, which is why the expected texts start with
    // a capital and end in a full stop.
    DictationPipeline::Output run(const QString& raw, FalseStartMode mode, std::optional<CleanupModel> model,
                                  const QList<VocabularyEntry>& vocabulary = {}, bool stripFiller = false) {
        DictationPipeline::Output output =
            DictationPipeline::run(raw, stripFiller, mode, model, vocabulary, Tone::formal, services());
        QCoreApplication::processEvents(); // usage posted to the main thread
        return output;
    }

    DictationPipeline::Services services() {
        // The ledger goes in as a pointer to the fixture's member, so the fixture has to live
        // until the run is over.
        return DictationPipeline::Services{keychain, defaults, &ledger, clock, session};
    }

    // Looks in the month of the test clock, the same clock the ledger was built with, so the real
    // date has no influence.
    QMap<QString, UsageTotals> usage() const { return ledger.totals(UsageLedger::monthKey(clock.now())); }

    // Collected server by server, so the order across providers is not the order in which the
    // requests were sent.
    std::vector<CleanupRequest> allRequests() const {
        std::vector<CleanupRequest> all;
        for (const CleanupProviderServer* server : {&anthropicServer, &groqServer, &openaiServer})
            for (const CleanupRequest& request : server->requests())
                all.push_back(request);
        return all;
    }

    void respondEverywhere(const CleanupProviderServer::Responder& responder) {
        for (CleanupProviderServer* server : {&anthropicServer, &groqServer, &openaiServer})
            server->respond(responder);
    }

    // Members are built in this order and destroyed in reverse, and later ones use earlier ones:
    // defaults needs the folder, the ledger needs defaults and the clock, the keychain needs
    // secrets. Keep that order when adding or moving a member.
    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    test::TestClock clock{QDateTime(QDate(2025, 3, 14), QTime(12, 0))};
    UsageLedger ledger{defaults, clock};
    CountingSecretStore secrets;
    Keychain keychain{secrets, "lark-test"};
    test::ScopedCatalog catalog{catalogJson};
    // The limits are far below what real use would want, so that the stalled-server scenario gives
    // up quickly.
    CleanupLLM::Session session{&HttpClient::shared(), std::chrono::milliseconds(300),
                                std::chrono::milliseconds(1500)};
    CleanupProviderServer anthropicServer{Provider::anthropic};
    CleanupProviderServer groqServer{Provider::groq};
    CleanupProviderServer openaiServer{Provider::openai};
};

// The basic rules and deletesTheRestart both reduce this to the same sentence. The text therefore
// can't tell an accepted reply from a fallback; the cleanup label has to be checked with it.
const QString spoken = QString::fromUtf8("I went \u2014 I went to the store");

// Removes the doubled opening the way a model would.
CleanupAnswer deletesTheRestart(const CleanupRequest& request) {
    // Works on a copy because replace() changes the string in place and the request is const. The
    // 200 and 12 are the token counts that the usage rows expect back as {0, 1, 200, 12}.
    return CleanupAnswer::reply(QString(request.transcript).replace(QString::fromUtf8("I went \u2014 "), ""),
                                200, 12);
}

TEST_F(DictationPipelineTest, Scenarios) {
    using State = CleanupHealth::ModelState;
    // One run and all its traces. The initializers are positional, so a new field must go into
    // every row at the same place.
    struct Scenario {
        const char* name;
        FalseStartMode mode;
        std::optional<CleanupModel> model;
        // When false, the keychain stays empty for the row; no blank key is stored.
        bool keyStored;
        CleanupProviderServer::Responder responder;
        QString text;
        // The model's ID alone means its reply was used. "guard-rejected→basic" means a reply came
        // but was refused, "failed→basic" that no usable reply came, and "no-key→basic" that
        // nothing was sent.
        QString cleanup;
        // Pairs of the gone model and its replacement, in the order the switches happened.
        QList<QPair<QString, QString>> switches;
        QStringList requestedModels;
        // A reply counts once it has been received, even if the guard then refuses it: the row
        // that adds words still expects 90 and 9 tokens. Failed requests leave this empty.
        QMap<QString, UsageTotals> usage;
        // An empty error text in an expected State stands for any non-empty text, as the loop
        // below blanks the actual one. A refused reply is not a failure of the model and leaves no
        // entry.
        QMap<QString, State> health;
    };
    // Despite the name, a status 500 does not mark the model as gone: its row expects one failure,
    // no switch and no request to another model.
    const QString gone500 = "HTTP 500 upstream exploded";
    // In the chain of gone models, m1 to m4 are each asked once, which makes four requests but
    // three switches. The label names the last model tried, m4, and all four are recorded as gone.
    const Scenario scenarios[] = {
        {"off",
         FalseStartMode::off,
         groq("m1"),
         true,
         deletesTheRestart,
         QString::fromUtf8("I went \u2014 I went to the store."),
         "off",
         {},
         {},
         {},
         {}},
        {"basic",
         FalseStartMode::basic,
         groq("m1"),
         true,
         deletesTheRestart,
         "I went to the store.",
         "basic",
         {},
         {},
         {},
         {}},
        {"AI accepted",
         FalseStartMode::ai,
         groq("m1"),
         true,
         deletesTheRestart,
         "I went to the store.",
         "groq/m1",
         {},
         {"m1"},
         {{"groq/m1", {0, 1, 200, 12}}},
         {}},
        {"AI accepted at Anthropic",
         FalseStartMode::ai,
         CleanupCatalog::model("anthropic/small"),
         true,
         deletesTheRestart,
         "I went to the store.",
         "anthropic/small",
         {},
         {"small"},
         {{"anthropic/small", {0, 1, 200, 12}}},
         {}},
        {"AI accepted at OpenAI",
         FalseStartMode::ai,
         CleanupCatalog::model("openai/mini"),
         true,
         deletesTheRestart,
         "I went to the store.",
         "openai/mini",
         {},
         {"mini"},
         {{"openai/mini", {0, 1, 200, 12}}},
         {}},
        {"AI reply adds words",
         FalseStartMode::ai,
         groq("m1"),
         true,
         [](const CleanupRequest&) { return CleanupAnswer::reply("I finally went to the store", 90, 9); },
         "I went to the store.",
         "groq/m1 guard-rejected→basic",
         {},
         {"m1"},
         {{"groq/m1", {0, 1, 90, 9}}},
         {}},
        {"no key",
         FalseStartMode::ai,
         groq("m1"),
         false,
         deletesTheRestart,
         "I went to the store.",
         "no-key→basic",
         {},
         {},
         {},
         {}},
        {"no model",
         FalseStartMode::ai,
         std::nullopt,
         true,
         deletesTheRestart,
         "I went to the store.",
         "no-key→basic",
         {},
         {},
         {},
         {}},
        {"status 500",
         FalseStartMode::ai,
         groq("m1"),
         true,
         [](const CleanupRequest&) { return CleanupAnswer::error(500, "upstream exploded"); },
         "I went to the store.",
         "groq/m1 failed→basic",
         {},
         {"m1"},
         {},
         {{"groq/m1", State{1, gone500, false, false}}}},
        {"a chain of four gone models",
         FalseStartMode::ai,
         groq("m1"),
         true,
         [](const CleanupRequest& request) { return CleanupAnswer::gone(Provider::groq, request.model); },
         "I went to the store.",
         "groq/m4 failed→basic",
         {{"groq/m1", "groq/m2"}, {"groq/m2", "groq/m3"}, {"groq/m3", "groq/m4"}},
         {"m1", "m2", "m3", "m4"},
         {},
         {{"groq/m1", State{1, {}, true, false}},
          {"groq/m2", State{1, {}, true, false}},
          {"groq/m3", State{1, {}, true, false}},
          {"groq/m4", State{1, {}, true, false}}}},
        {"malformed reply",
         FalseStartMode::ai,
         groq("m1"),
         true,
         [](const CleanupRequest&) { return CleanupAnswer::raw(200, R"({"choices":"none"})"); },
         "I went to the store.",
         "groq/m1 failed→basic",
         {},
         {"m1"},
         {},
         {{"groq/m1", State{1, {}, false, false}}}},
        {"stalled server",
         FalseStartMode::ai,
         groq("m1"),
         true,
         [](const CleanupRequest&) { return CleanupAnswer::stalled(); },
         "I went to the store.",
         "groq/m1 failed→basic",
         {},
         {"m1"},
         {},
         {{"groq/m1", State{1, {}, false, false}}}},
    };

    // Each row gets its own settings, ledger, keychain and servers, so a failure streak or a
    // recorded request can't leak into the next. Only the clock, the session and the catalog come
    // from the fixture.
    for (const Scenario& s : scenarios) {
        // Adds the row's name to any failure in the loop body, so the checks below needn't stream
        // it.
        SCOPED_TRACE(s.name);
        test::TempFolder scenarioFolder;
        Defaults scenarioDefaults(scenarioFolder.file("defaults.json"));
        UsageLedger scenarioLedger(scenarioDefaults, clock);
        test::FakeSecretStore store;
        Keychain scenarioKeychain(store, "lark-test");
        // Stored under the account of the model's provider, as that is where the run looks. The
        // row without a model still gets a groq key, which shows that the missing model alone
        // leads to "no-key→basic".
        if (s.keyStored)
            scenarioKeychain.set("groq-key", keychainAccount(s.model ? s.model->provider : Provider::groq));
        CleanupProviderServer anthropic(Provider::anthropic), groqAPI(Provider::groq),
            openai(Provider::openai);
        for (CleanupProviderServer* server : {&anthropic, &groqAPI, &openai})
            server->respond(s.responder);

        QElapsedTimer elapsed;
        elapsed.start();
        // Called directly and not through the fixture's run(), which would use the fixture's
        // settings, ledger and keychain.
        const DictationPipeline::Output output = DictationPipeline::run(
            spoken, false, s.mode, s.model, {}, Tone::formal,
            DictationPipeline::Services{scenarioKeychain, scenarioDefaults, &scenarioLedger, clock, session});
        // The extra second allows for a slow machine; the stalled server is the row that comes
        // near the limit.
        EXPECT_LT(elapsed.elapsed(), session.totalTimeout.count() + 1000)
            << "every request is bounded by the session's time-outs";
        // Delivers the usage the run posted to this thread; without it the ledger would still be
        // empty when its totals are compared.
        QCoreApplication::processEvents();

        EXPECT_EQ(output.text, s.text);
        EXPECT_EQ(output.cleanup, s.cleanup);
        QList<QPair<QString, QString>> switches;
        for (const ModelSwitch& change : output.modelSwitches) {
            EXPECT_EQ(change.kind, ModelSwitch::Kind::cleanup);
            EXPECT_EQ(change.date, clock.now());
            EXPECT_EQ(change.message, ModelSwitch::describe(change.kind, change.fromID, change.toID));
            switches.append({change.fromID, change.toID});
        }
        EXPECT_EQ(switches, s.switches);
        EXPECT_EQ(ModelNotices::log(scenarioDefaults), output.modelSwitches)
            << "the log holds the same switches";

        // Gathered by server and then by arrival. As a row asks only one provider, this is also
        // the order of sending.
        QStringList requested;
        for (CleanupProviderServer* server : {&anthropic, &groqAPI, &openai})
            for (const CleanupRequest& request : server->requests())
                requested.append(request.model);
        EXPECT_EQ(requested, s.requestedModels);

        EXPECT_EQ(scenarioLedger.totals(UsageLedger::monthKey(clock.now())), s.usage);

        // A copy, so blanking error texts below doesn't touch the stored record.
        QMap<QString, State> health = CleanupHealth::load(scenarioDefaults);
        // The summaries of gone models, decode errors and time-outs are the errors' own texts.
        for (auto it = health.begin(); it != health.end(); ++it) {
            // For a model the row doesn't list, value() gives a default State. Its error text is
            // then blanked as well, but the extra key still makes the final comparison fail.
            const State& expected = s.health.value(it.key());
            EXPECT_FALSE(it->lastError.isEmpty());
            // Only texts the row leaves open are blanked, so the status 500 row is still compared
            // word for word.
            if (expected.lastError.isEmpty()) it->lastError.clear();
        }
        EXPECT_EQ(health, s.health);
    }
}

// A transcript with nothing to clean gets an empty label, even if a paragraph command turns it
// into "\n\n". Paragraphs that end with the same label share one, so three basic paragraphs give
// "basic" and not three joined labels.
TEST_F(DictationPipelineTest, EdgeCases) {
    const struct {
        const char* name;
        QString raw;
        FalseStartMode mode;
        QString text;
        QString cleanup;
    } cases[] = {
        {"empty transcript", "", FalseStartMode::basic, "", ""},
        {"only a paragraph command", "new paragraph", FalseStartMode::basic, "\n\n", ""},
        {"three paragraphs, one label", "Alpha one. New paragraph. Bravo two. New paragraph. Charlie three.",
         FalseStartMode::basic, "Alpha one.\n\nBravo two.\n\nCharlie three.", "basic"},
        {"off still applies the dash rule and the tone", "we should- go", FalseStartMode::off,
         QString::fromUtf8("We should\u2014 go."), "off"},
    };
    for (const auto& c : cases) {
        // A model is passed although the modes are basic and off, so the check for no requests
        // after the loop proves that the mode alone keeps the text local.
        const DictationPipeline::Output output = run(c.raw, c.mode, groq("m1"));
        EXPECT_EQ(output.text, c.text) << c.name;
        EXPECT_EQ(output.cleanup, c.cleanup) << c.name;
        EXPECT_TRUE(output.modelSwitches.isEmpty()) << c.name;
    }
    EXPECT_TRUE(allRequests().empty());
}

TEST_F(DictationPipelineTest, DictionaryAndFillersApply) {
    // The spoken form "cooper netties" is to be replaced by the entry's term. The expected capital
    // in "So" also shows that the filler goes before the tone is applied; otherwise "um" would
    // have taken the capital.
    const VocabularyEntry entry{QUuid::createUuid(), "Kubernetes", {"cooper netties"}};
    const DictationPipeline::Output output =
        run("um so we deploy to cooper netties", FalseStartMode::basic, groq("m1"), {entry}, true);
    EXPECT_EQ(output.text, "So we deploy to Kubernetes.");
}

TEST_F(DictationPipelineTest, RejectedThenAcceptedParagraphs) {
    // Seeds a failure so that the empty health record at the end proves a clearing and not just
    // that nothing was ever written.
    CleanupHealth::recordFailure(defaults, groq("m1"), std::runtime_error("earlier"));
    int call = 0;
    // The first reply adds "indeed" and is refused by the guard; the second repeats its paragraph
    // and is accepted.
    groqServer.respond([&call](const CleanupRequest& request) {
        return ++call == 1 ? CleanupAnswer::reply(request.transcript + " indeed")
                           : CleanupAnswer::reply(request.transcript);
    });
    const DictationPipeline::Output output =
        run("Alpha bravo charlie. New paragraph. Delta echo foxtrot.", FalseStartMode::ai, groq("m1"));
    // Differing labels are joined with "|" in paragraph order.
    EXPECT_EQ(output.cleanup, "groq/m1 guard-rejected→basic|groq/m1");
    EXPECT_EQ(output.text, "Alpha bravo charlie.\n\nDelta echo foxtrot.");
    EXPECT_TRUE(CleanupHealth::load(defaults).isEmpty()) << "a returned answer clears the streak";
    // Both replies count, including the refused one.
    EXPECT_EQ(usage().value("groq/m1").requests, 2);
}

TEST_F(DictationPipelineTest, ReplacementServesTheRestOfTheRun) {
    // Only m1 is gone; whichever model is asked next repeats the paragraph unchanged, which the
    // guard accepts.
    groqServer.respond([](const CleanupRequest& request) {
        if (request.model == "m1") return CleanupAnswer::gone(Provider::groq, request.model);
        return CleanupAnswer::reply(request.transcript);
    });
    const DictationPipeline::Output output = run("Alpha bravo charlie. New paragraph. Delta echo foxtrot. "
                                                 "New paragraph. Golf hotel india.",
                                                 FalseStartMode::ai, groq("m1"));
    // The first paragraph is labelled with the model that answered it, not the one first asked, so
    // all three labels are equal and collapse into one.
    EXPECT_EQ(output.cleanup, "groq/m2");
    ASSERT_EQ(output.modelSwitches.size(), 1);
    EXPECT_EQ(output.modelSwitches[0].fromID, "groq/m1");
    EXPECT_EQ(output.modelSwitches[0].toID, "groq/m2");
    QStringList requested;
    for (const CleanupRequest& request : groqServer.requests())
        requested.append(request.model);
    // The first paragraph costs two requests, m1 and then m2; the other two cost one each. A
    // second "m1" here would mean the run had forgotten the switch.
    EXPECT_EQ(requested, (QStringList{"m1", "m2", "m2", "m2"}))
        << "later paragraphs go straight to the replacement";
    for (const CleanupRequest& request : groqServer.requests())
        EXPECT_EQ(request.raw.header("Authorization"), "Bearer groq-key") << "the same key";
    // The replacement's successful answers don't wipe the mark on the model that is gone.
    EXPECT_TRUE(CleanupHealth::load(defaults).value("groq/m1").modelGone);
}

// The key was read for the gone model's provider: a model of another provider is never sent that key,
// even when the catalog names it as the successor.
TEST_F(DictationPipelineTest, ReplacementNeverChangesProvider) {
    // The catalog is changed after parsing because the parser would refuse a successor from
    // another provider.
    ModelCatalogData data = ModelsFile::buildCatalog(catalogJson);
    // With the other groq models removed, no replacement within the provider is left, and the
    // foreign successor is the only candidate.
    data.cleanup.entries.removeIf([](const CatalogEntry& entry) { return entry.provider == u"groq"; });
    CatalogEntry solo;
    solo.provider = "groq";
    solo.modelID = "solo";
    solo.successor = "openai/mini"; // the catalog file refuses this; a catalog from elsewhere may hold it
    data.cleanup.entries.append(solo);
    // The default in the JSON, groq/m1, has just been removed, so another existing entry has to
    // take its place.
    data.cleanup.defaultID = "anthropic/small";
    // Declared inside the test, so it is put in place after the fixture's catalog and ends before
    // it.
    test::ScopedCatalog onlyOneGroqModel(data);

    groqServer.respond(
        [](const CleanupRequest& request) { return CleanupAnswer::gone(Provider::groq, request.model); });
    const DictationPipeline::Output output = run(spoken, FalseStartMode::ai, groq("solo"));
    EXPECT_EQ(output.cleanup, "groq/solo failed→basic");
    EXPECT_EQ(output.text, "I went to the store.");
    EXPECT_TRUE(output.modelSwitches.isEmpty());
    // One request in total: with no permitted successor, the gone model is not asked again and the
    // paragraph falls back to basic.
    EXPECT_EQ(groqServer.requests().size(), 1u);
    EXPECT_TRUE(openaiServer.requests().empty());
    EXPECT_TRUE(anthropicServer.requests().empty());
}

TEST_F(DictationPipelineTest, TheKeyIsReadOncePerRun) {
    // Clears whatever the fixture's set-up may have counted, so only the run's own reads remain.
    secrets.reads = 0;
    run("Alpha bravo. New paragraph. Charlie delta. New paragraph. Echo foxtrot.", FalseStartMode::ai,
        groq("m1"));
    EXPECT_EQ(secrets.reads, 1);
    // Three requests against one read show that the key is fetched for the run and reused for its
    // paragraphs.
    EXPECT_EQ(groqServer.requests().size(), 3u);
}

// A key stored as pasted, with blanks around it, goes out trimmed, and when the provider refuses it
// quoting it back, it never reaches the health record in the settings file.
TEST_F(DictationPipelineTest, KeyStoredWithBlanksNeverReachesTheSettingsFile) {
    // Written straight into the store, past Keychain::set, so the blanks are sure to be there when
    // the run reads the key. It takes the place of the key the constructor stored.
    secrets.inner.items.insert({"lark-test", keychainAccount(Provider::groq)}, " gsk_pasted_secret ");
    groqServer.respond(
        [](const CleanupRequest& request) { return CleanupAnswer::rejectingKey(request.key); });
    const DictationPipeline::Output output = run(spoken, FalseStartMode::ai, groq("m1"));
    EXPECT_EQ(output.cleanup, "groq/m1 failed→basic");
    ASSERT_EQ(groqServer.requests().size(), 1u);
    EXPECT_EQ(groqServer.requests().front().raw.header("Authorization"), "Bearer gsk_pasted_secret");
    // Shows that the refusal really was recorded, with the key replaced in its text. Without this
    // check, the search of the file could succeed merely because nothing had been saved.
    EXPECT_TRUE(CleanupHealth::load(defaults).value("groq/m1").lastError.contains("[redacted]"));
    // Forces the settings to disk first, as the search below reads the file and not the values in
    // memory.
    ASSERT_TRUE(defaults.flush());
    QFile file(folder.file("defaults.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks for the key without its blanks, which would also find the form with them.
    EXPECT_FALSE(file.readAll().contains("gsk_pasted_secret"));
}

TEST_F(DictationPipelineTest, UnavailableKeyringMeansNoKey) {
    // The keys are still in the store but can't be read, which must end the same way as having
    // none.
    secrets.inner.unavailable = true;
    const DictationPipeline::Output output = run(spoken, FalseStartMode::ai, groq("m1"));
    EXPECT_EQ(output.cleanup, "no-key→basic");
    EXPECT_TRUE(allRequests().empty());
    // Tests for the entry itself, as an empty loaded record could also mean that an empty one had
    // been written.
    EXPECT_FALSE(defaults.contains(CleanupHealth::defaultsKey)) << "no health record changes";
}

// A failed paragraph never ends the run: the next paragraph is still sent.
TEST_F(DictationPipelineTest, FailureEndsOnlyItsParagraph) {
    int call = 0;
    // The first answer has status 200 but a body that isn't JSON, so the failure comes from
    // decoding and not from the status. The model isn't gone, so the second paragraph goes to m1
    // again.
    groqServer.respond([&call](const CleanupRequest& request) {
        return ++call == 1 ? CleanupAnswer::raw(200, "not json at all")
                           : CleanupAnswer::reply(request.transcript);
    });
    const DictationPipeline::Output output =
        run("Alpha bravo charlie. New paragraph. Delta echo foxtrot.", FalseStartMode::ai, groq("m1"));
    EXPECT_EQ(output.cleanup, "groq/m1 failed→basic|groq/m1");
    EXPECT_EQ(output.text, "Alpha bravo charlie.\n\nDelta echo foxtrot.");
}

TEST_F(DictationPipelineTest, ProcessRunsOffTheMainThreadAndReturnsOnIt) {
    // The output is delivered on this object's thread, so it has to be created on the main thread
    // and outlive the wait below.
    QObject receiver;
    std::optional<DictationPipeline::Output> result;
    Qt::HANDLE doneThread = nullptr;
    groqServer.respond([](const CleanupRequest& request) { return deletesTheRestart(request); });
    // The casual tone leaves off the final full stop, unlike the formal tone of the other tests,
    // so the expected text below ends at "store".
    DictationPipeline::process(&receiver, spoken, false, FalseStartMode::ai, groq("m1"), {}, Tone::casual,
                               services(), [&](DictationPipeline::Output output) {
                                   doneThread = QThread::currentThreadId();
                                   result = std::move(output);
                               });
    // No events have been processed since the call, so result must be empty here even if the
    // worker has already finished.
    EXPECT_FALSE(result) << "the output arrives through the main thread's event loop";
    QElapsedTimer waited;
    waited.start();
    // The limit of ten seconds turns a callback that never comes into a failed test and not an
    // endless loop.
    while (!result && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Must be an ASSERT, as result is dereferenced below.
    ASSERT_TRUE(result);
    EXPECT_EQ(doneThread, QThread::currentThreadId());
    // The key is read as part of the run, so the thread noted by CountingSecretStore tells where
    // the run took place.
    EXPECT_NE(secrets.readThread.load(), QThread::currentThreadId())
        << "the run itself is off the main thread";
    EXPECT_EQ(result->text, "I went to the store");
    EXPECT_EQ(result->cleanup, "groq/m1");
    // Usage is posted apart from the output, so it may still be waiting in the queue when the wait
    // loop ends.
    QCoreApplication::processEvents();
    EXPECT_EQ(usage().value("groq/m1").requests, 1) << "usage is recorded on the main thread";
}

} // namespace
} // namespace lark
