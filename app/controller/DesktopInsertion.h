#pragma once

#include "app/controller/AutoLearnWatcher.h"
#include "app/controller/EditWatch.h"
#include "app/controller/TextInserter.h"
#include "app/controller/TextInsertion.h"

namespace lark {

// The dictation road's insertion and edit-watch steps on the desktop: the text inserter puts the text
// into the focused field, and the field it reports is the one the edit watcher follows.
class DesktopInsertion final : public TextInsertion, public EditWatch {
public:
    DesktopInsertion(TextInserter& inserter, AutoLearnWatcher& watcher);

    void insert(const QString& text, Done done) override;
    void enableManualAccessibility() override;
    void watch(const std::any& element, const QString& insertedText) override;

private:
    TextInserter& inserter_;
    AutoLearnWatcher& watcher_;
};

} // namespace lark
