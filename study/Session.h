#pragma once

#include "study/Output.h"
#include "study/Results.h"
#include "study/Summary.h"
#include "study/TrialCsv.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <memory>
#include <vector>

// A session's files, written as the session goes. open() creates them (and
// refuses to touch a session that has files already); append() adds each
// trial to the long CSV and to the BIDS table and hands both to the system
// at once, so that a program killed or crashed afterwards loses no answered
// trial; sync() also has the system put them on the disk (the window calls
// it at each break, where the time it takes cannot delay a trial); finish()
// records how the session ended, with its summary, and writes the study's
// summary table again.
//
// Until finish(), the session's record and its row in the BIDS
// _sessions.tsv say "incomplete": a session that never reaches finish()
// (a crash, a kill, a power cut) reads back as incomplete with every trial
// answered before it.
//
//   study::Session session;
//   if (!session.open(folder, "P01", 1, protocol, seed, display))
//       show(session.errorText());
//   ... session.append(result) after each trial ...
//   session.finish(study::SessionStatus::Complete);
namespace study {

class Session
{
public:
    Session();
    ~Session(); // closes the files; an unfinished session stays incomplete
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Starts a session of the participant (the ID as typed; see
    // ParticipantLabel) with the given number (1 or more) in the study
    // folder, creating the folders it needs. start: when the session began;
    // onsets are counted from it.
    bool open(const QString &studyFolder, const QString &participant, int session, const Protocol &protocol,
              quint32 seed, const DisplayInfo &display, const QDateTime &start = QDateTime::currentDateTime());
    // Adds one trial. A trial of a block the protocol does not have is
    // refused.
    bool append(const TrialResult &result);
    // Has the system write the files to the disk.
    bool sync();
    // Records how the session ended (Complete or Stopped), writes its
    // summary and the study's summary table, and closes the files.
    bool finish(SessionStatus ending);

    bool isOpen() const { return m_open; }
    // What failed, in Japanese, naming the file.
    QString errorText() const { return m_error; }
    const SessionFiles &files() const { return m_files; }
    const std::vector<TrialResult> &results() const { return m_results; }
    // The figures of the trials so far, for the end page.
    SessionSummary summary() const;

    // The program's version, as the files record it.
    static QString version();

private:
    bool fail(const QString &path, const QString &detail);
    bool createFiles(const Protocol &protocol, quint32 seed, const DisplayInfo &display);
    bool writeRecord(SessionStatus status, const QDateTime &end);
    bool setSessionsRow(SessionStatus status);
    bool writeStudySummary();
    void close();

    SessionFiles m_files;
    Protocol m_protocol;
    SessionDetails m_details;
    DisplayInfo m_display;
    QString m_label;
    QFile m_csvFile;
    QFile m_tsvFile;
    std::unique_ptr<common::CsvWriter> m_csv;
    std::vector<TrialResult> m_results;
    QString m_error;
    bool m_open = false;
};

} // namespace study
