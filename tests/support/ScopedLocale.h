#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <unicode/locid.h>

#include <ctime>
#include <optional>

namespace lark::test {

// The user's locale for numbers and dates (ICU's default) for the life of the object.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name)
        : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~ScopedLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    icu::Locale previous_;
};

// The local time zone (TZ, an IANA name such as "Europe/Berlin") for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (qEnvironmentVariableIsSet("TZ")) previous_ = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_)
            qputenv("TZ", *previous_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<QByteArray> previous_;
};

} // namespace lark::test
