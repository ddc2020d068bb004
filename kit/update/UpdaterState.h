#pragma once

#include "kit/storage/RawValues.h"
#include "kit/update/UpdateRelease.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace lark {

// What the updater has to report. Equal when the kind and the payload are equal.
struct UpdaterState {
    enum class Kind {
        available,  // the last check found `release`, which applies to this computer
        installing, // an installation runs; `text` is its progress
        failed,     // a check the user asked for, or an installation, failed; `text` says why
        idle,       // nothing to report (at start, after a failed automatic check)
        checking,   // a check runs
        upToDate,   // the last check found nothing newer that applies here
    };

    Kind kind = Kind::idle;
    std::optional<UpdateRelease> release; // with `available`
    QString text;                         // with `installing` and `failed`

    static UpdaterState idle() { return {}; }
    static UpdaterState checking() { return {Kind::checking, std::nullopt, {}}; }
    static UpdaterState upToDate() { return {Kind::upToDate, std::nullopt, {}}; }
    static UpdaterState available(UpdateRelease release) { return {Kind::available, std::move(release), {}}; }
    static UpdaterState installing(QString progress) {
        return {Kind::installing, std::nullopt, std::move(progress)};
    }
    static UpdaterState failed(QString message) { return {Kind::failed, std::nullopt, std::move(message)}; }

    bool operator==(const UpdaterState&) const = default;
};

template <> struct RawValues<UpdaterState::Kind> {
    static constexpr std::pair<UpdaterState::Kind, std::string_view> table[] = {
        {UpdaterState::Kind::available, "available"}, {UpdaterState::Kind::installing, "installing"},
        {UpdaterState::Kind::failed, "failed"},       {UpdaterState::Kind::idle, "idle"},
        {UpdaterState::Kind::checking, "checking"},   {UpdaterState::Kind::upToDate, "upToDate"},
    };
};

} // namespace lark

Q_DECLARE_METATYPE(lark::UpdaterState)
