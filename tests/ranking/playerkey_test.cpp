// The player's key file: made once, for its owner alone, kept, read again
// from a copy, and never written over when it cannot be read.
#include "ranking/PlayerKey.h"

#include "TestSigner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <latch>
#include <sys/stat.h>
#include <thread>

using ranking::PlayerKey;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

mode_t ModeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
}

// Another kind of private key, in PEM as OpenSSL writes it.
QByteArray OtherKindOfKey()
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    BIO *out = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (key && out && PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char *data = nullptr;
        const long size = BIO_get_mem_data(out, &data);
        pem = QByteArray(data, qsizetype(size));
    }
    BIO_free(out);
    EVP_PKEY_free(key);
    return pem;
}

// Made at the first use in a folder that need not exist yet, readable and
// writable by its owner alone whatever the umask, saying what it is; then
// read, never made again, and signing as the key it holds.
TEST(PlayerKey, IsMadeOnceForItsOwnerAloneAndKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("data/huevex"));
    const QString path = ranking::PlayerKeyPath(folder);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("HVX.key"));

    const mode_t umaskBefore = ::umask(0);
    QString error;
    const auto made = PlayerKey::OpenOrMake(path, &error);
    ::umask(umaskBefore);
    ASSERT_TRUE(made) << error.toStdString();
    EXPECT_EQ(ModeOf(path), mode_t(0600));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("HVX.key")});
    const QByteArray bytes = ReadAll(path);
    EXPECT_TRUE(bytes.startsWith("# Huevex!")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("-----BEGIN PRIVATE KEY-----")) << bytes.constData();

    const QByteArray key = made->publicKey();
    ASSERT_EQ(key.size(), 32);
    const QByteArray message("huevex registration 1\nrecord 4:TEKX\n");
    EXPECT_TRUE(testsigner::Verifies(key, message, made->sign(message)));
    EXPECT_FALSE(testsigner::Verifies(key, message + 'x', made->sign(message)));

    for (int i = 0; i < 2; ++i) {
        const auto again = PlayerKey::OpenOrMake(path, &error);
        ASSERT_TRUE(again) << error.toStdString();
        EXPECT_EQ(again->publicKey(), key);
    }
    EXPECT_EQ(ReadAll(path), bytes);

    // Another folder, as on a fresh installation, gets another key; a copy
    // of the file there is the same key, on any number of computers.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const auto fresh = PlayerKey::OpenOrMake(ranking::PlayerKeyPath(other.filePath(QStringLiteral("a"))), &error);
    ASSERT_TRUE(fresh) << error.toStdString();
    EXPECT_NE(fresh->publicKey(), key);
    const QString copy = ranking::PlayerKeyPath(other.filePath(QStringLiteral("b")));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(QFile::copy(path, copy));
    const auto restored = PlayerKey::OpenOrMake(copy, &error);
    ASSERT_TRUE(restored) << error.toStdString();
    EXPECT_EQ(restored->publicKey(), key);
    EXPECT_TRUE(testsigner::Verifies(key, message, restored->sign(message)));
}

// Two games that make the key at the same moment end up with one key, the
// one in the file.
TEST(PlayerKey, TwoGamesMakingItAtOnceUseTheOneInTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = ranking::PlayerKeyPath(dir.path());
    constexpr int kGames = 4;
    std::latch start(kGames);
    QByteArray keys[kGames];
    std::vector<std::thread> games;
    for (int i = 0; i < kGames; ++i) {
        games.emplace_back([&, i] {
            start.arrive_and_wait();
            if (const auto key = PlayerKey::OpenOrMake(path, nullptr))
                keys[i] = key->publicKey();
        });
    }
    for (std::thread &t : games)
        t.join();
    const auto inFile = PlayerKey::OpenOrMake(path, nullptr);
    ASSERT_TRUE(inFile);
    for (const QByteArray &k : keys)
        EXPECT_EQ(k, inFile->publicKey());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("HVX.key")});
}

// A file that holds no key of the game's is neither used nor written over:
// the player is told which file and why, and may put a backup in its place.
TEST(PlayerKey, AFileThatIsNoKeyIsLeftAsItIs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = ranking::PlayerKeyPath(dir.path());
    QByteArray whole; // a key file as the game writes it
    {
        QTemporaryDir source;
        ASSERT_TRUE(PlayerKey::OpenOrMake(ranking::PlayerKeyPath(source.path()), nullptr));
        whole = ReadAll(ranking::PlayerKeyPath(source.path()));
    }
    const struct {
        const char *label;
        QByteArray bytes;
    } cases[] = {
        {"an empty file", ""},
        {"a text", "my ranking name is alice\n"},
        {"a key cut short", whole.left(whole.size() - 30)},
        {"another kind of key", OtherKindOfKey()},
        {"a key with a changed letter", QByteArray(whole).replace("BEGIN PRIVATE KEY-----\n",
                                                                  "BEGIN PRIVATE KEY-----\n@")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        WriteAll(path, c.bytes);
        QString error;
        EXPECT_FALSE(PlayerKey::OpenOrMake(path, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Webランキングの鍵ファイルを読み込めないため、登録できません。")))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
        EXPECT_EQ(ReadAll(path), c.bytes);
    }

    // A folder that cannot be made: nothing is, and the player is told.
    const QString underFile = ranking::PlayerKeyPath(path + QStringLiteral("/data"));
    QString error;
    EXPECT_FALSE(PlayerKey::OpenOrMake(underFile, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Webランキングの鍵ファイルを作れないため、登録できません。")))
        << error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("HVX.key")});
}

} // namespace
