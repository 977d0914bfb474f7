#pragma once

#include "study/Results.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The session's trials as BIDS behavioural data (Brain Imaging Data
// Structure, "Behavioral experiments"), in the study folder's bids/:
//
//   dataset_description.json   Name, BIDSVersion, Authors (from the protocol)
//   README                     what the dataset holds
//   sub-<label>/sub-<label>_sessions.tsv (+ .json)   each session's start
//                              and status (complete, stopped, incomplete)
//   sub-<label>/ses-<n>/beh/sub-<label>_ses-<n>_task-stroop_beh.tsv
//   sub-<label>/ses-<n>/beh/sub-<label>_ses-<n>_task-stroop_beh.json
//
// The _beh.tsv has a row per trial; missing values are "n/a" and times are
// in seconds. Its sidecar gives the task's name, description and
// instructions, and each column's description, levels and units.
namespace study {

// The columns of the _beh.tsv, in order.
QByteArray BehHeader();
// One trial's row, ending in a line feed.
QByteArray BehRow(const Protocol &protocol, const TrialResult &result, int trialIndex);
// The _beh.json sidecar of a session.
QByteArray BehSidecar(const Protocol &protocol, quint32 seed, const DisplayInfo &display);

// dataset_description.json and README of a new dataset.
QByteArray DatasetDescription(const Protocol &protocol, const QString &version);
QByteArray DatasetReadme(const Protocol &protocol);

// A subject's _sessions.tsv with the session's row set (added, or put in
// place of the row it had), the other rows kept as they were.
QByteArray SessionsTableWith(const QByteArray &table, int session, const QDateTime &start, SessionStatus status);
QByteArray SessionsSidecar();

} // namespace study
