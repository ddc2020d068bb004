#include "kit/history/HistoryFileLayout.h"

#include "kit/update/FileDescriptor.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lark {

namespace {
qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Reads `length` bytes at `offset` of `file` into `to`; false when fewer were there.
bool readAt(int file, char* to, qint64 length, qint64 offset) {
    while (length > 0) {
        const ssize_t got = ::pread(file, to, size_t(length), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        offset += got;
        length -= got;
    }
    return true;
}
} // namespace

// Finds the file's element of each entry in turn: the entries keep the file's order, less the ones
// removed and plus new ones (which come with their JSON), so the next element is nearly always the one,
// and an index is built only for a list that was reordered.
class HistoryFileLayout::Finder {
public:
    explicit Finder(const QList<Element>& elements)
        : elements_(elements) {}

    // The element of `id`, or -1.
    qsizetype find(const QUuid& id) {
        static constexpr qsizetype lookAhead = 64;
        const qsizetype end = std::min(elements_.size(), next_ + lookAhead);
        for (qsizetype at = next_; at < end; ++at)
            if (elements_.at(at).id == id) return found(at);
        if (index_.isEmpty()) {
            index_.reserve(elements_.size());
            for (qsizetype at = 0; at < elements_.size(); ++at) {
                // An id the file holds twice leads to neither copy.
                const auto known = index_.find(elements_.at(at).id);
                if (known == index_.end())
                    index_.insert(elements_.at(at).id, at);
                else
                    *known = -1;
            }
        }
        const qsizetype at = index_.value(id, -1);
        return at < 0 ? -1 : found(at);
    }

private:
    qsizetype found(qsizetype at) {
        next_ = at + 1;
        return at;
    }

    const QList<Element>& elements_;
    qsizetype next_ = 0;
    QHash<QUuid, qsizetype> index_;
};

quint64 HistoryFileLayout::placeOf(qint64 offset, qint64 length) {
    if (length <= 0 || length >= (qint64(1) << lengthBits) || offset < 0 ||
        offset >= (qint64(1) << (64 - lengthBits)))
        return unplaced;
    return quint64(offset) << lengthBits | quint64(length);
}

std::optional<HistoryFileLayout::Identity> HistoryFileLayout::identityOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return Identity{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                    nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

std::optional<HistoryFileLayout::Identity> HistoryFileLayout::identityOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return Identity{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                    nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

HistoryFileLayout HistoryFileLayout::read(const QString& path, const QByteArray& bytes,
                                          const QList<HistoryEntry>& entries) {
    HistoryFileLayout layout;
    layout.identity_ = identityOf(path);
    // Changed since it was read: nothing to place.
    if (!layout.identity_ || layout.identity_->size != bytes.size()) return {};
    layout.elements_.reserve(entries.size());
    // The array's objects, from each one's opening brace to its closing one. The bytes are valid JSON
    // (they decoded), so only strings, where a brace is text, need care.
    const char* data = bytes.constData();
    const qint64 size = bytes.size();
    int depth = 0;
    qint64 start = 0;
    for (qint64 at = 0; at < size; ++at) {
        const char c = data[at];
        if (c == '"') {
            // On to the closing quote: one after an even run of backslashes.
            for (;;) {
                const void* quote = std::memchr(data + at + 1, '"', size_t(size - at - 1));
                if (!quote) return {};
                at = static_cast<const char*>(quote) - data;
                qint64 backslashes = 0;
                while (data[at - 1 - backslashes] == '\\')
                    ++backslashes;
                if (backslashes % 2 == 0) break;
            }
        } else if (c == '{' || c == '[') {
            if (depth == 1) start = at;
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
            if (depth != 1) continue;
            const qsizetype index = layout.elements_.size();
            if (index >= entries.size() || data[start] != '{') return {};
            layout.elements_ << Element{entries.at(index).id, placeOf(start, at + 1 - start)};
        }
    }
    if (layout.elements_.size() != entries.size()) return {};
    return layout;
}

HistoryFileLayout::Composed HistoryFileLayout::compose(const QString& path,
                                                       const QList<HistoryEntry>& entries,
                                                       const QList<QByteArray>& encoded) const {
    if (elements_.isEmpty() || !identity_) return composeFrom(-1, entries, encoded);
    // Without blocking, whatever stands at the path now; used only when it is the file described here.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.isOpen() || identityOf(file.get()) != identity_) return composeFrom(-1, entries, encoded);
    return composeFrom(file.get(), entries, encoded);
}

HistoryFileLayout::Composed HistoryFileLayout::composeFrom(int file, const QList<HistoryEntry>& entries,
                                                           const QList<QByteArray>& encoded) const {
    // Each entry's bytes: its JSON, or else its place in the file.
    struct Piece {
        QByteArray json;
        quint64 place = 0;
    };
    std::vector<Piece> pieces(size_t(entries.size()));
    Finder finder(elements_);
    qint64 size = 2 + std::max<qint64>(0, entries.size() - 1);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        Piece& piece = pieces[size_t(i)];
        if (i < encoded.size() && !encoded.at(i).isNull()) {
            piece.json = encoded.at(i);
        } else if (const qsizetype at = file < 0 ? -1 : finder.find(entries.at(i).id);
                   at >= 0 && elements_.at(at).place != unplaced) {
            piece.place = elements_.at(at).place;
        } else {
            piece.json = entries.at(i).encoded();
        }
        size += piece.json.isNull() ? lengthOf(piece.place) : piece.json.size();
    }

    Composed composed;
    composed.bytes = QByteArray(size, Qt::Uninitialized);
    composed.layout.elements_.reserve(entries.size());
    char* const out = composed.bytes.data();
    qint64 at = 0;
    out[at++] = '[';
    for (size_t i = 0; i < pieces.size();) {
        if (i > 0) out[at++] = ',';
        if (!pieces[i].json.isNull()) {
            const QByteArray& json = pieces[i].json;
            std::memcpy(out + at, json.constData(), size_t(json.size()));
            composed.layout.elements_ << Element{entries.at(qsizetype(i)).id, placeOf(at, json.size())};
            at += json.size();
            ++i;
            continue;
        }
        // The entries that lie one after the other in the file, a comma apart, as they will here: read
        // at once.
        const qint64 from = offsetOf(pieces[i].place);
        qint64 length = lengthOf(pieces[i].place);
        size_t end = i + 1;
        for (; end < pieces.size() && pieces[end].json.isNull() &&
               offsetOf(pieces[end].place) == from + length + 1;
             ++end)
            length += 1 + lengthOf(pieces[end].place);
        if (!readAt(file, out + at, length, from)) return composeFrom(-1, entries, encoded);
        for (; i < end; ++i) {
            const qint64 piece = lengthOf(pieces[i].place);
            // A file that changed under the same identity would show here: encode instead.
            if (out[at] != '{' || out[at + piece - 1] != '}') return composeFrom(-1, entries, encoded);
            composed.layout.elements_ << Element{entries.at(qsizetype(i)).id, placeOf(at, piece)};
            at += piece + 1;
        }
        --at; // the next piece writes its own comma
    }
    out[at++] = ']';
    Q_ASSERT(at == size);
    return composed;
}

void HistoryFileLayout::adopt(HistoryFileLayout next, const QString& path) {
    elements_ = std::move(next.elements_);
    identity_ = identityOf(path);
    if (!identity_) elements_.clear();
}

} // namespace lark
