// A session's summary: the test trials' figures worked out by hand, practice
// left out, no pair of trials across a break, and the study's split-half
// reliability over its complete sessions in summary.tsv.
#include "study/Session.h"
#include "study/Summary.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using study::Answer;
using study::BlockKind;
using study::CsvTrial;

// A trial of the block: congruent or not, right, wrong or without a key,
// and the reaction time of a key.
enum class Key { Right, Wrong, None };
CsvTrial Made(BlockKind kind, int block, bool congruent, Key key, double rtMs, int missedFrames = 0)
{
    CsvTrial t;
    t.kind = kind;
    t.result.trial.block = block;
    t.result.trial.question = {0, congruent ? 0 : 1};
    const Answer right = t.result.trial.correctAnswer();
    if (key != Key::None) {
        t.result.answer = key == Key::Right ? right : (right == Answer::Agree ? Answer::Differ : Answer::Agree);
        t.result.rtMs = rtMs;
    }
    t.result.missedFrames = missedFrames;
    return t;
}

TEST(StudySummary, FiguresOfTheTestTrialsWorkedOutByHand)
{
    std::vector<CsvTrial> trials;
    // Practice, far slower and mostly wrong: none of it counts.
    for (int i = 0; i < 6; ++i)
        trials.push_back(Made(BlockKind::Practice, 0, i % 2 == 0, i < 4 ? Key::Wrong : Key::Right, 5000));
    // Two test blocks: congruent right answers 500..540 ms, incongruent ones
    // 600..640 ms, a wrong congruent one and an incongruent one without a key.
    const double congruentRt[] = {500, 510, 520, 530, 540};
    const double incongruentRt[] = {600, 610, 620, 630, 640};
    for (int i = 0; i < 5; ++i) {
        trials.push_back(Made(BlockKind::Test, 1 + i / 3, true, Key::Right, congruentRt[i], i == 2 ? 1 : 0));
        trials.push_back(Made(BlockKind::Test, 1 + i / 3, false, Key::Right, incongruentRt[i]));
    }
    trials.push_back(Made(BlockKind::Test, 2, true, Key::Wrong, 300));
    trials.push_back(Made(BlockKind::Test, 2, false, Key::None, 0));

    const study::SessionSummary s = study::SummaryOf(trials);
    EXPECT_EQ(s.testTrials, 12);
    EXPECT_EQ(s.unanswered, 1);
    EXPECT_EQ(s.trialsWithMissedFrames, 1);
    const common::StroopFigures &f = s.figures;
    EXPECT_EQ(f.congruent.trials, 6);
    EXPECT_EQ(f.congruent.right, 5);
    EXPECT_DOUBLE_EQ(*f.congruent.accuracy, 5.0 / 6);
    EXPECT_DOUBLE_EQ(*f.congruent.medianMs, 520);
    EXPECT_DOUBLE_EQ(*f.congruent.meanMs, 520);
    EXPECT_NEAR(*f.congruent.sdMs, std::sqrt(250.0), 1e-9);
    EXPECT_EQ(f.incongruent.trials, 6);
    EXPECT_EQ(f.incongruent.answered, 5);
    EXPECT_DOUBLE_EQ(*f.incongruent.accuracy, 5.0 / 6);
    EXPECT_DOUBLE_EQ(*f.incongruent.medianMs, 620);
    EXPECT_DOUBLE_EQ(*f.interference.medianMs, 100);
    EXPECT_DOUBLE_EQ(*f.interference.meanMs, 100);
    // Too few pairs for the sequence measures.
    EXPECT_FALSE(f.sequence.effect.medianMs.has_value());
    EXPECT_FALSE(f.postError.afterErrorMinusAfterCorrect.medianMs.has_value());

    const QJsonObject json = study::SummaryJson(s);
    EXPECT_EQ(json.value("testTrials").toInt(), 12);
    EXPECT_EQ(json.value("interference").toObject().value("medianMs").toDouble(), 100);
    EXPECT_TRUE(json.value("congruencySequenceEffect").toObject().value("medianMs").isNull());
}

TEST(StudySummary, NoPairOfTrialsReachesAcrossABreak)
{
    // Five test blocks of [right 2000 ms, wrong, right 800 ms, right 500 ms,
    // wrong]. Within the blocks: after an error 800 ms, after a right
    // answer 500 ms; around the first error, 2000 ms before and 800 ms
    // after. Across the breaks a block's first trial (2000 ms) would follow
    // the last block's error, and that error would have right neighbours.
    std::vector<CsvTrial> trials;
    for (int block = 0; block < 5; ++block) {
        trials.push_back(Made(BlockKind::Test, block, true, Key::Right, 2000));
        trials.push_back(Made(BlockKind::Test, block, false, Key::Wrong, 400));
        trials.push_back(Made(BlockKind::Test, block, true, Key::Right, 800));
        trials.push_back(Made(BlockKind::Test, block, false, Key::Right, 500));
        trials.push_back(Made(BlockKind::Test, block, true, Key::Wrong, 400));
    }
    const common::PostErrorFigures pes = study::SummaryOf(trials).figures.postError;
    EXPECT_EQ(pes.afterError.n, 5);
    EXPECT_EQ(pes.afterCorrect.n, 5);
    EXPECT_DOUBLE_EQ(*pes.afterErrorMinusAfterCorrect.meanMs, 300);
    EXPECT_DOUBLE_EQ(*pes.afterErrorMinusAfterCorrect.medianMs, 300);
    EXPECT_DOUBLE_EQ(*pes.afterErrorMinusBeforeError.meanMs, -1200);
    EXPECT_DOUBLE_EQ(*pes.afterErrorMinusBeforeError.medianMs, -1200);
}

// The summary table of a study whose sessions' odd and even trials show the
// interference of each pair below; the last session is stopped.
TEST(StudySummary, TheStudysReliabilityComesFromItsCompleteSessions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const study::ProtocolResult loaded = study::ParseProtocol(
        R"({"name": "r", "instructions": "i", "blocks": [{"kind": "test", "trials": 20}]})");
    ASSERT_TRUE(loaded.protocol.has_value());
    const std::pair<double, double> halves[] = {{10, 12}, {20, 18}, {30, 33}, {40, 39}, {50, 52}, {900, -900}};
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), QTimeZone(9 * 3600));
    for (int i = 0; i < 6; ++i) {
        study::Session session;
        ASSERT_TRUE(session.open(dir.path(), QStringLiteral("P%1").arg(i + 1), 1, *loaded.protocol, 1, {},
                                 start.addSecs(60 * i)));
        // The 1st, 3rd, ... trials: five congruent at 500 ms, five
        // incongruent at 500 ms plus the odd half's interference; the 2nd,
        // 4th, ... the same with the even half's.
        for (int n = 0; n < 20; ++n) {
            const int k = n / 2;
            const double extra = n % 2 == 0 ? halves[i].first : halves[i].second;
            study::TrialResult r = Made(BlockKind::Test, 0, k < 5, Key::Right, k < 5 ? 500 : 500 + extra).result;
            r.trial.trial = n + 1;
            ASSERT_TRUE(session.append(r));
        }
        ASSERT_TRUE(session.finish(i < 5 ? study::SessionStatus::Complete : study::SessionStatus::Stopped))
            << session.errorText().toStdString();
        if (i == 3) {
            // Four complete sessions are too few for a reliability.
            EXPECT_FALSE(study::StudyReliability(study::ReadStudy(dir.path())).reliability.has_value());
        }
    }

    QFile table(dir.filePath("summary.tsv"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = table.readAll().split('\n');
    ASSERT_EQ(lines.size(), 1 + 6 + 1);
    const QList<QByteArray> header = lines[0].split('\t');
    const auto cell = [&](int row, const char *column) {
        return lines[row].split('\t').value(header.indexOf(column));
    };
    EXPECT_EQ(cell(1, "label"), "P1");
    EXPECT_EQ(cell(1, "status"), "complete");
    EXPECT_EQ(cell(6, "status"), "stopped");
    EXPECT_EQ(cell(1, "test_trials"), "20");
    EXPECT_EQ(cell(1, "congruent_accuracy"), "1.0000");
    EXPECT_EQ(cell(3, "odd_interference_ms"), "30.000");
    EXPECT_EQ(cell(3, "even_interference_ms"), "33.000");
    EXPECT_EQ(cell(6, "odd_interference_ms"), "900.000");
    EXPECT_EQ(cell(1, "cse_ms"), ""); // no figure, an empty field
    // By hand: r = 1010 / sqrt(1000 × 1038.8) = 0.99096, and
    // 2r / (1 + r) = 0.99546; the stopped session is left out.
    for (int row = 1; row <= 6; ++row) {
        EXPECT_EQ(cell(row, "study_reliability_sessions"), "5");
        EXPECT_EQ(cell(row, "study_split_half_r"), "0.9910");
        EXPECT_EQ(cell(row, "study_spearman_brown"), "0.9955");
    }

    // The record of a finished session keeps its summary.
    QFile record(study::SessionFiles{dir.path(), "P3", 1}.record());
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QJsonObject summary = QJsonDocument::fromJson(record.readAll()).object().value("summary").toObject();
    EXPECT_EQ(summary.value("oddInterference").toObject().value("medianMs").toDouble(), 30);
}

} // namespace
