#pragma once

#include "study/Results.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A session's record, sessions/sub-<label>_ses-<n>.json in the study
// folder: who, when, with which seed and display, how it ended, and (once
// it ended) its summary. Written when the session opens and again when it
// ends, each time whole.
namespace study {

struct SessionRecord {
    QString studyName;
    QString participant;   // the ID as typed
    QString label;         // its label in file names
    int session = 1;
    QDateTime start;
    std::optional<QDateTime> end;
    SessionStatus status = SessionStatus::Incomplete;
    quint32 seed = 0;
    QString version;
    DisplayInfo display;
    int trials = 0;        // trials written when the record was
    QJsonObject summary;   // empty until the session ends
};

QByteArray RecordJson(const SessionRecord &record);
// None, with the reason (Japanese), for a text that is not a record.
std::optional<SessionRecord> ParseRecord(const QByteArray &json, QString *error = nullptr);

} // namespace study
