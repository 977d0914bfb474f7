#pragma once

#include "study/Session.h"

#include <QTimeZone>

#include <vector>

// The trials and sessions the session writer program writes, shared with
// the tests that check them.

inline study::DisplayInfo SampleDisplay()
{
    return {QStringLiteral("xcb"), QSize(1280, 1024), QSize(1280, 1024), 60.0};
}

inline QDateTime SampleStart()
{
    return QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone(9 * 3600));
}

// The n-th (0-based) trial as a participant might answer it: mostly right,
// every seventh wrong, every eleventh without a key.
inline study::TrialResult SampleResult(const study::Trial &trial, int n)
{
    study::TrialResult r;
    r.trial = trial;
    if (n % 11 != 10) {
        const bool right = n % 7 != 6;
        r.answer = right == (trial.correctAnswer() == study::Answer::Agree) ? study::Answer::Agree
                                                                             : study::Answer::Differ;
        r.rtMs = 450.0 + (n * 37) % 400 + (trial.congruent() ? 0.0 : 80.0) + 0.125;
    }
    r.onsetMs = 2000.0 + 2500.0 * n;
    r.onsetSource = n % 2 ? study::OnsetSource::X11Present : study::OnsetSource::HandedOver;
    r.frameIntervalMs = 16.667;
    r.missedFrames = n % 13 == 12 ? 1 : 0;
    if (n % 17 == 16)
        r.note = QStringLiteral("window lost the focus");
    return r;
}

struct SampleSession {
    QString participant;
    int session = 1;
    quint32 seed = 0;
    QDateTime start;
    study::SessionStatus ending = study::SessionStatus::Complete;
};

inline std::vector<SampleSession> SampleSessions()
{
    return {
        {QStringLiteral("P01"), 1, 101, SampleStart(), study::SessionStatus::Complete},
        {QStringLiteral("P01"), 2, 102, SampleStart().addDays(7), study::SessionStatus::Stopped},
        {QStringLiteral("P02"), 1, 201, SampleStart().addSecs(3600), study::SessionStatus::Incomplete},
    };
}

// A complete session runs every block, the practice blocks twice (the
// first round failed); the others end half way through the trials.
inline std::vector<study::TrialResult> SampleResults(const study::Protocol &p, const SampleSession &s)
{
    std::vector<study::Trial> trials;
    for (int b = 0; b < int(p.blocks.size()); ++b) {
        const int rounds = p.blocks[std::size_t(b)].kind == study::BlockKind::Practice ? 2 : 1;
        for (int round = 1; round <= rounds; ++round) {
            const std::vector<study::Trial> block = study::MakeBlockTrials(p, s.seed, b, round);
            trials.insert(trials.end(), block.begin(), block.end());
        }
    }
    if (s.ending != study::SessionStatus::Complete)
        trials.resize(trials.size() / 2);
    std::vector<study::TrialResult> results;
    for (std::size_t i = 0; i < trials.size(); ++i)
        results.push_back(SampleResult(trials[i], int(i)));
    return results;
}
