/*
 * Builds the Japanese text that the study window shows between trials, after a practice answer and
 * at the end. PageText() picks a page by the run's step and hands it to a helper that reads the
 * run's counters; a helper collects its lines in a list and joins them with line feeds, or fills
 * one template. No state is kept here: the same protocol, run and figures give the same text.
 * Drawing, wrapping and the footer line are left to the caller.
 */
#include "studywindow/Pages.h"

#include "common/Formats.h"
#include "common/StroopFigures.h"

#include <QStringList>

namespace studywindow {

namespace {

// A key as the participant knows it: "Enter キー", "スペースキー", "F キー".
QString KeyLabel(const study::ResponseKey &key)
{
    // Written as UTF-8 literals, so the labels must be read back with fromUtf8(). The names on the
    // left are matched exactly, case included.
    static const std::pair<const char *, const char *> kNames[] = {
        {"return", "Enter キー"}, {"space", "スペースキー"}, {"left", "← キー"},   {"right", "→ キー"},
        {"up", "↑ キー"},         {"down", "↓ キー"},       {"comma", ", キー"}, {"period", ". キー"},
        {"slash", "/ キー"},
    };
    for (const auto &[name, label] : kNames) {
        if (key.name == QLatin1String(name))
            return QString::fromUtf8(label);
    }
    // A key outside the table is labelled by its own name in capitals: "f" becomes "F キー".
    return key.name.toUpper() + QStringLiteral(" キー");
}

QString KeysLine(const study::Protocol &protocol)
{
    // Both labels go into one arg() call, which fills %1 and %2 in a single pass, so text inside a
    // label is never taken for a place marker.
    return QStringLiteral("文字の意味と色が同じなら %1、違うなら %2 を押してください。")
        .arg(KeyLabel(protocol.agreeKey), KeyLabel(protocol.differKey));
}

QString Percent(int part, int whole)
{
    return QString::number(whole > 0 ? qRound(100.0 * part / whole) : 0);
}

// Practice has two openings: the first round says whether answers get feedback, later rounds show
// the round number instead. Test blocks ask for speed and accuracy. The keys are repeated on each
// of them, and an empty string in the list becomes a blank line.
QString BlockStartText(const study::Protocol &protocol, const study::Run &run)
{
    const study::Block &block = run.block();
    QStringList lines;
    if (block.kind == study::BlockKind::Practice) {
        if (run.round() == 1) {
            lines << block.name << QString()
                  << (block.feedback ? QStringLiteral("練習です。答えのあとに正解か不正解かが出ます。")
                                     : QStringLiteral("練習です。"));
        } else {
            lines << QStringLiteral("%1（%2 回目）").arg(block.name).arg(run.round()) << QString()
                  << QStringLiteral("もう一度練習します。");
        }
    } else {
        lines << block.name << QString() << QStringLiteral("できるだけ速く、そして正確に答えてください。");
    }
    lines << KeysLine(protocol);
    return lines.join(QLatin1Char('\n'));
}

QString RoundEndText(const study::Run &run)
{
    QStringList lines;
    // The last "%" in the template is printed as it stands, because no digit follows it.
    lines << QStringLiteral("正解 %1 / %2（%3%）")
                 .arg(run.rightInRound())
                 .arg(run.trialsInRound())
                 .arg(Percent(run.rightInRound(), run.trialsInRound()))
          << QString();
    // The outcome decides only the closing sentence. GoingOn ends the practice as Passed does, but
    // with its own wording.
    switch (run.roundOutcome()) {
    case study::Run::Round::Passed:
        lines << QStringLiteral("練習はここまでです。");
        break;
    case study::Run::Round::Again:
        lines << QStringLiteral("もう一度練習します。");
        break;
    case study::Run::Round::GoingOn:
        lines << QStringLiteral("練習はここまでにして、先に進みます。");
        break;
    }
    return lines.join(QLatin1Char('\n'));
}

// The block's name is that of the block just finished, so the run must still stand on it during
// the Break step. The counts cover the test trials of the whole session: 48 of 96 done reads 50%.
QString BreakText(const study::Run &run)
{
    return QStringLiteral("%1 が終わりました。\n\n%2 / %3 試行（%4%）\n\nひと休みしてください。")
        .arg(run.block().name)
        .arg(run.testTrialsDone())
        .arg(run.testTrials())
        .arg(Percent(run.testTrialsDone(), run.testTrials()));
}

QString ConditionLine(const QString &name, const common::ConditionFigures &c)
{
    // Accuracy is a fraction from 0 to 1: 0.954 is shown as "95%". Without a value a dash stands
    // in its place, which keeps it apart from a real 0%.
    const QString accuracy =
        c.accuracy ? QStringLiteral("%1%").arg(qRound(*c.accuracy * 100)) : QStringLiteral("—");
    return QStringLiteral("%1: %2 試行　正答率 %3　平均 %4　中央値 %5")
        .arg(name)
        .arg(c.trials)
        .arg(accuracy, common::FormatMs(c.meanMs), common::FormatMs(c.medianMs));
}

} // namespace

QString ContinueLine()
{
    return QStringLiteral("準備ができたら Enter キーかスペースキーを押してください。");
}

QString PageText(const study::Protocol &protocol, const study::Run &run)
{
    switch (run.step()) {
    case study::Run::Step::Instructions:
        return protocol.instructions;
    case study::Run::Step::BlockStart:
        return BlockStartText(protocol, run);
    case study::Run::Step::RoundEnd:
        return RoundEndText(run);
    case study::Run::Step::Break:
        return BreakText(run);
    case study::Run::Step::Trial:
    case study::Run::Step::End:
        break;
    }
    // Trial and End have no page here: the window draws the word itself, and the end page comes
    // from EndText().
    return QString();
}

QString FeedbackText(std::optional<bool> right)
{
    if (!right)
        return QStringLiteral("時間切れ");
    return *right ? QStringLiteral("正解") : QStringLiteral("不正解");
}

QString EndText(const common::StroopFigures &figures, const common::SplitHalf &reliability, int testTrials,
                int unanswered, bool stopped)
{
    QStringList lines;
    lines << (stopped ? QStringLiteral("中止しました。ここまでの回答は保存されています。")
                      : QStringLiteral("終了です。ご協力ありがとうございました。"))
          << QString()
          << QStringLiteral("本番 %1 試行（時間切れ %2）").arg(testTrials).arg(unanswered)
          << ConditionLine(QStringLiteral("一致"), figures.congruent)
          << ConditionLine(QStringLiteral("不一致"), figures.incongruent)
          << QStringLiteral("干渉（不一致 − 一致、中央値）: %1").arg(common::SignedMsUnitText(figures.interference.medianMs))
          << QStringLiteral("一致系列効果: %1（前の試行と同じ文字か色の試行を除くと %2）")
                 .arg(common::SignedMsUnitText(figures.sequence.effect.medianMs),
                      common::SignedMsUnitText(figures.sequenceWithoutRepeats.effect.medianMs))
          << QStringLiteral("エラー後減速: エラー後 − 正解後 %1、エラー後 − エラー前 %2")
                 .arg(common::SignedMsUnitText(figures.postError.afterErrorMinusAfterCorrect.medianMs),
                      common::SignedMsUnitText(figures.postError.afterErrorMinusBeforeError.medianMs));
    // The reliability is printed with two decimals, 0.834 as "0.83". When there is none, the line
    // says how many complete sessions it takes, so the researcher can tell "not yet" from a low
    // value.
    if (reliability.reliability)
        lines << QStringLiteral("干渉の折半信頼性（このスタディの完了セッション %1 件）: %2")
                     .arg(reliability.sessions)
                     .arg(*reliability.reliability, 0, 'f', 2);
    else
        lines << QStringLiteral("干渉の折半信頼性: —（完了セッションが %1 件以上で出ます）").arg(common::kMinimumPerGroup);
    // Must agree with StudyWindow::keyPressEvent(), where Esc closes the window once the session
    // is ending.
    lines << QString() << QStringLiteral("Esc キーで閉じます。");
    return lines.join(QLatin1Char('\n'));
}

} // namespace studywindow
