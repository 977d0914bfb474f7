#pragma once

#include "study/Protocol.h"

#include <QString>

#include <optional>

// Where a study's files go. Each study has a folder of its own, by default
// <documents>/huevex-studies/<study name>/ (the user's documents folder as
// the desktop names it, ~/Documents unless XDG_DOCUMENTS_DIR says
// otherwise); a researcher may name another. Inside it:
//
//   csv/sub-<label>_ses-<n>.csv          the long CSV, one row per trial
//   sessions/sub-<label>_ses-<n>.json    the session's record and summary
//   sessions/sub-<label>_ses-<n>_protocol.json   the protocol as it was run
//   summary.tsv                          one row per session of the study
//   bids/                                the BIDS dataset (see Bids.h)
namespace study {

// A participant's label for file names and BIDS, which allows letters and
// digits only. The ID as typed is first normalised (NFKC: full-width
// letters and digits typed through a Japanese input method become their
// ASCII forms), then the separators "-", "_", "." and spaces are dropped
// ("P-01" gives "P01"). What is left must be 1 to 64 ASCII letters and
// digits; any other character (a name in kana or kanji, "/", "#"...) makes
// the ID unusable and it is refused with the reason (Japanese), since a
// label that dropped it could join two participants into one.
std::optional<QString> ParticipantLabel(const QString &id, QString *reason = nullptr);

// A study's folder name from its name: characters that no file system, or
// not Windows's when the folder is copied, takes in a name ("/", "\",
// ":", "*", "?", '"', "<", ">", "|" and control characters) become "_",
// and leading and trailing spaces and dots are dropped; "study" when
// nothing is left.
QString StudyFolderName(const QString &studyName);

// <documents>/huevex-studies
QString DefaultStudiesRoot();
// The default folder of the protocol's study.
QString DefaultStudyFolder(const Protocol &protocol);

// The files of one session in a study folder.
struct SessionFiles {
    QString studyFolder;
    QString label;   // the participant's label
    int session = 1;

    QString stem() const;          // "sub-P01_ses-1"
    QString csv() const;
    QString record() const;
    QString protocolCopy() const;
    QString summaryTable() const;  // the study's summary.tsv
    QString bidsRoot() const;
    QString bidsSubject() const;   // bids/sub-P01
    QString bidsBeh() const;       // bids/sub-P01/ses-1/beh
    QString bidsTsv() const;
    QString bidsSidecar() const;
    QString bidsSessions() const;  // bids/sub-P01/sub-P01_sessions.tsv
    QString bidsSessionsSidecar() const;
};

// The lowest session number the participant has no files of in the study.
int NextSessionNumber(const QString &studyFolder, const QString &label);

} // namespace study
