#pragma once

#include "common/StroopFigures.h"
#include "study/SessionReader.h"

#include <QByteArray>
#include <QJsonObject>

#include <span>
#include <vector>

// A session's summary: the colour-word figures of its test trials, computed
// by the same arithmetic as the game's statistics and the ranking's
// profiles (common/StroopFigures.h, which gives each figure's definition
// and source). Practice trials are left out; each test block is a run of
// its own, so no pair of trials reaches across a break.
namespace study {

struct SessionSummary {
    int testTrials = 0;
    int unanswered = 0;            // test trials whose deadline passed
    int trialsWithMissedFrames = 0;
    common::StroopFigures figures;
};

SessionSummary SummaryOf(std::span<const CsvTrial> trials);
// The trials of a session being written, with their blocks' kinds.
std::vector<CsvTrial> WithKinds(const Protocol &protocol, std::span<const TrialResult> results);

// The split-half reliability of the interference across a study's complete
// sessions: each session's odd-trial against its even-trial interference
// (medians), corrected to full length by Spearman-Brown. Stopped and
// unfinished sessions are left out, since fewer trials make noisier halves.
common::SplitHalf StudyReliability(std::span<const SessionData> sessions);

// The summary as the session's record keeps it (figures that do not exist
// are null).
QJsonObject SummaryJson(const SessionSummary &summary);

// The study's summary.tsv: one row per session, oldest first, with the
// study's reliability repeated on every row. An empty field where a figure
// does not exist, which R and pandas both read as missing.
QByteArray SummaryTable(std::span<const SessionData> sessions);

} // namespace study
