#pragma once

// Readable failure messages for Qt values and the application's named enumerations in assertions.
// Every test program includes this header before its sources (tests/CMakeLists.txt).

#include "kit/history/HistoryEntry.h"
#include "kit/storage/RawValues.h"

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QJsonValue>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <ostream>
#include <string>
#include <type_traits>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(", ").toStdString() << ']';
}
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << '(' << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ')';
}
inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << " x " << size.height();
}
inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << '(' << point.x() << ", " << point.y() << ')';
}
// What Qt's debug stream says of a value: its type and value, as "QVariant(QString, "tone")".
template <typename Value> std::string debugText(const Value& value) {
    QString text;
    QDebug(&text).nospace() << value;
    return text.toStdString();
}
inline void PrintTo(const QVariant& value, std::ostream* out) {
    *out << debugText(value);
}
inline void PrintTo(const QJsonValue& value, std::ostream* out) {
    *out << debugText(value);
}
inline void PrintTo(const QDateTime& time, std::ostream* out) {
    *out << (time.isValid() ? time.toString(Qt::ISODateWithMs).toStdString() : std::string("(invalid time)"));
}
inline void PrintTo(const QUuid& id, std::ostream* out) {
    *out << id.toString(QUuid::WithoutBraces).toStdString();
}
inline void PrintTo(const QUrl& url, std::ostream* out) {
    *out << '"' << url.toString().toStdString() << '"';
}

namespace lark {

inline void PrintTo(const OptionalText& text, std::ostream* out) {
    if (text)
        PrintTo(*text, out);
    else
        *out << "(none)";
}

inline void PrintTo(const HistoryEntry& entry, std::ostream* out) {
    *out << entry.encoded().toStdString();
}

// An enumeration with stored names prints its case name ("rightCommand"); found next to it in lark, and
// preferred to gtest's own printer as the more constrained.
template <typename Enum>
requires std::is_enum_v<Enum> && requires {
    RawValues<Enum>::table;
}
void PrintTo(const Enum& value, std::ostream* out) {
    const QString name = rawValue(value);
    if (name.isEmpty())
        *out << "(unnamed " << static_cast<long long>(value) << ')';
    else
        *out << name.toStdString();
}

} // namespace lark
