#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include <functional>

namespace common {

// A file written whole or not at all. The bytes go to a temporary file
// beside the target, which commit() syncs to the disk and then renames over
// the old file. Until then, and whenever anything fails (no folder, no
// permission, a full disk, an I/O error, a killed process), the old file
// stays exactly as it was and no temporary file is left behind.
//
//   common::AtomicFile file(path);
//   if (!file.open() || !file.write(bytes) || !file.commit())
//       show(file.errorText());
//
// Large contents can be streamed into device() instead of write(); a caller
// whose own writing failed calls fail() with the reason.
class AtomicFile
{
public:
    // Performs one write of bytes into the open temporary file and returns
    // the number of bytes written or -1, as QIODevice::write does. A seam for
    // tests; the default writes through to the file.
    using WriteFunction = std::function<qint64(QIODevice &out, const QByteArray &bytes)>;

    explicit AtomicFile(const QString &path);
    ~AtomicFile(); // discards the temporary file unless committed
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    QString path() const { return m_path; }

    // Whether open() creates a missing folder (off unless set).
    void setCreateFolder(bool create) { m_createFolder = create; }
    // Whether the file is readable and writable by its owner alone (mode
    // 0600) from the moment open() makes it, before anything is written
    // into it, whatever the umask (off unless set: the umask decides).
    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }
    void setWriteFunction(WriteFunction write) { m_write = std::move(write); }

    // Opens the temporary file, unbuffered, so that every write reaches the
    // file at once and its error is seen by the one who wrote.
    bool open();
    // The open temporary file, to stream into.
    QIODevice &device() { return m_file; }
    // All of bytes, through the write function; false on an error or a
    // short write (and the file is then discarded).
    bool write(const QByteArray &bytes);
    // Records a failure of the caller's own writing into device() and
    // discards the file. detail: what went wrong, in the system's words.
    void fail(const QString &detail);
    // Syncs the temporary file and renames it over the target.
    bool commit();

    // What failed; None while all went well.
    enum class Stage { None, Folder, Create, Write, Commit };
    Stage failedStage() const { return m_stage; }
    // The system's words for the failure ("No space left on device"), or
    // the counts of a short write; empty for a folder that could not be made.
    QString detail() const { return m_detail; }
    // A short Japanese reason: the step that failed with the detail in
    // brackets ("書き込みに失敗しました（No space left on device）").
    QString reason() const;
    // The reason in a sentence for the player, naming the file:
    // "ファイルを書き出せませんでした。\n場所: PATH\n理由: DETAIL".
    QString errorText() const;

private:
    bool failAt(Stage stage, const QString &detail);

    QString m_path;
    QSaveFile m_file;
    WriteFunction m_write;
    bool m_createFolder = false;
    bool m_ownerOnly = false;
    Stage m_stage = Stage::None;
    QString m_detail;
};

} // namespace common
