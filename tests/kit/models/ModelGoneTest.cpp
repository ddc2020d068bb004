/*
 * Pins down when a provider's answer means that the requested model no longer exists. The table
 * test feeds status and body straight to the check, and the second test goes through the overload
 * that takes an exception. Both must agree, since a true result is what sets off a model switch.
 */
#include "kit/models/ModelGone.h"

#include "kit/transcription/STTError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace lark {
namespace {

// The quoted codes match in either letter case, but the same word without quotes does not. The
// status matters too: the not_found_error body counts at 404 and not at 400. The rows named
// "never" carry a body that would count at 404, so only their status can make them false.
TEST(ModelGoneTest, StatusAndBody) {
    const struct {
        const char* name;
        int status;
        const char* body;
        bool gone;
    } cases[] = {
        {"quoted model_not_found", 404, R"({"code":"model_not_found"})", true},
        {"quoted decommissioned, upper case", 400, R"({"code":"MODEL_DECOMMISSIONED"})", true},
        {"quoted unsupported_model", 422, R"("unsupported_model")", true},
        {"quoted invalid_model_id", 400, R"("invalid_model_id")", true},
        {"unquoted word", 404, "model_not_found", false},
        {"anthropic 404", 404, R"({"type":"NOT_FOUND_ERROR","message":"MODEL: x"})", true},
        {"anthropic words on 400", 400, R"({"type":"not_found_error","message":"model: x"})", false},
        {"no such model", 400, "No such model: whisper-2", true},
        {"401 never", 401, R"("model_not_found")", false},
        {"403 never", 403, R"("model_not_found")", false},
        {"408 never", 408, R"("model_not_found")", false},
        {"429 never", 429, R"("model_not_found")", false},
        {"500 never", 500, R"("model_not_found")", false},
        {"399 never", 399, R"("model_not_found")", false},
        {"other 404", 404, "not here", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelGone::isModelGone(c.status, c.body), c.gone) << c.name;
}

TEST(ModelGoneTest, OnlyHttpErrorsCount) {
    EXPECT_TRUE(ModelGone::isModelGone(STTError::http(404, R"("model_not_found")")));
    EXPECT_FALSE(ModelGone::isModelGone(STTError::badResponse()));
    // The text holds the quoted code, so the false result comes from the exception's type and not
    // from its message.
    EXPECT_FALSE(ModelGone::isModelGone(std::runtime_error("\"model_not_found\"")));
}

} // namespace
} // namespace lark
