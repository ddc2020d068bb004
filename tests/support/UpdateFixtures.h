#pragma once

#include "kit/update/UpdateRelease.h"
#include "kit/update/Updater.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <string>

namespace lark::test {

// An Ed25519 key pair made for one test, standing for the maker's update key.
class TestSigningKey {
public:
    TestSigningKey();
    ~TestSigningKey();
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    QByteArray publicKey() const; // raw, 32 bytes
    QByteArray sign(const QByteArray& message) const;
    // The signature the feed carries for `release` of `identifier`.
    QByteArray signRelease(const QString& identifier, const UpdateRelease& release) const;
    // Writes the private key as a PEM file, as scripts/release reads it; true on success.
    bool writePrivateKey(const QString& path) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};

// A gzip-compressed tar archive built entry by entry, hostile entries included.
class TarBuilder {
public:
    TarBuilder& file(const QString& path, const QByteArray& content, int mode = 0644);
    TarBuilder& folder(const QString& path, int mode = 0755);
    TarBuilder& symlink(const QString& path, const QString& target);
    TarBuilder& hardlink(const QString& path, const QString& target);
    TarBuilder& characterDevice(const QString& path);
    TarBuilder& fifo(const QString& path);
    // A file of `size` bytes whose only data is `content` at `offset`; the rest is a hole.
    TarBuilder& sparseFile(const QString& path, qint64 size, const QByteArray& content, qint64 offset = 0);
    // The archive gets `folder`/manifest.txt listing every file and link under `folder` (an installed
    // copy's manifest), written last.
    TarBuilder& listedIn(const QString& folder);

    QByteArray build() const;
    // Writes the archive; true on success.
    bool write(const QString& path) const;

private:
    struct Entry {
        QString path;
        int type;
        int mode;
        QByteArray content;
        QString target;
        qint64 size = -1;  // the apparent size of a sparse file
        qint64 offset = 0; // where a sparse file's data begins
    };
    QList<Entry> entries_;
    QString manifestFolder_;
};

// Makes an installed copy at `root`: bin/wordlark (the given script, executable),
// share/wordlark/build-info.json with the identifier and build, and manifest.txt listing both.
void makeInstalledCopy(const QString& root, const QString& identifier, qint64 build,
                       const QByteArray& program = "#!/bin/sh\nexit 0\n");

// Adds `relativePath` to the manifest of the copy at `root`.
void listInManifest(const QString& root, const QString& relativePath);

// The same copy's entries in a package, under the folder "Wordlark", with its manifest.
TarBuilder packagedCopy(const QString& identifier, qint64 build,
                        const QByteArray& program = "#!/bin/sh\nexit 0\n");

QByteArray buildInfoJson(const QString& identifier, qint64 build);
// The file's bytes; empty when it can't be read.
QByteArray readFile(const QString& path);

// The product, feed token and feed path of the updater tests.
inline const QString updateIdentifier = QStringLiteral("app.wordlark.Wordlark");
inline const QString feedToken = QStringLiteral("0123456789abcdef01234567");
inline const std::string feedPath = "/u/0123456789abcdef01234567/lark/appcast.json";

// Runs the event loop until `updater` is neither checking nor installing; false when it still is
// after `limit`.
bool settles(const Updater& updater, std::chrono::milliseconds limit = std::chrono::seconds(30));
QString sha256Hex(const QByteArray& data);

} // namespace lark::test
