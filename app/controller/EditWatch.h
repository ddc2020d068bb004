#pragma once

#include <QString>

#include <any>

namespace lark {

// The edit-watch step of the dictation road: follows a field after a dictation went into it, to learn
// the corrections the user makes there. Main thread only.
class EditWatch {
public:
    virtual ~EditWatch() = default;

    // Starts watching `element` (as the insertion step reported it), into which `insertedText` went;
    // returns at once.
    virtual void watch(const std::any& element, const QString& insertedText) = 0;
};

} // namespace lark
