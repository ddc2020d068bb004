#pragma once

#include <QString>

#include <exception>

// Whether a provider's error means the requested model no longer exists.
namespace lark::ModelGone {

bool isModelGone(int status, const QString& body);
// True only for an STTError::http whose status and body say so.
bool isModelGone(const std::exception& error);

} // namespace lark::ModelGone
