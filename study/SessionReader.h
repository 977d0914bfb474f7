#pragma once

#include "study/Record.h"
#include "study/TrialCsv.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Sessions read back from a study folder, complete or not, for the
// statistics window's list of study sessions.
namespace study {

struct SessionData {
    QString recordPath;
    SessionRecord record;  // status: complete, stopped or incomplete
    // Every trial the CSV holds, practice included, in the order shown.
    std::vector<CsvTrial> trials;
    // The CSV's last row was cut short and is left out.
    bool cutShort = false;
};

// One session from its record (sessions/sub-<label>_ses-<n>.json) and its
// CSV; none, with the reason (Japanese), when either cannot be read.
std::optional<SessionData> ReadSession(const QString &recordPath, QString *error = nullptr);

// The session records of a study folder (sessions/sub-*_ses-*.json, not
// the protocol copies beside them), by name. Only the folder is listed; no
// file is opened.
QStringList SessionRecordsIn(const QString &studyFolder);

// Every session of a study folder, oldest first. A session that cannot be
// read is left out, and its record's path and the reason are added to
// problems.
std::vector<SessionData> ReadStudy(const QString &studyFolder, QStringList *problems = nullptr);

// The study folders under a root (such as DefaultStudiesRoot()): its
// folders that hold a sessions/ folder, by name.
QStringList StudyFoldersIn(const QString &root);

} // namespace study
