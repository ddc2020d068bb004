/*
 * Makes what updater tests feed on: signing keys, gzip-compressed tar packages and installed
 * copies on disk. TarBuilder's chained calls only queue entries; build() turns the queue into
 * archive bytes in memory, and write() saves those bytes. An installed copy and a package both
 * take their build info from buildInfoJson() and list the same relative paths in their manifests,
 * so an updater sees two builds of one product. TestSigningKey signs the message that
 * UpdateSignature composes for a release.
 */
#include "tests/support/UpdateFixtures.h"

#include "kit/update/UpdateSignature.h"
#include "tests/support/EventLoop.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace lark::test {

// Owns the OpenSSL key. It is defined here so that the header needs no OpenSSL types.
// EVP_PKEY_free accepts null, so a Key that was never filled can be destroyed too.
struct TestSigningKey::Key {
    EVP_PKEY* key = nullptr;
    ~Key() { EVP_PKEY_free(key); }
};

TestSigningKey::TestSigningKey()
    : key_(std::make_unique<Key>()) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    // The pointer is still null here, which makes OpenSSL allocate the key itself; Key then frees
    // it.
    EVP_PKEY_keygen(context, &key_->key);
    EVP_PKEY_CTX_free(context);
}

// Defaulted here rather than in the header because unique_ptr can delete Key only where the type
// is complete.
TestSigningKey::~TestSigningKey() = default;

QByteArray TestSigningKey::publicKey() const {
    QByteArray raw(32, '\0');
    // Goes in as the room in the buffer and comes back as the bytes written; a raw Ed25519 public
    // key fills all 32.
    size_t length = size_t(raw.size());
    EVP_PKEY_get_raw_public_key(key_->key, reinterpret_cast<unsigned char*>(raw.data()), &length);
    return raw;
}

QByteArray TestSigningKey::sign(const QByteArray& message) const {
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // No digest is named because Ed25519 hashes the message itself. For the same reason the
    // message goes through the one-shot EVP_DigestSign, as OpenSSL has no update and final steps
    // for this key type.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_->key);
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(context);
    return signature;
}

QByteArray TestSigningKey::signRelease(const QString& identifier, const UpdateRelease& release) const {
    return sign(UpdateSignature::signedMessage(identifier, release));
}

bool TestSigningKey::writePrivateKey(const QString& path) const {
    BIO* file = BIO_new_file(path.toLocal8Bit().constData(), "w");
    if (!file) return false;
    // No cipher and no passphrase: the key is written unencrypted, so a reader needs no prompt.
    const bool written =
        PEM_write_bio_PrivateKey(file, key_->key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    BIO_free(file);
    return written;
}

TarBuilder& TarBuilder::file(const QString& path, const QByteArray& content, int mode) {
    entries_.append({path, AE_IFREG, mode, content, {}});
    return *this;
}
TarBuilder& TarBuilder::folder(const QString& path, int mode) {
    entries_.append({path, AE_IFDIR, mode, {}, {}});
    return *this;
}
TarBuilder& TarBuilder::symlink(const QString& path, const QString& target) {
    entries_.append({path, AE_IFLNK, 0777, {}, target});
    return *this;
}
TarBuilder& TarBuilder::hardlink(const QString& path, const QString& target) {
    // Type 0 marks a hard link, which has no file type of its own in a tar archive; build() tests
    // for it.
    entries_.append({path, 0, 0644, {}, target});
    return *this;
}
TarBuilder& TarBuilder::characterDevice(const QString& path) {
    entries_.append({path, AE_IFCHR, 0666, {}, {}});
    return *this;
}
TarBuilder& TarBuilder::fifo(const QString& path) {
    entries_.append({path, AE_IFIFO, 0644, {}, {}});
    return *this;
}
TarBuilder& TarBuilder::sparseFile(const QString& path, qint64 size, const QByteArray& content,
                                   qint64 offset) {
    // A size of zero or more is what marks an entry as sparse in build(); the other methods leave
    // it at -1.
    entries_.append({path, AE_IFREG, 0644, content, {}, size, offset});
    return *this;
}
TarBuilder& TarBuilder::listedIn(const QString& folder) {
    // Only the folder's name is kept. The manifest is put together in build(), so entries queued
    // after this call are listed as well.
    manifestFolder_ = folder;
    return *this;
}

QByteArray TarBuilder::build() const {
    // The manifest goes into a copy of the queue, so building twice does not add it twice.
    QList<Entry> entries = entries_;
    if (!manifestFolder_.isEmpty()) {
        QByteArray manifest;
        // With the folder "Wordlark", the entry "Wordlark/bin/wordlark" loses its first 9
        // characters and is listed as "bin/wordlark". The slash in the prefix keeps a sibling such
        // as "Wordlark2/x" out, and folders are not listed.
        for (const Entry& item : entries_)
            if (item.path.startsWith(manifestFolder_ + "/") && item.type != AE_IFDIR)
                manifest += item.path.mid(manifestFolder_.size() + 1).toUtf8() + '\n';
        entries.append({manifestFolder_ + "/manifest.txt", AE_IFREG, 0644, manifest, {}});
    }
    // The compressed archive has to fit in here, since libarchive's memory writer does not grow
    // the buffer. A large hole still fits because zeros compress well.
    QByteArray output(16 * 1024 * 1024 + 1024, '\0');
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    archive_write_open_memory(writer, output.data(), size_t(output.size()), &used);
    for (const Entry& item : entries) {
        archive_entry* entry = archive_entry_new();
        const QByteArray path = item.path.toUtf8();
        archive_entry_set_pathname(entry, path.constData());
        if (item.type == 0) {
            archive_entry_set_filetype(entry, AE_IFREG);
            // libarchive copies the string, so the temporary may go at the end of the statement.
            archive_entry_set_hardlink(entry, item.target.toUtf8().constData());
        } else {
            archive_entry_set_filetype(entry, __LA_MODE_T(item.type));
        }
        archive_entry_set_perm(entry, __LA_MODE_T(item.mode));
        if (item.type == AE_IFLNK) archive_entry_set_symlink(entry, item.target.toUtf8().constData());
        if (item.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
        // The apparent size of a sparse file wins over the length of its content; links, folders
        // and devices have size 0. For size 1000, offset 100 and 10 bytes of content, the header
        // says 1000, the sparse map names bytes 100 to 109, and 110 bytes are handed over as data.
        archive_entry_set_size(entry, item.size >= 0          ? item.size
                                      : item.type == AE_IFREG ? item.content.size()
                                                              : 0);
        if (item.size >= 0) archive_entry_sparse_add_entry(entry, item.offset, item.content.size());
        archive_write_header(writer, entry);
        // A sparse entry's data is written as the file reads up to its end: the hole, then the data.
        const QByteArray data =
            item.size >= 0 ? QByteArray(qsizetype(item.offset), '\0') + item.content : item.content;
        if (item.type == AE_IFREG && !data.isEmpty())
            archive_write_data(writer, data.constData(), size_t(data.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and writes the end of the archive, so `used` is final only
    // after this and the output is cut afterwards.
    archive_write_close(writer);
    archive_write_free(writer);
    output.truncate(qsizetype(used));
    return output;
}

bool TarBuilder::write(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(build()) >= 0;
}

// The version follows from the build: build 7 gives version "1.7" and build "7", the latter as a
// JSON string and not a number.
QByteArray buildInfoJson(const QString& identifier, qint64 build) {
    return "{\"identifier\": \"" + identifier.toUtf8() + "\", \"version\": \"1." + QByteArray::number(build) +
           "\", \"build\": \"" + QByteArray::number(build) + "\", \"sha\": \"\"}\n";
}

void makeInstalledCopy(const QString& root, const QString& identifier, qint64 build,
                       const QByteArray& program) {
    QDir().mkpath(root + "/bin");
    QDir().mkpath(root + "/share/wordlark");
    QFile executable(root + "/bin/wordlark");
    executable.open(QIODevice::WriteOnly | QIODevice::Truncate);
    executable.write(program);
    // Closed here so that the whole script is on disk before its mode is changed.
    executable.close();
    ::chmod((root + "/bin/wordlark").toLocal8Bit().constData(), 0755);
    QFile info(root + "/share/wordlark/build-info.json");
    info.open(QIODevice::WriteOnly | QIODevice::Truncate);
    info.write(buildInfoJson(identifier, build));
    QFile manifest(root + "/manifest.txt");
    manifest.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The manifest does not list itself, just as the one TarBuilder generates does not.
    manifest.write("bin/wordlark\nshare/wordlark/build-info.json\n");
}

// Relies on the manifest ending in a newline, as makeInstalledCopy() leaves it; otherwise the new
// path would join the last one.
void listInManifest(const QString& root, const QString& relativePath) {
    QFile manifest(root + "/manifest.txt");
    manifest.open(QIODevice::WriteOnly | QIODevice::Append);
    manifest.write(relativePath.toUtf8() + '\n');
}

// Returns the builder and not the bytes, so a test can queue further entries before build(); those
// under "Wordlark" get into the manifest too.
TarBuilder packagedCopy(const QString& identifier, qint64 build, const QByteArray& program) {
    TarBuilder package;
    package.folder("Wordlark")
        .folder("Wordlark/bin")
        .file("Wordlark/bin/wordlark", program, 0755)
        .folder("Wordlark/share")
        .folder("Wordlark/share/wordlark")
        .file("Wordlark/share/wordlark/build-info.json", buildInfoJson(identifier, build))
        .listedIn("Wordlark");
    return package;
}

// An unreadable file and an empty one give the same result.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The condition also holds for an updater that has not started yet, so start the check or
// installation before waiting.
bool settles(const Updater& updater, std::chrono::milliseconds limit) {
    return runEventLoopUntil(
        [&] {
            return updater.state().kind != UpdaterState::Kind::checking &&
                   updater.state().kind != UpdaterState::Kind::installing;
        },
        limit);
}

QString sha256Hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace lark::test
