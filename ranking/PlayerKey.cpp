#include "ranking/PlayerKey.h"

#include "common/AtomicFile.h"
#include "common/SignedRegistration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ranking {

namespace {

// A key file is a few hundred bytes; anything much larger is not one.
constexpr qint64 kMaxFileBytes = 64 * 1024;

// What the file says of itself above the key (PEM readers skip it).
const QByteArray kHeader = QStringLiteral(
    "# Huevex! Webランキングの鍵ファイル（Ed25519 の秘密鍵）\n"
    "# Webランキングの名前は、その名前で最初に登録したこの鍵のものになります。\n"
    "# 別のパソコンや入れ直したゲームで同じ名前を使うときは、このファイルを\n"
    "# そのデータフォルダ（HVX.dat のあるフォルダ）にコピーしてください。\n"
    "# 秘密のファイルです。他の人に見せたり渡したりしないでください。\n").toUtf8();

using Key = std::shared_ptr<evp_pkey_st>;

Key Own(EVP_PKEY *key)
{
    return Key(key, &EVP_PKEY_free);
}

QString Problem(const QString &what, const QString &path, const QString &why)
{
    return QStringLiteral("%1\n\n場所: %2\n理由: %3").arg(what, QDir::toNativeSeparators(path), why);
}

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

const QString kCannotRead = QStringLiteral(
    "Webランキングの鍵ファイルを読み込めないため、登録できません。\n"
    "バックアップがあれば、そのファイルを元の場所に戻してください。鍵ファイルは書き換えていません。");
const QString kCannotWrite = QStringLiteral(
    "Webランキングの鍵ファイルを作れないため、登録できません。");

// The key in a file's bytes; nullptr unless it holds an Ed25519 private key.
Key Parse(const QByteArray &bytes)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(bytes.constData(), int(bytes.size())),
                                                       &BIO_free);
    if (!in)
        return nullptr;
    Key key = Own(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

std::optional<PlayerKey> Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return std::nullopt;
}

// A new key's file: the header, then the key in PEM.
QByteArray NewKeyFile()
{
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY *made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        return {};
    const Key key = Own(made);
    const std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    if (!out || PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return kHeader + QByteArray(data, qsizetype(size));
}

} // namespace

QString PlayerKeyPath(const QString &scoreFolder)
{
    return QDir(scoreFolder).filePath(QLatin1String(kPlayerKeyFileName));
}

std::optional<PlayerKey> PlayerKey::OpenOrMake(const QString &path, QString *error)
{
    if (!QFileInfo::exists(path)) {
        // Written whole under a name of this process's own, then given the
        // key file's name only where there is none: a link never replaces a
        // file. A game that got there first keeps its key, and this one
        // reads it below.
        const QByteArray bytes = NewKeyFile();
        if (bytes.isEmpty())
            return Fail(error, Problem(kCannotWrite, path, QStringLiteral("鍵を作れませんでした（OpenSSL）")));
        const QString fresh = QStringLiteral("%1.%2.new").arg(path).arg(QCoreApplication::applicationPid());
        common::AtomicFile file(fresh);
        file.setCreateFolder(true);
        file.setOwnerOnly(true);
        if (!file.open() || !file.write(bytes) || !file.commit())
            return Fail(error, Problem(kCannotWrite, path, file.reason()));
        const QByteArray from = QFile::encodeName(fresh);
        const QByteArray to = QFile::encodeName(path);
        if (::link(from.constData(), to.constData()) != 0 && errno != EEXIST) {
            // A file system without hard links: renamed, where there is still
            // no key file.
            if (!QFileInfo::exists(path) && ::rename(from.constData(), to.constData()) != 0) {
                const QString why = SystemError();
                ::unlink(from.constData());
                return Fail(error, Problem(kCannotWrite, path, why));
            }
        }
        ::unlink(from.constData());
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, Problem(kCannotRead, path, file.errorString()));
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return Fail(error, Problem(kCannotRead, path, QStringLiteral("鍵ファイルとしては大きすぎます")));
    Key key = Parse(bytes);
    if (!key)
        return Fail(error, Problem(kCannotRead, path, QStringLiteral("Ed25519 の秘密鍵が見つかりません")));
    return PlayerKey(std::move(key));
}

QByteArray PlayerKey::publicKey() const
{
    QByteArray raw(common::kPlayerKeyBytes, '\0');
    std::size_t size = std::size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &size) != 1
        || size != std::size_t(common::kPlayerKeyBytes))
        return {};
    return raw;
}

QByteArray PlayerKey::sign(const QByteArray &message) const
{
    QByteArray signature(common::kSignatureBytes, '\0');
    std::size_t size = std::size_t(signature.size());
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes the message itself: no digest is named.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                          reinterpret_cast<const unsigned char *>(message.constData()), std::size_t(message.size()))
               != 1
        || size != std::size_t(common::kSignatureBytes))
        return {};
    return signature;
}

} // namespace ranking
