#include "common/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace common {

AtomicFile::AtomicFile(const QString &path)
    : m_path(path)
    , m_file(path)
{
    // Never fall back to writing over the old file in place: a crash during
    // such a write would lose it.
    m_file.setDirectWriteFallback(false);
}

AtomicFile::~AtomicFile()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool AtomicFile::open()
{
    m_stage = Stage::None;
    m_detail.clear();
    if (m_createFolder && !QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return failAt(Stage::Folder, QString());
    // Unbuffered: a buffered QSaveFile can lose the error of its final flush
    // and then commit an empty file.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failAt(Stage::Create, m_file.errorString());
#ifdef Q_OS_UNIX
    // The rename keeps the temporary file's mode.
    if (m_ownerOnly && ::fchmod(m_file.handle(), S_IRUSR | S_IWUSR) != 0)
        return failAt(Stage::Create, QString::fromLocal8Bit(std::strerror(errno)));
#endif
    return true;
}

bool AtomicFile::write(const QByteArray &bytes)
{
    if (m_stage != Stage::None || !m_file.isOpen())
        return false;
    const qint64 written = m_write ? m_write(m_file, bytes) : m_file.write(bytes);
    if (written == bytes.size())
        return true;
    fail(m_file.error() != QFileDevice::NoError
             ? m_file.errorString()
             : QStringLiteral("%1 / %2 バイト").arg(std::max<qint64>(written, 0)).arg(bytes.size()));
    return false;
}

void AtomicFile::fail(const QString &detail)
{
    if (m_stage == Stage::None)
        failAt(Stage::Write, detail);
}

bool AtomicFile::commit()
{
    if (m_stage != Stage::None || !m_file.isOpen())
        return false;
    if (!m_file.flush())
        return failAt(Stage::Write, m_file.errorString());

#ifdef Q_OS_UNIX
    // Get the new contents onto the disk before the rename puts them in
    // place. commit() syncs too, but ignores a failure of the sync.
    if (::fsync(m_file.handle()) != 0 && errno != EINVAL)
        return failAt(Stage::Write, QString::fromLocal8Bit(std::strerror(errno)));
#endif

    if (!m_file.commit())
        return failAt(Stage::Commit, m_file.errorString());
    return true;
}

bool AtomicFile::failAt(Stage stage, const QString &detail)
{
    m_stage = stage;
    m_detail = detail;
    if (m_file.isOpen()) {
        // A cancelled commit removes the temporary file at once.
        m_file.cancelWriting();
        m_file.commit();
    }
    return false;
}

QString AtomicFile::reason() const
{
    switch (m_stage) {
    case Stage::None:
        break;
    case Stage::Folder:
        return QStringLiteral("フォルダを作成できません");
    case Stage::Create:
        return QStringLiteral("ファイルを作成できません（%1）").arg(m_detail);
    case Stage::Write:
        return QStringLiteral("書き込みに失敗しました（%1）").arg(m_detail);
    case Stage::Commit:
        return QStringLiteral("ファイルを保存できません（%1）").arg(m_detail);
    }
    return QString();
}

QString AtomicFile::errorText() const
{
    if (m_stage == Stage::None)
        return QString();
    return QStringLiteral("ファイルを書き出せませんでした。\n場所: %1\n理由: %2")
        .arg(QDir::toNativeSeparators(m_path), m_detail.isEmpty() ? reason() : m_detail);
}

} // namespace common
