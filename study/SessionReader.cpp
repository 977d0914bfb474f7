/*
 * Rebuilds sessions from the files in a study folder. Each record is parsed first because its
 * label and session number lead to the CSV with the trials. ReadStudy() lists the records, passes
 * each to ReadSession() and sorts what could be read, so one damaged session does not hide the
 * others.
 */
#include "study/SessionReader.h"

#include "study/Output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace study {

std::optional<SessionData> ReadSession(const QString &recordPath, QString *error)
{
    // Callers may pass no error pointer, so it is tested before the reason is stored.
    const auto refuse = [error](const QString &why) -> std::optional<SessionData> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile recordFile(recordPath);
    if (!recordFile.open(QIODevice::ReadOnly))
        return refuse(recordFile.errorString());
    QString reason;
    std::optional<SessionRecord> record = ParseRecord(recordFile.readAll(), &reason);
    if (!record)
        return refuse(reason);

    // The record lies in <study>/sessions/; the CSV's name follows from it.
    const QString studyFolder = QFileInfo(QFileInfo(recordPath).absolutePath()).absolutePath();
    // The label and number come from inside the record, not from its file name, so a renamed
    // record still leads to the same CSV.
    const SessionFiles files{studyFolder, record->label, record->session};
    QFile csvFile(files.csv());
    if (!csvFile.open(QIODevice::ReadOnly))
        return refuse(QDir::toNativeSeparators(files.csv()) + QStringLiteral(": ") + csvFile.errorString());
    std::optional<CsvTrials> csv = ReadCsvTrials(csvFile.readAll(), &reason);
    if (!csv)
        return refuse(QDir::toNativeSeparators(files.csv()) + QStringLiteral(": ") + reason);
    return SessionData{recordPath, std::move(*record), std::move(csv->trials), csv->cutShort};
}

QStringList SessionRecordsIn(const QString &studyFolder)
{
    QStringList records;
    const QDir dir(studyFolder + QStringLiteral("/sessions"));
    // The protocol copies match this pattern too, so they are dropped by their ending. A missing
    // folder gives an empty list.
    for (const QString &name : dir.entryList({QStringLiteral("sub-*_ses-*.json")}, QDir::Files, QDir::Name))
        if (!name.endsWith(QLatin1String("_protocol.json")))
            records << dir.filePath(name);
    return records;
}

std::vector<SessionData> ReadStudy(const QString &studyFolder, QStringList *problems)
{
    std::vector<SessionData> sessions;
    for (const QString &path : SessionRecordsIn(studyFolder)) {
        QString reason;
        std::optional<SessionData> session = ReadSession(path, &reason);
        if (session)
            sessions.push_back(std::move(*session));
        else if (problems)
            *problems << QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
    }
    // Starts are compared as moments, whatever their UTC offsets. Sessions with equal starts keep
    // their order by name.
    std::stable_sort(sessions.begin(), sessions.end(), [](const SessionData &a, const SessionData &b) {
        return a.record.start < b.record.start;
    });
    return sessions;
}

QStringList StudyFoldersIn(const QString &root)
{
    QStringList folders;
    const QDir dir(root);
    // Only direct children of the root are looked at, and an empty sessions folder is enough to
    // count.
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo(dir.filePath(name) + QStringLiteral("/sessions")).isDir())
            folders << dir.filePath(name);
    return folders;
}

} // namespace study
