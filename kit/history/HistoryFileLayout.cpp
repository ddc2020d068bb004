#include "kit/history/HistoryFileLayout.h"

#include "kit/storage/AtomicFile.h"
#include "kit/update/FileDescriptor.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lark {

namespace {
qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

bool writeAll(int file, const char* from, qint64 length) {
    while (length > 0) {
        const ssize_t put = ::write(file, from, size_t(length));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        from += put;
        length -= put;
    }
    return true;
}

// A write that failed because of the file it copies from: `fromFailed` is set.
bool fail(bool& fromFailed) {
    fromFailed = true;
    return false;
}

// Whether the `length` bytes at `offset` of `file` begin and end as objects do: a file that changed
// under the same identity, or a layout gone wrong, shows here before its bytes are copied.
bool holdsObjects(int file, qint64 offset, qint64 length, bool& fromFailed) {
    char first = 0;
    char last = 0;
    if (::pread(file, &first, 1, offset) != 1 || ::pread(file, &last, 1, offset + length - 1) != 1 ||
        first != '{' || last != '}')
        return fail(fromFailed);
    return true;
}
} // namespace

// Finds the file's element of each entry in turn: the entries keep the file's order, less the ones
// removed and plus new ones (which come with their JSON), so the element is nearly always near the
// entry's own index at first and the one after the last found from then on; an index is built only
// for a list that was reordered.
class HistoryFileLayout::Finder {
public:
    explicit Finder(const QList<quint64>& keys)
        : keys_(keys) {}

    // The element of the entry of `key` at `row` of the list, or -1.
    qsizetype find(quint64 key, qsizetype row) {
        static constexpr qsizetype lookAhead = 64;
        const qsizetype from = next_ < 0 ? std::max<qsizetype>(0, row - lookAhead) : next_;
        const qsizetype end = std::min(keys_.size(), from + (next_ < 0 ? 2 : 1) * lookAhead);
        for (qsizetype at = from; at < end; ++at)
            if (keys_.at(at) == key) return found(at);
        if (index_.isEmpty()) {
            index_.reserve(keys_.size());
            for (qsizetype at = 0; at < keys_.size(); ++at) {
                // A key the file holds twice leads to neither copy.
                const auto known = index_.find(keys_.at(at));
                if (known == index_.end())
                    index_.insert(keys_.at(at), at);
                else
                    *known = -1;
            }
        }
        const qsizetype at = index_.value(key, -1);
        return at < 0 ? -1 : found(at);
    }

private:
    qsizetype found(qsizetype at) {
        next_ = at + 1;
        return at;
    }

    const QList<quint64>& keys_;
    // Nothing found yet: -1.
    qsizetype next_ = -1;
    QHash<quint64, qsizetype> index_;
};

// The new file as it is written: JSON gathered in a small buffer, runs of the old file's bytes copied
// from file to file by the system, so a long history never passes through this process's memory (where
// the system refuses, through a small buffer).
class HistoryFileLayout::Output {
public:
    explicit Output(int to)
        : to_(to) {
        buffer_.reserve(bufferBytes);
    }

    qint64 size() const { return written_ + buffer_.size(); }

    bool append(const char* data, qint64 length) {
        buffer_.append(data, length);
        return buffer_.size() < bufferBytes || flush();
    }
    bool append(char c) { return append(&c, 1); }

    bool flush() {
        if (!writeAll(to_, buffer_.constData(), buffer_.size())) return false;
        written_ += buffer_.size();
        buffer_.clear();
        return true;
    }

    // Copies `length` bytes at `offset` of `from`; false when they could not be copied, `fromFailed`
    // then telling whether `from` held fewer or could not be read.
    bool copy(int from, qint64 offset, qint64 length, bool& fromFailed) {
        if (!flush()) return false;
        while (length > 0 && copyInKernel_) {
            loff_t at = offset;
            const ssize_t copied = ::copy_file_range(from, &at, to_, nullptr, size_t(length), 0);
            if (copied < 0 && errno == EINTR) continue;
            if (copied == 0) return fail(fromFailed);
            if (copied < 0) {
                if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return false;
                // Refused (another file system, an old kernel, a file system without it): read and write.
                copyInKernel_ = false;
                break;
            }
            offset += copied;
            length -= copied;
            written_ += copied;
        }
        return length == 0 || copyThroughMemory(from, offset, length, fromFailed);
    }

private:
    static constexpr qsizetype bufferBytes = 256 * 1024;

    bool copyThroughMemory(int from, qint64 offset, qint64 length, bool& fromFailed) {
        if (!chunk_) chunk_ = std::make_unique<char[]>(size_t(bufferBytes));
        while (length > 0) {
            const ssize_t got =
                ::pread(from, chunk_.get(), size_t(std::min<qint64>(length, bufferBytes)), offset);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return fail(fromFailed);
            if (!writeAll(to_, chunk_.get(), got)) return false;
            offset += got;
            length -= got;
            written_ += got;
        }
        return true;
    }

    const int to_;
    QByteArray buffer_;
    qint64 written_ = 0;
    bool copyInKernel_ = true;
    std::unique_ptr<char[]> chunk_;
};

// Every write hashes every entry: a few multiplications, not a general hash over the bytes.
quint64 HistoryFileLayout::keyOf(const QUuid& id) {
    static_assert(sizeof(QUuid) == 2 * sizeof(quint64));
    quint64 halves[2];
    std::memcpy(halves, &id, sizeof(halves));
    quint64 key = halves[0] ^ (halves[1] * 0x9e3779b97f4a7c15);
    key ^= key >> 32;
    key *= 0xd6e8feb86659fd93;
    return key ^ (key >> 32);
}

bool HistoryFileLayout::append(quint64 key, qint64 gap, qint64 length) {
    if (gap < 0 || gap >= (qint64(1) << gapBits) || length <= 0 || length >= (qint64(1) << (32 - gapBits)))
        return false;
    keys_ << key;
    spans_ << (quint32(length) << gapBits | quint32(gap));
    return true;
}

void HistoryFileLayout::clear() {
    keys_ = {};
    spans_ = {};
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
    layout.keys_.reserve(entries.size());
    layout.spans_.reserve(entries.size());
    // The array's objects, from each one's opening brace to its closing one. The bytes are valid JSON
    // (they decoded), so only strings, where a brace is text, need care.
    const char* data = bytes.constData();
    const qint64 size = bytes.size();
    int depth = 0;
    qint64 start = 0;
    qint64 end = 0; // of the object before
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
            const qsizetype index = layout.keys_.size();
            if (index >= entries.size() || data[start] != '{' ||
                !layout.append(keyOf(entries.at(index).id), start - end, at + 1 - start))
                return {};
            end = at + 1;
        }
    }
    if (layout.keys_.size() != entries.size()) return {};
    return layout;
}

bool HistoryFileLayout::write(const QString& path, const QList<HistoryEntry>& entries,
                              const QList<QByteArray>& encoded) {
    // Without blocking, whatever stands at the path now; copied from only when it is the file described
    // here.
    FileDescriptor from;
    if (!keys_.isEmpty() && identity_) {
        from = FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (from.isOpen() && identityOf(from.get()) != identity_) from = FileDescriptor();
    }
    HistoryFileLayout next;
    bool fromFailed = false;
    const auto writeFrom = [&](int file) {
        next = HistoryFileLayout();
        return AtomicFile::write(
            path, [&](int to) { return writeTo(to, file, entries, encoded, next, fromFailed); });
    };
    bool written = writeFrom(from.get());
    // The old file changed under the same identity or could not be read: every entry encoded instead.
    if (!written && fromFailed) written = writeFrom(-1);
    if (!written) return false;
    keys_ = std::move(next.keys_);
    spans_ = std::move(next.spans_);
    identity_ = identityOf(path);
    if (!identity_) clear();
    return true;
}

bool HistoryFileLayout::writeTo(int to, int from, const QList<HistoryEntry>& entries,
                                const QList<QByteArray>& encoded, HistoryFileLayout& next,
                                bool& fromFailed) const {
    // Where each entry of the old file starts.
    std::vector<qint64> offsets;
    if (from >= 0) {
        offsets.reserve(size_t(spans_.size()));
        qint64 at = 0;
        for (const quint32 span : spans_) {
            at += gapOf(span);
            offsets.push_back(at);
            at += lengthOf(span);
        }
    }
    Output out(to);
    Finder finder(keys_);
    next.keys_.reserve(entries.size());
    next.spans_.reserve(entries.size());
    // Written here, each entry follows a bracket or a comma.
    bool fits = true;
    const auto place = [&](quint64 key, qint64 length) { fits = next.append(key, 1, length) && fits; };
    // The entries that lie one after the other in the old file, a comma apart as they will be here,
    // are copied in one run.
    qint64 runFrom = 0;
    qint64 runLength = 0;
    const auto copyRun = [&] {
        const bool copied = runLength == 0 || (holdsObjects(from, runFrom, runLength, fromFailed) &&
                                               out.copy(from, runFrom, runLength, fromFailed));
        runLength = 0;
        return copied;
    };
    if (!out.append('[')) return false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const quint64 key = keyOf(entries.at(i).id);
        if (i >= encoded.size() || encoded.at(i).isNull()) {
            if (const qsizetype at = from < 0 ? -1 : finder.find(key, i); at >= 0) {
                const qint64 offset = offsets[size_t(at)];
                const qint64 length = lengthOf(spans_.at(at));
                if (runLength > 0 && offset == runFrom + runLength + 1) {
                    runLength += 1 + length;
                } else {
                    if (!copyRun() || (i > 0 && !out.append(','))) return false;
                    runFrom = offset;
                    runLength = length;
                }
                place(key, length);
                continue;
            }
        }
        if (!copyRun() || (i > 0 && !out.append(','))) return false;
        const QByteArray json =
            i < encoded.size() && !encoded.at(i).isNull() ? encoded.at(i) : entries.at(i).encoded();
        place(key, json.size());
        if (!out.append(json.constData(), json.size())) return false;
    }
    if (!copyRun() || !out.append(']') || !out.flush()) return false;
    // A file that changed under the same identity while it was copied from would show here.
    if (from >= 0 && identityOf(from) != identity_) return fail(fromFailed);
    if (!fits) next.clear();
    return true;
}

} // namespace lark
