/*
 * Declares the adapter between the settings and an Updater: the one-line calls are forwarded here,
 * the others are in the source file.
 */
#pragma once

#include "app/windows/UpdateControl.h"
#include "kit/update/Updater.h"

namespace lark {

// The settings' Updates section over the application's one updater.
class UpdaterControl final : public UpdateControl {
    Q_OBJECT
public:
    explicit UpdaterControl(Updater& updater, QObject* parent = nullptr);

    Status status() const override;
    bool automatic() const override { return updater_.automatic(); }
    void setAutomatic(bool on) override { updater_.setAutomatic(on); }
    void checkNow() override { updater_.check(true); }
    void installAvailable() override;

private:
    // Not owned: it must outlive this object.
    Updater& updater_;
};

} // namespace lark
