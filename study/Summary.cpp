/*
 * Turns trials into figures and the figures into JSON or a tab-separated table. SummaryOf() is the
 * common path: it keeps the test trials, converts them and hands them to the shared arithmetic,
 * both for a session being written (through WithKinds()) and for sessions read back.
 * StudyReliability() takes one pair of half figures from each complete session. A figure that does
 * not exist stays an empty optional up to the output, where it becomes null or an empty field,
 * never 0.
 */
#include "study/Summary.h"

#include <QJsonValue>
#include <QList>

namespace study {

namespace {

// The optional is tested for presence, not for its value, so a figure of 0.0 is written as 0 and
// only a missing one as null.
QJsonValue Figure(const std::optional<double> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonObject ConditionJson(const common::ConditionFigures &c)
{
    return {
        {QStringLiteral("trials"), c.trials},
        {QStringLiteral("answered"), c.answered},
        {QStringLiteral("right"), c.right},
        {QStringLiteral("accuracy"), Figure(c.accuracy)},
        {QStringLiteral("meanMs"), Figure(c.meanMs)},
        {QStringLiteral("medianMs"), Figure(c.medianMs)},
        {QStringLiteral("sdMs"), Figure(c.sdMs)},
    };
}

QJsonObject DifferenceJson(const common::Difference &d)
{
    return {{QStringLiteral("medianMs"), Figure(d.medianMs)}, {QStringLiteral("meanMs"), Figure(d.meanMs)}};
}

// The number is written with a decimal point whatever the locale: 512.5 gives "512.500", and
// 0.91666 with four decimals gives "0.9167".
QByteArray Cell(const std::optional<double> &v, int decimals = 3)
{
    return v ? QByteArray::number(*v, 'f', decimals) : QByteArray();
}

// A text in one cell of the table: tabs and line breaks would end it.
QByteArray TextCell(const QString &text)
{
    // Each such character becomes one space, so a CR LF pair leaves two and the length stays the
    // same.
    QString t = text;
    for (QChar &c : t)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return t.toUtf8();
}

} // namespace

// Trials have to come in the order shown, since the sequence and post-error figures depend on
// which trial followed which.
SessionSummary SummaryOf(std::span<const CsvTrial> trials)
{
    SessionSummary s;
    std::vector<common::StroopTrial> test;
    for (const CsvTrial &t : trials) {
        if (t.kind != BlockKind::Test)
            continue;
        const TrialResult &r = t.result;
        common::StroopTrial st;
        st.word = r.trial.question.word;
        st.ink = r.trial.question.ink;
        st.answered = r.answer.has_value();
        st.right = r.correct();
        // The 0.0 only fills the field when there is no time; st.answered tells such a trial from
        // an answered one.
        st.rtMs = r.rtMs.value_or(0.0);
        // Gives each pair of block and round its own number: block 2 in round 1 is 2001, and block
        // 3 in round 1 is 3001. The numbers stay distinct while rounds are below 1000.
        st.run = r.trial.block * 1000 + r.trial.round;
        test.push_back(st);
        ++s.testTrials;
        // A bool adds 0 or 1, so these two lines count the trials that meet the condition.
        s.unanswered += !st.answered;
        s.trialsWithMissedFrames += r.missedFrames > 0;
    }
    s.figures = common::StroopFiguresOf(test);
    return s;
}

std::vector<CsvTrial> WithKinds(const Protocol &protocol, std::span<const TrialResult> results)
{
    std::vector<CsvTrial> out;
    out.reserve(results.size());
    for (const TrialResult &r : results)
        out.push_back({r, protocol.blocks.at(std::size_t(r.trial.block)).kind});
    return out;
}

common::SplitHalf StudyReliability(std::span<const SessionData> sessions)
{
    std::vector<std::pair<double, double>> halves;
    for (const SessionData &s : sessions) {
        if (s.record.status != SessionStatus::Complete)
            continue;
        const common::StroopFigures f = SummaryOf(s.trials).figures;
        // Both halves must exist for a session to count. Medians of 80 ms for odd and 95 ms for
        // even trials give the pair (80, 95); a half of 0.0 is still a figure and is kept.
        if (f.oddInterference.medianMs && f.evenInterference.medianMs)
            halves.emplace_back(*f.oddInterference.medianMs, *f.evenInterference.medianMs);
    }
    return common::SplitHalfReliability(halves);
}

// The key names are part of the record's format, so renaming one changes what readers of earlier
// and later records have to look for. Differences keep both median and mean here, while the table
// shows just the median for most of them.
QJsonObject SummaryJson(const SessionSummary &s)
{
    const common::StroopFigures &f = s.figures;
    return {
        {QStringLiteral("testTrials"), s.testTrials},
        {QStringLiteral("unanswered"), s.unanswered},
        {QStringLiteral("trialsWithMissedFrames"), s.trialsWithMissedFrames},
        {QStringLiteral("congruent"), ConditionJson(f.congruent)},
        {QStringLiteral("incongruent"), ConditionJson(f.incongruent)},
        {QStringLiteral("interference"), DifferenceJson(f.interference)},
        {QStringLiteral("congruencySequenceEffect"), DifferenceJson(f.sequence.effect)},
        {QStringLiteral("congruencySequenceEffectWithoutRepeats"), DifferenceJson(f.sequenceWithoutRepeats.effect)},
        {QStringLiteral("postErrorMinusPostCorrect"), DifferenceJson(f.postError.afterErrorMinusAfterCorrect)},
        {QStringLiteral("postErrorMinusPreError"), DifferenceJson(f.postError.afterErrorMinusBeforeError)},
        {QStringLiteral("oddInterference"), DifferenceJson(f.oddInterference)},
        {QStringLiteral("evenInterference"), DifferenceJson(f.evenInterference)},
    };
}

QByteArray SummaryTable(std::span<const SessionData> sessions)
{
    // These names and the cells below are matched by position alone, 29 in each list, and the
    // compiler does not check it. A new column needs its name and its cell at the same place in
    // both.
    static const char *const kColumns[] = {
        "participant", "label", "session", "date", "status", "seed", "test_trials", "unanswered",
        "congruent_trials", "congruent_accuracy", "congruent_mean_ms", "congruent_median_ms", "congruent_sd_ms",
        "incongruent_trials", "incongruent_accuracy", "incongruent_mean_ms", "incongruent_median_ms",
        "incongruent_sd_ms", "interference_ms", "interference_mean_ms", "cse_ms", "cse_without_repeats_ms",
        "pes_post_error_minus_post_correct_ms", "pes_post_error_minus_pre_error_ms", "odd_interference_ms",
        "even_interference_ms", "study_reliability_sessions", "study_split_half_r", "study_spearman_brown",
    };
    // Worked out once over the whole study before the rows, because each row repeats the same
    // three values. With no sessions the table is the header line alone.
    const common::SplitHalf reliability = StudyReliability(sessions);
    QByteArray out = QList<QByteArray>(std::begin(kColumns), std::end(kColumns)).join('\t') + '\n';
    for (const SessionData &s : sessions) {
        // The figures are computed again from the CSV's trials, not taken from the record's stored
        // summary, so incomplete sessions get theirs too.
        const SessionSummary summary = SummaryOf(s.trials);
        const common::StroopFigures &f = summary.figures;
        const QList<QByteArray> cells = {
            TextCell(s.record.participant),
            s.record.label.toUtf8(),
            QByteArray::number(s.record.session),
            s.record.start.toString(Qt::ISODate).toUtf8(),
            SessionStatusName(s.record.status).toUtf8(),
            QByteArray::number(s.record.seed),
            QByteArray::number(summary.testTrials),
            QByteArray::number(summary.unanswered),
            QByteArray::number(f.congruent.trials),
            Cell(f.congruent.accuracy, 4),
            Cell(f.congruent.meanMs),
            Cell(f.congruent.medianMs),
            Cell(f.congruent.sdMs),
            QByteArray::number(f.incongruent.trials),
            Cell(f.incongruent.accuracy, 4),
            Cell(f.incongruent.meanMs),
            Cell(f.incongruent.medianMs),
            Cell(f.incongruent.sdMs),
            Cell(f.interference.medianMs),
            Cell(f.interference.meanMs),
            Cell(f.sequence.effect.medianMs),
            Cell(f.sequenceWithoutRepeats.effect.medianMs),
            Cell(f.postError.afterErrorMinusAfterCorrect.medianMs),
            Cell(f.postError.afterErrorMinusBeforeError.medianMs),
            Cell(f.oddInterference.medianMs),
            Cell(f.evenInterference.medianMs),
            QByteArray::number(reliability.sessions),
            Cell(reliability.correlation, 4),
            Cell(reliability.reliability, 4),
        };
        out += cells.join('\t') + '\n';
    }
    return out;
}

} // namespace study
