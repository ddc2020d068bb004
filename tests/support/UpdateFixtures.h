#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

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
    // The signature the feed carries for a release of `identifier`.
    QByteArray signRelease(const QString& identifier, qint64 build, const QString& version,
                           const QString& sha256) const;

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
    };
    QList<Entry> entries_;
};

// Makes an installed copy at `root`: bin/wordlark (the given script, executable) and
// share/wordlark/build-info.json with the identifier and build.
void makeInstalledCopy(const QString& root, const QString& identifier, qint64 build,
                       const QByteArray& program = "#!/bin/sh\nexit 0\n");

// The same copy's entries in a package, under the folder "Wordlark".
TarBuilder packagedCopy(const QString& identifier, qint64 build,
                        const QByteArray& program = "#!/bin/sh\nexit 0\n");

QByteArray buildInfoJson(const QString& identifier, qint64 build);
QString sha256Hex(const QByteArray& data);

} // namespace lark::test
