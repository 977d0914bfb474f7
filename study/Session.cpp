/*
 * Keeps one session's results in memory and on disk in step, from exclusive creation of its files
 * to its final status. open() checks the input, lets createFiles() write the first state, and
 * removes what it made if that fails. append() needs an open session and writes a trial to both
 * tables before it joins m_results. finish() closes the tables, then rewrites the sessions row and
 * the record, and last rebuilds the study's summary from the files. Failures leave their message
 * in m_error, where a later one replaces an earlier.
 */
#include "study/Session.h"

#include "common/AtomicFile.h"
#include "study/Bids.h"
#include "study/Record.h"
#include "study/SessionReader.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace study {

namespace {

// Writes a whole file, or leaves the old one as it was; the reason on a
// failure.
bool WriteWhole(const QString &path, const QByteArray &bytes, QString &reason)
{
    // Nothing replaces the old file before commit(), and the && chain reaches that only after a
    // full write.
    common::AtomicFile file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    reason = file.reason();
    return false;
}

// A missing file gives empty bytes, which lets setSessionsRow() handle the first row and later
// ones alike.
QByteArray ReadIfThere(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool SyncToDisk(QFile &file)
{
    // flush() hands Qt's own buffer to the system, and fsync() then has the system put it on the
    // disk. Without the flush first, fsync() would miss bytes still held in the QFile.
    return file.flush() && ::fsync(file.handle()) == 0;
}

} // namespace

Session::Session() = default;

Session::~Session()
{
    close();
}

QString Session::version()
{
    // QStringLiteral builds the string at compile time, so the macro has to expand to a string
    // literal.
    return QStringLiteral(HVX_STUDY_VERSION);
}

bool Session::fail(const QString &path, const QString &detail)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside a path is not taken
    // for a placeholder. The false returned lets callers write "return fail(...)" or "||
    // fail(...)".
    m_error = QStringLiteral("記録を書けません。\n場所: %1\n理由: %2").arg(QDir::toNativeSeparators(path), detail);
    return false;
}

// The steps run from harmless to lasting: input checks, a look for earlier files, folders, then
// files. m_open turns true only after createFiles() succeeds, so append() and finish() refuse to
// work on a half-made session. The participant is recorded in NFKC form without outer spaces: a
// full-width "Ｐ０１" is kept as "P01".
bool Session::open(const QString &studyFolder, const QString &participant, int session, const Protocol &protocol,
                   quint32 seed, const DisplayInfo &display, const QDateTime &start)
{
    if (m_open) {
        m_error = QStringLiteral("このセッションはもう始まっています");
        return false;
    }
    QString reason;
    const std::optional<QString> label = ParticipantLabel(participant, &reason);
    if (!label) {
        m_error = reason;
        return false;
    }
    if (session < 1 || session > 999) {
        m_error = QStringLiteral("セッション番号は 1 から 999 までです");
        return false;
    }
    m_files = {studyFolder, *label, session};
    m_protocol = protocol;
    m_display = display;
    m_label = *label;
    // The start keeps its offset from UTC, so that the files say which
    // moment it was wherever they are read.
    m_details = {participant.normalized(QString::NormalizationForm_KC).trimmed(), session,
                 start.toOffsetFromUtc(start.offsetFromUtc()), protocol.name, seed, version(), display.refreshHz};
    m_results.clear();
    m_error.clear();

    // This check gives a message that names the participant and session. The NewOnly opens in
    // createFiles() still decide when another program creates the files between this check and the
    // creation.
    for (const QString &path : {m_files.csv(), m_files.record(), m_files.bidsBeh()}) {
        if (QFileInfo::exists(path)) {
            m_error = QStringLiteral("参加者 %1 のセッション %2 の記録はもうあります。別のセッション番号にしてください（%3）")
                          .arg(m_label)
                          .arg(session)
                          .arg(QDir::toNativeSeparators(path));
            return false;
        }
    }
    for (const QString &folder : {QFileInfo(m_files.csv()).path(), QFileInfo(m_files.record()).path(), m_files.bidsBeh()})
        if (!QDir().mkpath(folder))
            return fail(folder, QStringLiteral("フォルダーを作れません"));

    if (!createFiles(protocol, seed, display)) {
        // What this session made stays behind to block its number no more
        // than what it found: the files it created (an open file is one it
        // created) and the folders that are left empty.
        const bool ownCsv = m_csvFile.isOpen();
        // Both flags are taken before close(), after which isOpen() would be false for either file
        // and nothing would be removed.
        const bool ownTsv = m_tsvFile.isOpen();
        close();
        if (ownCsv)
            QFile::remove(m_files.csv());
        if (ownTsv) {
            QFile::remove(m_files.bidsTsv());
            QFile::remove(m_files.bidsSidecar());
        }
        // rmdir() removes a folder only when it is empty, so a parent that holds another session's
        // data stays. The inner folder has to go first, or its parent would never be empty.
        QDir().rmdir(m_files.bidsBeh());
        QDir().rmdir(QFileInfo(m_files.bidsBeh()).path());
        return false;
    }
    m_open = true;
    return true;
}

// The record is written last, so a record on the disk means that the steps before it succeeded.
// Any failure returns at once and leaves the clean-up to open().
bool Session::createFiles(const Protocol &protocol, quint32 seed, const DisplayInfo &display)
{
    QString reason;
    // The CSV is created only if it is not there yet, so that two sessions
    // started at once with the same number cannot share it.
    m_csvFile.setFileName(m_files.csv());
    if (!m_csvFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(m_files.csv(), m_csvFile.errorString());
    m_csv = std::make_unique<common::CsvWriter>(m_csvFile);
    WriteCsvHeader(*m_csv);
    // Two buffers lie between a row and the system, the writer's and the file's, and both are
    // flushed. The message comes from whichever of them failed.
    if (!m_csv->flush() || !m_csvFile.flush())
        return fail(m_files.csv(), m_csv->hasError() ? m_csv->errorString() : m_csvFile.errorString());

    m_tsvFile.setFileName(m_files.bidsTsv());
    if (!m_tsvFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(m_files.bidsTsv(), m_tsvFile.errorString());
    if (m_tsvFile.write(BehHeader()) < 0 || !m_tsvFile.flush())
        return fail(m_files.bidsTsv(), m_tsvFile.errorString());

    // The description, the README and the sessions sidecar are written only where they are
    // missing, so a later session leaves the existing ones, with any edits, as they are. The
    // session's own sidecar and protocol copy are written each time.
    const QString description = m_files.bidsRoot() + QStringLiteral("/dataset_description.json");
    if (!QFileInfo::exists(description) && !WriteWhole(description, DatasetDescription(protocol, version()), reason))
        return fail(description, reason);
    const QString readme = m_files.bidsRoot() + QStringLiteral("/README");
    if (!QFileInfo::exists(readme) && !WriteWhole(readme, DatasetReadme(protocol), reason))
        return fail(readme, reason);
    if (!WriteWhole(m_files.bidsSidecar(), BehSidecar(protocol, seed, display), reason))
        return fail(m_files.bidsSidecar(), reason);
    if (!QFileInfo::exists(m_files.bidsSessionsSidecar())
        && !WriteWhole(m_files.bidsSessionsSidecar(), SessionsSidecar(), reason))
        return fail(m_files.bidsSessionsSidecar(), reason);
    if (!WriteWhole(m_files.protocolCopy(), protocol.source, reason))
        return fail(m_files.protocolCopy(), reason);
    // The empty braces make an invalid QDateTime, which writeRecord() takes to mean that there is
    // no end time yet.
    return setSessionsRow(SessionStatus::Incomplete) && writeRecord(SessionStatus::Incomplete, {});
}

bool Session::append(const TrialResult &result)
{
    if (!m_open) {
        m_error = QStringLiteral("セッションが開いていません");
        return false;
    }
    if (result.trial.block < 0 || result.trial.block >= int(m_protocol.blocks.size())) {
        m_error = QStringLiteral("プロトコルにないブロック（%1）の試行です").arg(result.trial.block + 1);
        return false;
    }
    // The index counts from 0 over the whole session, across blocks and rounds, and both tables
    // get the same one. It equals the size of m_results because a trial is added there only after
    // both writes.
    const int index = int(m_results.size());
    WriteCsvRow(*m_csv, m_details, m_protocol, result, index);
    if (!m_csv->flush() || !m_csvFile.flush())
        return fail(m_files.csv(), m_csv->hasError() ? m_csv->errorString() : m_csvFile.errorString());
    if (m_tsvFile.write(BehRow(m_protocol, result, index)) < 0 || !m_tsvFile.flush())
        return fail(m_files.bidsTsv(), m_tsvFile.errorString());
    m_results.push_back(result);
    return true;
}

bool Session::sync()
{
    if (!m_open)
        return false;
    if (!SyncToDisk(m_csvFile))
        return fail(m_files.csv(), m_csvFile.errorString());
    if (!SyncToDisk(m_tsvFile))
        return fail(m_files.bidsTsv(), m_tsvFile.errorString());
    return true;
}

bool Session::finish(SessionStatus ending)
{
    if (!m_open) {
        m_error = QStringLiteral("セッションが開いていません");
        return false;
    }
    // Incomplete is the state open() wrote, not an ending. The session stays open after this
    // refusal.
    if (ending == SessionStatus::Incomplete) {
        m_error = QStringLiteral("終わり方は complete か stopped です");
        return false;
    }
    // The record and the tables are written even when the last sync
    // failed: the trials were handed to the system, and the session did end.
    const bool synced = sync();
    // Closing leaves m_results, m_details and m_files in place for the writes below. It also
    // clears m_open, so a second finish() is refused.
    close();
    const bool recorded = setSessionsRow(ending) && writeRecord(ending, QDateTime::currentDateTime());
    // The summary table is built from the records on the disk, so it has to come after
    // writeRecord() for this session to show its new status. It stands first in the chain so that
    // it is written even when an earlier step failed.
    return writeStudySummary() && recorded && synced;
}

SessionSummary Session::summary() const
{
    return SummaryOf(WithKinds(m_protocol, m_results));
}

bool Session::writeStudySummary()
{
    // No problems list is passed, so a session that cannot be read is missing from the table but
    // does not make finish() fail.
    const std::vector<SessionData> sessions = ReadStudy(m_files.studyFolder);
    QString reason;
    return WriteWhole(m_files.summaryTable(), SummaryTable(sessions), reason) || fail(m_files.summaryTable(), reason);
}

bool Session::writeRecord(SessionStatus status, const QDateTime &end)
{
    SessionRecord record;
    record.studyName = m_protocol.name;
    record.participant = m_details.participant;
    record.label = m_label;
    record.session = m_files.session;
    record.start = m_details.start;
    if (end.isValid())
        record.end = end;
    record.status = status;
    record.seed = m_details.seed;
    record.version = version();
    record.display = m_display;
    record.trials = int(m_results.size());
    // An incomplete record carries no summary; its trials are in the CSV.
    if (status != SessionStatus::Incomplete)
        record.summary = SummaryJson(summary());
    QString reason;
    return WriteWhole(m_files.record(), RecordJson(record), reason) || fail(m_files.record(), reason);
}

bool Session::setSessionsRow(SessionStatus status)
{
    const QString path = m_files.bidsSessions();
    QString reason;
    // The whole table is read, changed in memory and written back, which keeps the file whole if
    // the write fails.
    const QByteArray table = SessionsTableWith(ReadIfThere(path), m_files.session, m_details.start, status);
    return WriteWhole(path, table, reason) || fail(path, reason);
}

void Session::close()
{
    // The writer was built on m_csvFile, so it goes before the file is closed.
    m_csv.reset();
    m_csvFile.close();
    m_tsvFile.close();
    m_open = false;
}

} // namespace study
