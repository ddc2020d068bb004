#pragma once

#include <QString>

#include <concepts>
#include <optional>
#include <stdexcept>
#include <utility>

namespace lark {

// A text that may be missing, held in the QString alone (a null string is "missing"): a history keeps
// six on each of its entries, where std::optional<QString> takes a third more room. It reads like
// std::optional<QString>; a text that is there but empty stays there.
class OptionalText {
public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) {}
    template <typename Text>
    requires std::constructible_from<QString, Text&&> OptionalText(Text&& text)
        : text_(std::forward<Text>(text)) {
        if (text_.isNull()) text_ = QStringLiteral("");
    }
    OptionalText(const std::optional<QString>& text) {
        if (text) *this = OptionalText(*text);
    }
    operator std::optional<QString>() const {
        if (!has_value()) return std::nullopt;
        return text_;
    }

    bool has_value() const { return !text_.isNull(); }
    explicit operator bool() const { return has_value(); }
    const QString& operator*() const { return text_; }
    const QString* operator->() const { return &text_; }
    const QString& value() const {
        if (!has_value()) throw std::bad_optional_access();
        return text_;
    }
    QString value_or(const QString& fallback) const { return has_value() ? text_ : fallback; }
    void reset() { text_ = QString(); }

    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        return a.has_value() == b.has_value() && a.text_ == b.text_;
    }
    // Each exact, so that no comparison needs a conversion: std::optional's own would be chosen then,
    // which takes two missing texts for different ones.
    friend bool operator==(const OptionalText& a, const std::optional<QString>& b) {
        return a == OptionalText(b);
    }
    friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a.has_value(); }
    template <typename Text>
    requires std::constructible_from<QString, const Text&>
    friend bool operator==(const OptionalText& a, const Text& b) {
        return a.has_value() && a.text_ == QString(b);
    }

private:
    QString text_;
};

} // namespace lark
