// The maker's side of updates, run by scripts/release: makes the update key, checks a staged
// Wordlark/ tree and writes the signed feed of its package. The private key is only ever read from a
// file, never from the command line.
#include "kit/storage/AppInfo.h"
#include "kit/storage/AtomicFile.h"
#include "kit/update/InstalledCopy.h"
#include "kit/update/UpdateFailure.h"
#include "kit/update/UpdateRelease.h"
#include "kit/update/UpdateSignature.h"
#include "kit/update/Updater.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using lark::UpdateFailure;

// How far ahead of this computer's clock a feed's date may be: a maker has no reason to date a
// release in the future, and computers that read it would refuse every release dated before it.
constexpr qint64 maxDateAheadSeconds = 5 * 60;

// Thrown by run() as the failure message when the command or its number of arguments doesn't fit.
const char* const usage =
    "usage: wordlark_release key KEYFILE\n"
    "       wordlark_release public-key KEYFILE\n"
    "       wordlark_release check TREE BUILD\n"
    "       wordlark_release feed --key KEYFILE --tree TREE --build BUILD --package FILE --url URL\n"
    "                             --out FEED [--notes FILE] [--minimum-system VERSION] [--date DATE]\n";

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// Returns the raw 32 bytes, without any PEM or DER wrapping. `length` goes in as the buffer's size
// and comes back as the number of bytes written, so it is checked again.
QByteArray publicKey(EVP_PKEY* key) {
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
        length != 32)
        throw UpdateFailure(QStringLiteral("The key has no Ed25519 public key."));
    return raw;
}

Key readKey(const QString& path) {
    std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.toLocal8Bit().constData(), "r"),
                                                   &BIO_free);
    if (!file) throw UpdateFailure("The key file " + path + " can't be read.");
    // With no password callback given, OpenSSL asks on the terminal for the passphrase of an
    // encrypted key.
    Key key(PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    // Other key types are refused here, since the rest of the tool counts on Ed25519's 32-byte
    // public keys and 64-byte signatures.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        throw UpdateFailure("The key file " + path + " holds no Ed25519 private key.");
    return key;
}

// The key's folder and any missing above it, each readable by its owner only.
void makePrivateFolders(const QString& folder) {
    // Walks up to the first folder that exists and collects the missing ones with the outermost
    // first, the order mkdir needs. With only /a present, /a/b/c gives /a/b and then /a/b/c.
    // Folders that already exist keep their mode.
    QStringList missing;
    for (QString path = folder; !QFileInfo::exists(path); path = QFileInfo(path).absolutePath())
        missing.prepend(path);
    for (const QString& path : missing)
        if (::mkdir(path.toLocal8Bit().constData(), 0700) != 0 && errno != EEXIST)
            throw UpdateFailure("The folder " + path + " for the key can't be made: " +
                                QString::fromLocal8Bit(strerror(errno)) + ".");
}

// Generates an Ed25519 key in memory, writes it to a new file as PEM and prints the public half in
// base64. The file is created only after the key exists, so a failed generation leaves nothing
// behind.
void makeKey(const QString& path) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        throw UpdateFailure(QStringLiteral("No key could be made."));
    // Takes ownership at once, so that the key is freed whichever of the failures below is thrown.
    const Key key(made);
    makePrivateFolders(QFileInfo(path).absolutePath());
    // Private from the first byte, and never over an existing key.
    const int descriptor =
        ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno == EEXIST)
        throw UpdateFailure("The key file " + path + " already exists, and a key is never overwritten.");
    if (descriptor < 0)
        throw UpdateFailure("The key file " + path +
                            " can't be made: " + QString::fromLocal8Bit(strerror(errno)) + ".");
    // BIO_CLOSE hands the descriptor to the BIO, which closes it when it is freed.
    std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_fd(descriptor, BIO_CLOSE), &BIO_free);
    // No cipher is passed, so the PEM text isn't encrypted and the 0600 mode above is what keeps
    // other users from reading it.
    if (!file || PEM_write_bio_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw UpdateFailure("The key file " + path + " couldn't be written.");
    std::printf("%s\n", publicKey(key.get()).toBase64().constData());
}

qint64 buildNumber(const QString& text) {
    bool ok = false;
    const qint64 build = text.toLongLong(&ok);
    // Converting back and comparing admits one spelling per number: "007" and "+7" both parse as 7
    // but print as "7", so they are refused. Text beyond the range of qint64 already fails to
    // parse.
    if (!ok || build < 1 || QString::number(build) != text)
        throw UpdateFailure("The build number must be a positive whole number, not \"" + text + "\".");
    return build;
}

// The staged tree as an update would find it; its version.
QString checkTree(const QString& tree, qint64 build) {
    // Checks run from the general to the particular, so that the message names the first real
    // obstacle: a copy at all, a layout of its own, an identifier, a build number, and then the
    // expected one.
    const std::optional<lark::InstalledCopy> copy = lark::InstalledCopy::at(tree);
    if (!copy) throw UpdateFailure(tree + " holds no bin/wordlark and share/wordlark/build-info.json.");
    if (!copy->ownsItsFolder()) throw UpdateFailure(copy->foreignLayout + ".");
    if (copy->identifier.isEmpty()) throw UpdateFailure(tree + "'s build-info.json names no identifier.");
    QFile info(lark::InstalledCopy::buildInfoPath(copy->root));
    if (!info.open(QIODevice::ReadOnly)) throw UpdateFailure(info.fileName() + " can't be read.");
    const lark::AppInfo::BuildInfo buildInfo = lark::AppInfo::decodeBuildInfo(info.readAll());
    // Looked up in the file itself, so that a tree built without a number gets its own message and
    // not the one about a differing build.
    if (!buildInfo.contains(QStringLiteral("build")))
        throw UpdateFailure(tree + " was built without a build number (WORDLARK_BUILD_NUMBER).");
    if (copy->build != build)
        throw UpdateFailure(tree + " is build " + buildInfo.value(QStringLiteral("build")) + ", not " +
                            QString::number(build) + ".");
    return lark::AppInfo::shortVersion(buildInfo);
}

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw UpdateFailure(path + " can't be read.");
    return QString::fromUtf8(file.readAll()).trimmed();
}

// A feed computers may already have read is never replaced by an older one: they would refuse it,
// or take a lower build for the newest.
void refuseOverNewerFeed(const QString& path, const lark::UpdateRelease& release) {
    QFile file(path);
    // The first feed at this path has nothing to be compared with.
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) throw UpdateFailure(path + " can't be read, so it isn't replaced.");
    lark::UpdateRelease published;
    try {
        published = lark::UpdateRelease::decode(file.readAll());
    } catch (const UpdateFailure& failure) {
        // An --out that names some other kind of file is left intact.
        throw UpdateFailure(path + " isn't a feed (" + failure.message() + "), so it isn't replaced.");
    }
    if (!published.releaseDate().isValid())
        throw UpdateFailure(path + " holds a feed without a valid date, so it isn't replaced.");
    // Either one being newer is enough to refuse. Over a published build 12, build 13 with an
    // earlier date is refused, while build 12 with the same or a later date passes, so a feed can
    // be issued again for the same build.
    if (published.build > release.build || published.releaseDate() > release.releaseDate())
        throw UpdateFailure(path + " holds build " + QString::number(published.build) + " of " +
                            published.date + ", newer than build " + QString::number(release.build) + " of " +
                            release.date + ": a feed is never replaced by an older one.");
}

// Builds, signs, verifies and writes a feed, in that order. Nothing is written until all the
// checks have passed, so a failure before then leaves the published feed as it was.
void writeFeed(const QMap<QString, QString>& options) {
    const QStringList known{"--key", "--tree",  "--build", "--package",       "--url",
                            "--out", "--notes", "--date",  "--minimum-system"};
    // Unknown names stop the run, since a misspelt optional one such as "--note" would otherwise
    // be dropped without a word.
    for (const QString& name : options.keys())
        if (!known.contains(name)) throw UpdateFailure("The feed knows no option " + name + ".");
    for (const char* required : {"--key", "--tree", "--build", "--package", "--url", "--out"})
        if (!options.contains(QLatin1String(required)))
            throw UpdateFailure(QStringLiteral("The feed needs ") + QLatin1String(required) + ".");
    const qint64 build = buildNumber(options.value("--build"));
    const QString tree = options.value("--tree");
    const Key key = readKey(options.value("--key"));

    lark::UpdateRelease release;
    release.version = checkTree(tree, build);
    release.build = build;
    release.url = options.value("--url");
    if (!release.hasSecureURL()) throw UpdateFailure("The package address " + release.url + " isn't https.");
    release.sha256 = lark::Updater::sha256Hex(options.value("--package"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The default is the current UTC time, which ISO format ends with "Z", so it carries its
    // offset as a date given by hand must.
    release.date = options.value("--date", now.toString(Qt::ISODate));
    if (!release.releaseDate().isValid())
        throw UpdateFailure("The date " + release.date + " isn't an ISO 8601 date with its offset.");
    // Computers refuse a feed from their future, and one that was accepted would hide every later one.
    if (release.releaseDate() > now.addSecs(maxDateAheadSeconds))
        throw UpdateFailure("The date " + release.date + " is ahead of this computer's clock (now " +
                            now.toString(Qt::ISODate) + "): a release is never dated in the future.");
    // Needs only the build and the date, both settled by now.
    refuseOverNewerFeed(options.value("--out"), release);
    if (options.contains("--notes")) release.notes = readText(options.value("--notes"));
    if (options.contains("--minimum-system"))
        release.minimumSystemVersion = options.value("--minimum-system");

    // Dereferenced directly because checkTree() has already thrown for a tree without a copy or
    // without an identifier.
    const QString identifier = lark::InstalledCopy::at(tree)->identifier;
    // The release has to be complete here, apart from its signature: a field changed later might
    // no longer match what was signed.
    const QByteArray message = lark::UpdateSignature::signedMessage(identifier, release);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    // Ed25519 takes no separate digest, hence the null one, and signs the whole message in a
    // single call. `length` holds the buffer's size going in.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size())) != 1)
        throw UpdateFailure(QStringLiteral("The release couldn't be signed."));
    release.signature = signature;
    // What the program will do with it, before anyone else sees it.
    if (!lark::UpdateSignature::verify(release, identifier, {publicKey(key.get())}))
        throw UpdateFailure(QStringLiteral("The signature doesn't verify."));

    QJsonObject feed{
        {"version", release.version}, {"build", release.build},
        {"url", release.url},         {"sha256", release.sha256},
        {"date", release.date},       {"signature", QString::fromLatin1(release.signature.toBase64())}};
    // The optional fields are left out when they weren't given, and not written as empty strings.
    if (release.notes) feed.insert("notes", *release.notes);
    if (release.minimumSystemVersion) feed.insert("minimumSystemVersion", *release.minimumSystemVersion);
    // Written aside and made readable by all before it takes the feed's place: it is published as it is,
    // by a web server that may run as another user.
    const QString out = options.value("--out");
    // Lies in the same folder as the feed, so that rename() stays within one file system and swaps
    // the files in one step: a reader gets the old feed or the new one, never a part.
    const QString partial = out + QStringLiteral(".partial");
    // The order matters: the mode is set before the rename, so the feed is never in place with
    // narrower permissions. The first step to fail skips the rest.
    if (!lark::AtomicFile::write(partial, QJsonDocument(feed).toJson()) ||
        ::chmod(partial.toLocal8Bit().constData(), 0644) != 0 ||
        ::rename(partial.toLocal8Bit().constData(), out.toLocal8Bit().constData()) != 0) {
        // The old feed is still in place at this point; only the partial file is removed.
        QFile::remove(partial);
        throw UpdateFailure(out + " couldn't be written.");
    }
}

// Picks the command by its name and exact number of arguments. Results go to standard output, so
// that a script can capture the public key or the version.
void run(const QStringList& arguments) {
    const QString command = arguments.value(0);
    if (command == "key" && arguments.size() == 2) return makeKey(arguments[1]);
    if (command == "public-key" && arguments.size() == 2) {
        std::printf("%s\n", publicKey(readKey(arguments[1]).get()).toBase64().constData());
        return;
    }
    if (command == "check" && arguments.size() == 3) {
        std::printf("%s\n", qPrintable(checkTree(arguments[1], buildNumber(arguments[2]))));
        return;
    }
    // The command plus name and value pairs makes an odd count. "feed" alone gets through too, and
    // writeFeed() then reports the first option it lacks.
    if (command == "feed" && arguments.size() % 2 == 1) {
        QMap<QString, QString> options;
        // The size check guarantees that i + 1 exists. An option given twice keeps its last value.
        for (qsizetype i = 1; i < arguments.size(); i += 2)
            options.insert(arguments[i], arguments[i + 1]);
        return writeFeed(options);
    }
    throw UpdateFailure(QString::fromLatin1(usage).trimmed());
}

} // namespace

// Turns an UpdateFailure from any command into one message on standard error and exit status 1, by
// which a calling script can tell that it must stop.
int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    try {
        run(arguments);
    } catch (const UpdateFailure& failure) {
        std::fprintf(stderr, "wordlark_release: %s\n", qPrintable(failure.message()));
        return 1;
    }
    return 0;
}
