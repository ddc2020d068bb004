#include "kit/usage/UsageClient.h"

#include "kit/net/TransportError.h"
#include "kit/transcription/STTError.h"
#include "kit/usage/UsageError.h"
#include "tests/support/CatalogFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TestClock.h"
#include "tests/support/UsagePrinters.h"
#include "tests/support/UsageProviderServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

namespace lark {
namespace {

using test::UsageProviderServer;
using Query = std::vector<std::pair<std::string, std::string>>;
using Headers = std::map<std::string, std::string>;

const QByteArray catalogJson = R"({"schema":1,
  "transcription":{"default":"groq/turbo","models":[
    {"provider":"groq","id":"turbo","name":"Turbo","pricePerHour":0.04},
    {"provider":"openai","id":"whisper-1","name":"Whisper","pricePerHour":0.36},
    {"provider":"elevenlabs","id":"scribe_v1","name":"Scribe","pricePerHour":0.4},
    {"provider":"deepgram","id":"nova-3","name":"Nova-3","pricePerHour":0.258},
    {"provider":"groq","id":"shared","name":"Shared speech","pricePerHour":0}]},
  "cleanup":{"default":"anthropic/haiku","models":[
    {"provider":"anthropic","id":"haiku","name":"Haiku"},
    {"provider":"openai","id":"gpt-4o-mini","name":"GPT-4o mini"},
    {"provider":"groq","id":"shared","name":"Shared cleanup"}]}})";

const QString key = QStringLiteral("sk-usage-key");

// The headers the client chose: without the transport's own and the test server's bookkeeping.
Headers chosenHeaders(const test::RecordedRequest& request) {
    Headers chosen;
    for (const auto& [name, value] : request.headers)
        if (name != "Host" && name != "Accept" && name.rfind("REMOTE_", 0) != 0 &&
            name.rfind("LOCAL_", 0) != 0)
            chosen[name] = value;
    return chosen;
}

AccountUsage::Row row(const char* label, const char* value, std::optional<QString> detail = std::nullopt) {
    return {QString::fromUtf8(label), QString::fromUtf8(value), std::move(detail)};
}

std::string bucketsOf(const std::string& results) {
    return R"({"object":"page","data":[{"object":"bucket","start_time":1772319600,"results":[)" + results +
           R"(]}],"has_more":false,"next_page":null})";
}

// Half of the day buckets of a report: results split over two buckets.
std::string twoBuckets(const std::string& first, const std::string& second) {
    return R"({"data":[{"results":[)" + first + R"(]},{"results":[)" + second + R"(]}],"has_more":true})";
}

class UsageClientTest : public ::testing::Test {
protected:
    // 15 March 2026, 14:00 in Berlin (13:00 UTC); the month began at 2026-02-28T23:00:00Z.
    test::ScopedTimeZone zone{"Europe/Berlin"};
    test::ScopedLocale locale{"en_US"};
    test::ScopedCatalog catalog{catalogJson};
    test::TestClock clock{QDateTime(QDate(2026, 3, 15), QTime(14, 0), Qt::LocalTime)};
    HttpClient http;
    UsageClient client{http, clock};

    AccountUsage fetch(UsageProvider provider, std::stop_token stop = {}) {
        return client.fetch(provider, key, std::move(stop));
    }

    // The error a fetch ends with; fails the test when it returns normally.
    template <typename Error> std::optional<Error> failure(UsageProvider provider) {
        try {
            fetch(provider);
        } catch (const Error& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "another error: " << other.what();
            return std::nullopt;
        }
        ADD_FAILURE() << "the fetch succeeded";
        return std::nullopt;
    }
};

// --- shared rules

TEST_F(UsageClientTest, GroqHasNoUsageInterface) {
    UsageProviderServer server(UsageProvider::groq);
    const std::optional<STTError> error = failure<STTError>(UsageProvider::groq);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), STTError::Kind::badResponse);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UsageClientTest, MonthStartIsDayOneAtLocalMidnight) {
    const struct {
        const char* name;
        QDateTime now;
        QDateTime start;
    } cases[] = {
        {"mid-month", QDateTime(QDate(2026, 3, 15), QTime(14, 0), Qt::LocalTime),
         QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime)},
        {"the first moment", QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime),
         QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime)},
        {"UTC already in the next month", QDateTime(QDate(2026, 2, 28), QTime(23, 30), Qt::UTC),
         QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageClient::monthStart(c.now), c.start) << c.name;
    EXPECT_EQ(UsageClient::monthStart(clock.now()).toSecsSinceEpoch(), 1772319600);
}

TEST_F(UsageClientTest, StatusesAndErrorBodies) {
    const std::string longBody(1000, 'x');
    const struct {
        const char* name;
        int status;
        std::string body;
        std::optional<QString> errorText; // none: success
    } cases[] = {
        {"299 is a success", 299, R"({"character_count":1,"character_limit":2})", std::nullopt},
        {"300 is not", 300, "moved", "moved"},
        {"the first 300 characters", 500, longBody, QString(300, u'x')},
        {"a body that is not UTF-8", 500, "\xff\xfe broken", ""},
        {"an echoed key", 401, R"({"detail":"Invalid API key: sk-usage-key"})",
         R"({"detail":"Invalid API key: [redacted]"})"},
    };
    for (const auto& c : cases) {
        UsageProviderServer server(UsageProvider::elevenlabs);
        server.answer("/v1/user/subscription", c.status, c.body);
        server.answer("/v1/usage/character-stats", 500, "down");
        try {
            const AccountUsage usage = fetch(UsageProvider::elevenlabs);
            EXPECT_FALSE(c.errorText) << c.name;
            EXPECT_EQ(usage.summary.size(), 1) << c.name;
        } catch (const STTError& error) {
            ASSERT_TRUE(c.errorText) << c.name << ": " << error.what();
            EXPECT_EQ(error.kind(), STTError::Kind::http) << c.name;
            EXPECT_EQ(error.status(), c.status) << c.name;
            EXPECT_EQ(error.body(), *c.errorText) << c.name;
        }
    }
}

TEST_F(UsageClientTest, PermissionRefusals) {
    const std::string late = std::string(300, ' ') + "missing_permissions";
    const struct {
        const char* name;
        int status;
        std::string body;
        bool mapped;
    } cases[] = {
        {"401 missing_permissions", 401, R"({"detail":{"status":"missing_permissions"}})", true},
        {"403 in capitals", 403, "INSUFFICIENT PERMISSIONS for this key", true},
        {"missing the permission", 401, "The API key is missing the permission user_read", true},
        {"insufficient_permissions", 403, R"({"err_code":"insufficient_permissions"})", true},
        {"phrase after the 300th character", 401, late, false},
        {"402 is no refusal", 402, "missing_permissions", false},
        {"429 is no refusal", 429, "missing_permissions", false},
        {"a refusal without the phrase", 401, "invalid api key", false},
    };
    for (const auto& c : cases) {
        const std::exception_ptr given =
            std::make_exception_ptr(STTError::http(c.status, QByteArray::fromStdString(c.body)));
        const std::exception_ptr mapped = UsageClient::mapPermissionError(given, UsageProvider::elevenlabs);
        try {
            std::rethrow_exception(mapped);
        } catch (const UsageError& error) {
            EXPECT_TRUE(c.mapped) << c.name;
            EXPECT_EQ(error.provider(), UsageProvider::elevenlabs) << c.name;
        } catch (const STTError& error) {
            EXPECT_FALSE(c.mapped) << c.name;
            EXPECT_EQ(mapped, given) << c.name << ": the error itself comes back";
        }
    }
    const std::exception_ptr other = std::make_exception_ptr(STTError::badResponse());
    EXPECT_EQ(UsageClient::mapPermissionError(other, UsageProvider::deepgram), other);
    const std::exception_ptr transport =
        std::make_exception_ptr(TransportError(TransportError::Kind::transfer, 7, "refused"));
    EXPECT_EQ(UsageClient::mapPermissionError(transport, UsageProvider::deepgram), transport);
}

TEST_F(UsageClientTest, ModelLabels) {
    EXPECT_EQ(UsageClient::modelLabel("whisper-1"), "Whisper");
    EXPECT_EQ(UsageClient::modelLabel("gpt-4o-mini"), "GPT-4o mini");
    EXPECT_EQ(UsageClient::modelLabel("shared"), "Shared speech") << "speech models first";
    EXPECT_EQ(UsageClient::modelLabel("Whisper-1"), "Whisper-1") << "letter case counts";
    EXPECT_EQ(UsageClient::modelLabel("openai/whisper-1"), "openai/whisper-1")
        << "the provider's own id only";
}

TEST_F(UsageClientTest, TransportFailurePassesUnchanged) {
    qputenv("WORDLARK_DEEPGRAM_URL", "http://127.0.0.1:1");
    const std::optional<TransportError> error = failure<TransportError>(UsageProvider::deepgram);
    qunsetenv("WORDLARK_DEEPGRAM_URL");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TransportError::Kind::transfer);
}

// --- OpenAI

class OpenAIUsageTest : public UsageClientTest {
protected:
    void SetUp() override {
        server.answer("/v1/organization/usage/audio_transcriptions", 200,
                      twoBuckets(R"({"object":"organization.usage.audio_transcriptions.result","seconds":30,)"
                                 R"("num_model_requests":1,"model":"whisper-1"})",
                                 R"({"seconds":45,"num_model_requests":2,"model":"whisper-1"},)"
                                 R"({"num_model_requests":4,"model":null})"));
        server.answer("/v1/organization/usage/completions", 200,
                      bucketsOf(R"({"input_tokens":10000,"output_tokens":340,"num_model_requests":5,)"
                                R"("model":"gpt-4o-mini","input_cached_tokens":0},)"
                                R"({"input_tokens":20000,"output_tokens":1,"num_model_requests":1})"));
        server.answer(
            "/v1/organization/costs", 200,
            twoBuckets(R"({"object":"organization.costs.result","amount":{"value":0.125,"currency":"usd"}})",
                       R"({"amount":{"value":1.0}},{"amount":null},{})"));
    }

    UsageProviderServer server{UsageProvider::openai};
};

TEST_F(OpenAIUsageTest, RequestsAndRows) {
    const AccountUsage usage = fetch(UsageProvider::openai);

    const std::vector<test::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const Query monthly{{"start_time", "1772319600"}, {"bucket_width", "1d"}, {"limit", "31"}};
    Query grouped = monthly;
    grouped.emplace_back("group_by", "model");
    const struct {
        std::string path;
        Query query;
    } expected[] = {
        {"/v1/organization/usage/audio_transcriptions", grouped},
        {"/v1/organization/usage/completions", grouped},
        {"/v1/organization/costs", monthly},
    };
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].method, "GET") << expected[i].path;
        EXPECT_EQ(requests[i].path, expected[i].path);
        EXPECT_EQ(requests[i].queryItems(), expected[i].query) << expected[i].path;
        EXPECT_EQ(chosenHeaders(requests[i]), (Headers{{"Authorization", "Bearer sk-usage-key"}}))
            << expected[i].path;
        EXPECT_TRUE(requests[i].body.empty());
    }

    EXPECT_EQ(usage.summary,
              QList<AccountUsage::Row>({row("Spend this month", "$1.12", "whole organization")}));
    EXPECT_EQ(usage.perModel, QList<AccountUsage::Row>({
                                  row("Whisper", "75 s", "3 requests"),
                                  row("transcription", "0 s", "4 requests"),
                                  row("completions", "20.0k in · 1 out", "1 requests"),
                                  row("GPT-4o mini", "10.0k in · 340 out", "5 requests"),
                              }));
}

TEST_F(OpenAIUsageTest, FailuresOfEachReport) {
    const struct {
        const char* name;
        std::string path;
        int status;
        std::string body;
        int requestsSent;
        bool throws;
    } cases[] = {
        {"audio refused", "/v1/organization/usage/audio_transcriptions", 401,
         R"({"error":{"message":"Invalid admin key"}})", 1, true},
        {"audio undecodable", "/v1/organization/usage/audio_transcriptions", 200,
         R"({"data":[{"results":null}]})", 1, true},
        {"completions failing", "/v1/organization/usage/completions", 500, "oops", 2, true},
        {"costs failing", "/v1/organization/costs", 500, "oops", 3, false},
        {"a cost value as text", "/v1/organization/costs", 200, bucketsOf(R"({"amount":{"value":"12.5"}})"),
         3, false},
        {"costs adding up to nothing", "/v1/organization/costs", 200,
         bucketsOf(R"({"amount":{"value":-2.5}},{"amount":{"value":2.5}})"), 3, false},
    };
    for (const auto& c : cases) {
        SetUp();
        const size_t before = server.requests().size();
        server.answer(c.path, c.status, c.body);
        try {
            const AccountUsage usage = fetch(UsageProvider::openai);
            EXPECT_FALSE(c.throws) << c.name;
            EXPECT_TRUE(usage.summary.isEmpty()) << c.name;
            EXPECT_EQ(usage.perModel.size(), 4) << c.name;
        } catch (const STTError& error) {
            EXPECT_TRUE(c.throws) << c.name << ": " << error.what();
            if (c.status != 200) {
                EXPECT_EQ(error.status(), c.status) << c.name;
            }
        }
        EXPECT_EQ(int(server.requests().size() - before), c.requestsSent) << c.name;
    }
}

TEST_F(OpenAIUsageTest, SumsStopAtTheLargestInteger) {
    server.answer(
        "/v1/organization/usage/audio_transcriptions", 200,
        twoBuckets(R"({"seconds":9223372036854775807,"num_model_requests":9223372036854775807,"model":"m"})",
                   R"({"seconds":9223372036854775807,"num_model_requests":1,"model":"m"})"));
    server.answer("/v1/organization/usage/completions", 200,
                  bucketsOf(R"({"input_tokens":9223372036854775807,"output_tokens":5,"model":"c"},)"
                            R"({"input_tokens":9223372036854775807,"output_tokens":5,"model":"c"})"));
    const AccountUsage usage = fetch(UsageProvider::openai);
    EXPECT_EQ(usage.perModel, QList<AccountUsage::Row>({
                                  row("m", "2562047788015215.5 hr", "9,223,372,036,854,775,807 requests"),
                                  row("c", "9223372036854.78M in · 10 out", "0 requests"),
                              }));
}

// --- Anthropic

class AnthropicUsageTest : public UsageClientTest {
protected:
    void SetUp() override {
        server.answer(
            "/v1/organizations/usage_report/messages", 200,
            twoBuckets(R"({"uncached_input_tokens":1000,"cache_read_input_tokens":9000,"output_tokens":340,)"
                       R"("cache_creation":{"ephemeral_1h_input_tokens":500},"model":"haiku"})",
                       R"({"uncached_input_tokens":5,"output_tokens":2,"model":null})"));
        server.answer("/v1/organizations/cost_report", 200,
                      bucketsOf(R"({"amount":"1250","currency":"USD"})"));
    }

    UsageProviderServer server{UsageProvider::anthropic};
};

TEST_F(AnthropicUsageTest, RequestsAndRows) {
    const AccountUsage usage = fetch(UsageProvider::anthropic);

    const std::vector<test::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const Query monthly{{"starting_at", "2026-02-28T23:00:00Z"}, {"bucket_width", "1d"}, {"limit", "31"}};
    Query grouped = monthly;
    grouped.emplace_back("group_by[]", "model");
    EXPECT_EQ(requests[0].path, "/v1/organizations/usage_report/messages");
    EXPECT_EQ(requests[0].queryItems(), grouped);
    EXPECT_EQ(requests[1].path, "/v1/organizations/cost_report");
    EXPECT_EQ(requests[1].queryItems(), monthly);
    for (const test::RecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(chosenHeaders(request),
                  (Headers{{"x-api-key", "sk-usage-key"}, {"anthropic-version", "2023-06-01"}}))
            << request.path;
    }

    EXPECT_EQ(usage.summary,
              QList<AccountUsage::Row>({row("Spend this month", "$12.50", "whole organization")}));
    EXPECT_EQ(usage.perModel, QList<AccountUsage::Row>(
                                  {row("Haiku", "10.0k in · 340 out"), row("messages", "5 in · 2 out")}));
}

TEST_F(AnthropicUsageTest, AmountsAreReadOverTheirWholeText) {
    const struct {
        const char* name;
        std::string results;
        std::optional<const char*> spend;
    } cases[] = {
        {"a number", R"({"amount":1250})", "$12.50"},
        {"a text", R"({"amount":"1250"})", "$12.50"},
        {"a leading blank", R"({"amount":" 1250"})", std::nullopt},
        {"a trailing letter", R"({"amount":"1250x"})", std::nullopt},
        {"nan", R"({"amount":"nan"})", std::nullopt},
        {"inf", R"({"amount":"inf"})", std::nullopt},
        {"-inf", R"({"amount":"-inf"})", std::nullopt},
        {"an overflowing exponent", R"({"amount":"1e999"})", std::nullopt},
        {"hex", R"({"amount":"0x10"})", std::nullopt},
        {"two signs", R"({"amount":"+-5"})", std::nullopt},
        {"null, an object, a Boolean", R"({"amount":null},{"amount":{"v":1}},{"amount":true},{})",
         std::nullopt},
        {"the good beside the bad",
         R"({"amount":"1250"},{"amount":"nan"},{"amount":"1e999"},{"amount":"+2.5e2"})", "$15.00"},
    };
    for (const auto& c : cases) {
        server.answer("/v1/organizations/cost_report", 200, bucketsOf(c.results));
        const AccountUsage usage = fetch(UsageProvider::anthropic);
        if (c.spend) {
            ASSERT_EQ(usage.summary.size(), 1) << c.name;
            EXPECT_EQ(usage.summary.first().value, QString::fromUtf8(*c.spend)) << c.name;
        } else {
            EXPECT_TRUE(usage.summary.isEmpty()) << c.name;
        }
        EXPECT_EQ(usage.perModel.size(), 2) << c.name;
    }
}

TEST_F(AnthropicUsageTest, HugeAmountsStayFinite) {
    server.answer("/v1/organizations/cost_report", 200, bucketsOf(R"({"amount":1e308},{"amount":"1e308"})"));
    const AccountUsage usage = fetch(UsageProvider::anthropic);
    ASSERT_EQ(usage.summary.size(), 1);
    EXPECT_TRUE(usage.summary.first().value.startsWith("$1797693134862315"))
        << usage.summary.first().value.left(40).toStdString();
}

TEST_F(AnthropicUsageTest, FailuresOfEachReport) {
    server.answer("/v1/organizations/cost_report", 404, "{}");
    EXPECT_TRUE(fetch(UsageProvider::anthropic).summary.isEmpty())
        << "a failing cost report only drops the spend";

    server.answer("/v1/organizations/usage_report/messages", 403, R"({"error":{"type":"permission_error"}})");
    const std::optional<STTError> error = failure<STTError>(UsageProvider::anthropic);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 403) << "an admin key's refusal is never a UsageError";
}

// --- ElevenLabs

constexpr const char* subscription = R"({"tier":"creator","character_count":12345,"character_limit":100000,)"
                                     R"("next_character_count_reset_unix":1767614400,"status":"active"})";
constexpr const char* credits =
    R"({"time":[1772319600000,1772406000000],"usage":{"scribe_v1":[1000,234.9],"eleven_multilingual_v2":[3.5],)"
    R"("zero":[0,0],"empty":[]}})";
constexpr const char* minutes =
    R"({"time":[1772319600000],"usage":{"eleven_multilingual_v2":[1.0,0.5],"zero":[12]}})";

class ElevenLabsUsageTest : public UsageClientTest {
protected:
    // The answers to the credits and the minutes statistics, which share one path; a missing one fails.
    void answerStats(int status, std::string creditsBody,
                     std::optional<std::string> minutesBody = std::nullopt) {
        server.answerWhen("/v1/usage/character-stats", "metric", "credits", status, std::move(creditsBody));
        if (minutesBody)
            server.answerWhen("/v1/usage/character-stats", "metric", "minutes_used", 200,
                              std::move(*minutesBody));
        else
            server.answerWhen("/v1/usage/character-stats", "metric", "minutes_used", 500, "down");
    }

    UsageProviderServer server{UsageProvider::elevenlabs};
};

TEST_F(ElevenLabsUsageTest, RequestsAndRows) {
    server.answer("/v1/user/subscription", 200, subscription);
    answerStats(200, credits, minutes);
    const AccountUsage usage = fetch(UsageProvider::elevenlabs);

    const std::vector<test::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/v1/user/subscription");
    EXPECT_EQ(requests[0].target, "/v1/user/subscription") << "no question mark without a query";
    const Query stats{{"start_unix", "1772319600000"},
                      {"end_unix", "1773579600000"},
                      {"breakdown_type", "model"},
                      {"metric", "credits"}};
    EXPECT_EQ(requests[1].path, "/v1/usage/character-stats");
    EXPECT_EQ(requests[1].queryItems(), stats);
    Query minutesQuery = stats;
    minutesQuery.back().second = "minutes_used";
    EXPECT_EQ(requests[2].path, "/v1/usage/character-stats");
    EXPECT_EQ(requests[2].queryItems(), minutesQuery);
    for (const test::RecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(chosenHeaders(request), (Headers{{"xi-api-key", "sk-usage-key"}})) << request.path;
    }

    EXPECT_EQ(usage.summary, QList<AccountUsage::Row>({row("Credits used", "12,345 of 100,000",
                                                           "creator plan · resets Jan 5, 2026")}));
    // Models without credits get no row, even with minutes.
    EXPECT_EQ(usage.perModel,
              QList<AccountUsage::Row>(
                  {row("Scribe", "1,234 credits"), row("eleven_multilingual_v2", "1.5 min · 3 credits")}));
}

TEST_F(ElevenLabsUsageTest, MinutesFailing) {
    server.answer("/v1/user/subscription", 200, subscription);
    answerStats(200, credits, std::nullopt);
    const AccountUsage usage = fetch(UsageProvider::elevenlabs);
    EXPECT_EQ(usage.summary.size(), 1);
    EXPECT_EQ(usage.perModel, QList<AccountUsage::Row>({row("Scribe", "1,234 credits"),
                                                        row("eleven_multilingual_v2", "3 credits")}));
}

TEST_F(ElevenLabsUsageTest, SubscriptionDetails) {
    const struct {
        const char* name;
        const char* body;
        std::optional<QString> detail;
    } cases[] = {
        {"no tier, no reset", R"({"character_count":1,"character_limit":2})", std::nullopt},
        {"an empty tier",
         R"({"character_count":1,"character_limit":2,"tier":"","next_character_count_reset_unix":1767614400})",
         "resets Jan 5, 2026"},
        {"a tier of plain text", R"({"character_count":1,"character_limit":2,"tier":"<b>pro</b>"})",
         "<b>pro</b> plan"},
    };
    answerStats(500, "down");
    for (const auto& c : cases) {
        server.answer("/v1/user/subscription", 200, c.body);
        const AccountUsage usage = fetch(UsageProvider::elevenlabs);
        ASSERT_EQ(usage.summary.size(), 1) << c.name;
        EXPECT_EQ(usage.summary.first(), row("Credits used", "1 of 2", c.detail)) << c.name;
        EXPECT_TRUE(usage.perModel.isEmpty()) << c.name;
    }
}

TEST_F(ElevenLabsUsageTest, PartialFailures) {
    const std::string noCredits = R"({"usage":{"scribe_v1":[0],"other":[-3]}})";
    const std::string refusal =
        R"({"detail":{"status":"missing_permissions","message":"The API key you used is missing the permission user_read to execute this operation."}})";
    const struct {
        const char* name;
        int subscriptionStatus;
        std::string subscriptionBody;
        int statsStatus;
        std::string statsBody;
        int summaryRows;
        int modelRows;
        std::optional<int> httpStatus; // the fetch's STTError
        bool permission = false;       // the fetch's UsageError
    } cases[] = {
        {"both succeed", 200, subscription, 200, credits, 1, 2, std::nullopt},
        {"credits fail", 200, subscription, 500, "down", 1, 0, std::nullopt},
        {"subscription fails, credits above 0", 500, "down", 200, credits, 0, 2, std::nullopt},
        {"subscription fails, no credits above 0", 500, "down", 200, noCredits, 0, 0, 500},
        {"both fail", 502, "bad gateway", 500, "down", 0, 0, 502},
        {"subscription undecodable, credits fail", 200, R"({"character_count":"many"})", 500, "down", 0, 0,
         std::nullopt},
        {"a permission refusal", 401, refusal, 401, refusal, 0, 0, std::nullopt, true},
        {"a permission refusal with credits", 401, refusal, 200, credits, 0, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        server.answer("/v1/user/subscription", c.subscriptionStatus, c.subscriptionBody);
        answerStats(c.statsStatus, c.statsBody);
        const bool fails = c.httpStatus || c.permission || (c.summaryRows == 0 && c.modelRows == 0);
        try {
            const AccountUsage usage = fetch(UsageProvider::elevenlabs);
            EXPECT_FALSE(fails) << c.name;
            EXPECT_EQ(usage.summary.size(), c.summaryRows) << c.name;
            EXPECT_EQ(usage.perModel.size(), c.modelRows) << c.name;
        } catch (const UsageError& error) {
            EXPECT_TRUE(c.permission) << c.name;
            EXPECT_EQ(error.provider(), UsageProvider::elevenlabs) << c.name;
        } catch (const STTError& error) {
            EXPECT_TRUE(fails && !c.permission) << c.name << ": " << error.what();
            if (c.httpStatus) {
                EXPECT_EQ(error.status(), *c.httpStatus) << c.name;
            } else {
                EXPECT_EQ(error.kind(), STTError::Kind::badResponse) << c.name;
            }
        }
    }
}

TEST_F(ElevenLabsUsageTest, CreditsTooLargeForAnIntegerAreClamped) {
    server.answer("/v1/user/subscription", 500, "down");
    answerStats(200, R"({"usage":{"huge":[1e300,1e300],"negative":[-1e300]}})");
    const AccountUsage usage = fetch(UsageProvider::elevenlabs);
    EXPECT_EQ(usage.perModel, QList<AccountUsage::Row>({row("huge", "9,223,372,036,854,775,807 credits")}));
}

// --- Deepgram

constexpr const char* projects =
    R"({"projects":[{"project_id":"p-1","name":"First"},{"project_id":"p-2","name":"Second"}]})";

class DeepgramUsageTest : public UsageClientTest {
protected:
    void SetUp() override {
        server.answer("/v1/projects", 200, projects);
        server.answer(
            "/v1/projects/p-1/usage", 200,
            R"({"start":"2026-03-01","end":"2026-03-15","resolution":{"units":"day","amount":1},"results":[)"
            R"({"start":"2026-03-01","total_hours":1.5,"hours":9,"requests":3},)"
            R"({"start":"2026-03-02","hours":0.5,"requests":1},{"start":"2026-03-03"}]})");
        server.answer("/v1/projects/p-1/balances", 200,
                      R"({"balances":[{"balance_id":"b","amount":150.25,"units":"usd"},{"amount":0.5}]})");
    }

    UsageProviderServer server{UsageProvider::deepgram};
};

TEST_F(DeepgramUsageTest, RequestsAndRows) {
    const AccountUsage usage = fetch(UsageProvider::deepgram);

    const std::vector<test::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/v1/projects");
    EXPECT_EQ(requests[1].path, "/v1/projects/p-1/usage") << "only the first project";
    EXPECT_EQ(requests[1].queryItems(), (Query{{"start", "2026-03-01"}, {"end", "2026-03-15"}}));
    EXPECT_EQ(requests[2].target, "/v1/projects/p-1/balances");
    for (const test::RecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(chosenHeaders(request), (Headers{{"Authorization", "Token sk-usage-key"}})) << request.path;
    }

    EXPECT_EQ(usage.summary, QList<AccountUsage::Row>({
                                 row("Audio this month", "2.0 hr", "4 requests, all models"),
                                 row("Balance", "$150.75", "prepaid credit remaining"),
                             }));
    EXPECT_TRUE(usage.perModel.isEmpty());
}

TEST_F(DeepgramUsageTest, Balances) {
    server.answer("/v1/projects/p-1/balances", 200, R"({"balances":[]})");
    EXPECT_EQ(fetch(UsageProvider::deepgram).summary.last(),
              row("Balance", "$0.00", "prepaid credit remaining"));
    for (const auto& [status, body] : {std::pair{500, "down"}, {200, R"({"balances":[{"amount":"1"}]})"}}) {
        server.answer("/v1/projects/p-1/balances", status, body);
        const AccountUsage usage = fetch(UsageProvider::deepgram);
        ASSERT_EQ(usage.summary.size(), 1) << body;
        EXPECT_EQ(usage.summary.first().label, "Audio this month") << body;
    }
}

TEST_F(DeepgramUsageTest, Failures) {
    const std::string refusal =
        R"({"err_code":"FORBIDDEN","err_msg":"insufficient_permissions to read usage"})";
    const struct {
        const char* name;
        std::string path;
        int status;
        std::string body;
        std::optional<int> httpStatus; // STTError http; none with `permission` false: badResponse
        bool permission;
    } cases[] = {
        {"projects refused for a permission", "/v1/projects", 403, refusal, std::nullopt, true},
        {"projects refused otherwise", "/v1/projects", 401, R"({"err_code":"INVALID_AUTH"})", 401, false},
        {"no projects", "/v1/projects", 200, R"({"projects":[]})", std::nullopt, false},
        {"projects undecodable", "/v1/projects", 200, R"({"projects":[{"name":"x"}]})", std::nullopt, false},
        {"usage refused, not mapped", "/v1/projects/p-1/usage", 403, refusal, 403, false},
        {"usage undecodable", "/v1/projects/p-1/usage", 200, R"({"results":[{"hours":"1"}]})", std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        SetUp();
        server.answer(c.path, c.status, c.body);
        try {
            fetch(UsageProvider::deepgram);
            ADD_FAILURE() << c.name << ": succeeded";
        } catch (const UsageError& error) {
            EXPECT_TRUE(c.permission) << c.name;
            EXPECT_EQ(error.provider(), UsageProvider::deepgram) << c.name;
        } catch (const STTError& error) {
            EXPECT_FALSE(c.permission) << c.name;
            if (c.httpStatus) {
                EXPECT_EQ(error.status(), *c.httpStatus) << c.name;
            } else {
                EXPECT_EQ(error.kind(), STTError::Kind::badResponse) << c.name;
            }
        }
    }
}

TEST_F(DeepgramUsageTest, ProjectIdIsOnePathSegment) {
    const struct {
        const char* name;
        const char* id;
        std::optional<std::string> target; // none: refused before any request with the key
    } cases[] = {
        {"empty", "", std::nullopt},
        {"dot", ".", std::nullopt},
        {"dot dot", "..", std::nullopt},
        {"slashes and blanks", "../a b/%",
         "/v1/projects/..%2Fa%20b%2F%25/usage?start=2026-03-01&end=2026-03-15"},
        {"three dots", "...", "/v1/projects/.../usage?start=2026-03-01&end=2026-03-15"},
    };
    for (const auto& c : cases) {
        server.answer("/v1/projects", 200,
                      QJsonDocument(QJsonObject{{"projects", QJsonArray{QJsonObject{{"project_id", c.id}}}}})
                          .toJson(QJsonDocument::Compact)
                          .toStdString());
        const size_t before = server.requests().size();
        try {
            fetch(UsageProvider::deepgram);
        } catch (const STTError& error) {
            if (!c.target) {
                EXPECT_EQ(error.kind(), STTError::Kind::badResponse) << c.name;
            }
        }
        const std::vector<test::RecordedRequest> requests = server.requests();
        if (!c.target) {
            EXPECT_EQ(requests.size() - before, 1u) << c.name << ": only the project list was asked";
            continue;
        }
        ASSERT_GT(requests.size() - before, 1u) << c.name;
        EXPECT_EQ(requests[before + 1].target, *c.target) << c.name;
    }
}

// --- cancellation

TEST_F(UsageClientTest, AStopInsideAnOptionalRequestEndsTheFetchAsCancelled) {
    const struct {
        const char* name;
        UsageProvider provider;
        std::string heldPath;
        std::vector<std::pair<std::string, std::string>> answers;
    } cases[] = {
        {"OpenAI costs",
         UsageProvider::openai,
         "/v1/organization/costs",
         {{"/v1/organization/usage/audio_transcriptions", bucketsOf("")},
          {"/v1/organization/usage/completions", bucketsOf("")}}},
        {"Anthropic cost report",
         UsageProvider::anthropic,
         "/v1/organizations/cost_report",
         {{"/v1/organizations/usage_report/messages", bucketsOf("")}}},
        {"ElevenLabs subscription", UsageProvider::elevenlabs, "/v1/user/subscription", {}},
        {"Deepgram balances",
         UsageProvider::deepgram,
         "/v1/projects/p-1/balances",
         {{"/v1/projects", projects}, {"/v1/projects/p-1/usage", R"({"results":[]})"}}},
    };
    for (const auto& c : cases) {
        UsageProviderServer server(c.provider);
        for (const auto& [path, body] : c.answers)
            server.answer(path, 200, body);
        server.answer(c.heldPath, 200, "{}");
        server.hold(c.heldPath);
        std::stop_source stop;
        std::exception_ptr ended;
        std::thread fetching([&] {
            try {
                fetch(c.provider, stop.get_token());
            } catch (...) {
                ended = std::current_exception();
            }
        });
        while (server.waiting() == 0)
            std::this_thread::yield();
        stop.request_stop();
        fetching.join();
        EXPECT_TRUE(ended && UsageClient::isCancellation(ended)) << c.name << ": not a cut-short success";
        EXPECT_EQ(server.paths().back(), c.heldPath) << c.name << ": nothing more was asked";
    }
}

} // namespace
} // namespace lark
