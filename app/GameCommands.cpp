// The game's commands, scoring and clocks: the idle and running states of
// the main window and everything that moves between them.
#include "app/GameForm.h"

#include <QDateTime>
#include <QDialog>
#include <QGroupBox>
#include <QProgressBar>
#include <QRadioButton>
#include <memory>

#include "common/Formats.h"
#include "common/GameRules.h"
#include "game/ColourInk.h"
#include "platform/Clock.h"
#include "platform/Modal.h"
#include "platform/Trace.h"

using common::FormatLimitTime;
using common::FormatSpeed;

// Pairs the answer log with m_gameSeedSeconds, not m_seedSeconds: a reset after a game changes the
// latter while the log still holds that game's answers.
common::GameEvidence TGameForm::gameEvidence() const
{
    common::GameEvidence evidence;
    evidence.startSeconds = m_gameSeedSeconds;
    evidence.answers.reserve(m_answerLog.answers().size());
    for (const game::AnswerRecord &a : m_answerLog.answers())
        evidence.answers.push_back({a.enterKey, a.intervalMs});
    return evidence;
}

// Timer1 itself is the running state: ActionStartExecute turns it on and StopGame turns it off, so
// no separate flag has to be kept in step.
bool TGameForm::IsRunning() const
{
    return Timer1->isEnabled();
}

void TGameForm::ActionResetExecute()
{
    platform::traceEvent("reset");
    // A start also passes through here, so the questions of a game follow from the calendar second
    // at which it was started.
    m_seedSeconds = platform::clock().calendarSeconds();
    m_random.Seed(common::SeedOfStart(m_seedSeconds));
    Score = 0.0;
    SuccessCount = 0;
    FailerCount = 0;
    ProgressBar->setValue(0);
    // Timer1Timer counts the game in the bar's value, and QProgressBar ignores values above its
    // maximum, so the maximum must be GameLength for the count to reach the end.
    ProgressBar->setMaximum(GameLength);
    ShowScore();
    ShowCounts();
    LabelSpeed->setText(QStringLiteral("0.00"));
    CharLabel->setText(QString());
    PanelMsg->show();
    ImageHint->show();
    Timer2->setEnabled(true);
}

void TGameForm::ActionStartExecute()
{
    // Goes first, because it shows the prompt and starts Timer2, which the next lines undo.
    ActionResetExecute();
    Timer2->setEnabled(false);
    PanelMsg->hide();
    PanelRules->hide();
    if (rbMode4->isChecked())
        GameKind = 4;
    else if (rbMode3->isChecked())
        GameKind = 3;
    NextQuestion();
    SelectModeBox->setEnabled(false);
    rbMode4->setEnabled(false);
    rbMode3->setEnabled(false);
    ActionStart->setEnabled(false);
    // Start and Enter share one key. Start gives it up for the length of the game, and StopGame
    // restores it from ActionEnter's shortcut.
    ActionStart->setShortcut(platform::NoKey);
    ActionReset->setEnabled(false);
    ActionAbort->setEnabled(true);
    ActionEnter->setEnabled(true);
    ActionSpace->setEnabled(true);
    Timer1->setEnabled(true);
    ScoreStats->setEnabled(false);
    GameStudy->setEnabled(false);
    LastAnswerTime = platform::clock().timeOfDay();
    // The first answer's interval and the records' times since the start count from this one
    // reading.
    LastAnswerInstant = platform::inputInstant();
    m_gameStart = LastAnswerInstant;
    {
        // Wall-clock start of the game, kept with its offset from UTC.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(platform::clock().calendarSeconds());
        // With a fixed offset, a game begun at 09:00 in UTC+9 still reads 09:00+09:00 if the
        // system's time zone changes later.
        m_gameStartedAt = local.toOffsetFromUtc(local.offsetFromUtc());
    }
    m_answerLog.clear();
    m_gameSeedSeconds = m_seedSeconds;
    platform::traceEvent("start");
}

void TGameForm::ActionEnterExecute()
{
    Answer(common::IsRightAnswer({CharKind, ColorKind}, true));
}

void TGameForm::ActionSpaceExecute()
{
    Answer(common::IsRightAnswer({CharKind, ColorKind}, false));
}

void TGameForm::StopGame()
{
    Timer1->setEnabled(false);
    ActionStart->setEnabled(true);
    ActionStart->setShortcut(ActionEnter->shortcut());
    ActionAbort->setEnabled(false);
    ActionSpace->setEnabled(false);
    ActionReset->setEnabled(true);
    SelectModeBox->setEnabled(true);
    rbMode4->setEnabled(true);
    rbMode3->setEnabled(true);
    ScoreStats->setEnabled(true);
    GameStudy->setEnabled(true);
}

void TGameForm::ActionEndExecute()
{
    // Stopped first, so that Timer1 no longer ticks while the modal dialog is open; the game is
    // saved before that dialog is made.
    StopGame();
    platform::traceEvent("end");
    SaveFinishedGame();
    {
        // Released when it has closed, also when showing it fails.
        std::unique_ptr<QDialog> dialog(CreateResultsDialog());
        if (dialog)
            platform::execModal(dialog.get());
    }
    ShowHiScores();
    CharLabel->setText(QString());
    PanelMsg->show();
    if (!m_historyFailure.isEmpty()) {
        // Taken out and cleared before the box opens, so that one failure is reported once.
        const QString text = m_historyFailure;
        m_historyFailure.clear();
        platform::messageBox(this, text, QStringLiteral("成績の保存失敗"), platform::MsgIcon::Warning);
    }
}

void TGameForm::ActionAbortExecute()
{
    // Unlike a game that runs to its end, an aborted one is not saved; its score stays on the
    // labels until the next reset.
    StopGame();
    platform::traceEvent("abort");
    CharLabel->setText(QString());
    PanelMsg->show();
    Timer2->setEnabled(true);
}

void TGameForm::ActionForDebugExecute()
{
    // Moving the bar moves the game's clock, since Timer1Timer counts on from its value; the test
    // lets it jump forwards only.
    const int target = common::DebugJumpTarget(GameLength);
    if (ProgressBar->value() < target)
        ProgressBar->setValue(target);
}

void TGameForm::NextQuestion()
{
    const common::Question q = common::DrawQuestion(m_random, GameKind);
    CharLabel->setText(common::ColourWord(q.word));
    CharKind = q.word;
    CharLabel->setColour(game::ColourInk(q.ink));
    ColorKind = q.ink;
}

void TGameForm::Answer(bool right)
{
    // One reading serves both the interval and the next answer's start, so
    // no time between them is lost from either.
    const platform::InputInstant now = platform::inputInstant();
    const qint64 intervalMs = platform::intervalMs(LastAnswerInstant, now);
    const common::AnswerValue v = common::ValueOfInterval(intervalMs);
    LabelNowSpeed->setText(v.nowSpeedText);
    LastAnswerInstant = now;
    LastAnswerTime = platform::clock().timeOfDay();
    platform::traceAnswer(intervalMs / 1000.0);
    if (right) {
        ++SuccessCount;
    } else {
        ++FailerCount;
    }
    const double before = Score;
    Score = common::ApplyAnswer(Score, right, v.value);
    game::AnswerRecord record;
    record.sinceStartMs = now.ms - m_gameStart.ms;
    record.word = CharKind;
    record.ink = ColorKind;
    // The key that gives this judgement on this question.
    record.enterKey = common::IsRightAnswer({CharKind, ColorKind}, true) == right;
    record.right = right;
    record.intervalMs = intervalMs;
    // The change the score really made, as ApplyAnswer decided it, and not the value of the
    // interval.
    record.value = Score - before;
    m_answerLog.add(record);
    ShowScore();
    ShowCounts();
    // Comes last, because it overwrites CharKind and ColorKind, which the record needs.
    NextQuestion();
}

void TGameForm::ShowScore()
{
    LabelScore->setColour(Score >= 0.0 ? QColor(0, 0, 255) : QColor(255, 0, 0));
    LabelScore->setText(common::FormatScore(Score));
}

void TGameForm::ShowCounts()
{
    LabelSuccess->setText(QString::number(SuccessCount));
    LabelFailer->setText(QString::number(FailerCount));
    LabelPercent->setText(common::FormatPercent(SuccessCount, FailerCount));
}

void TGameForm::Timer1Timer()
{
    ProgressBar->setValue(ProgressBar->value() + 1);
    const int position = ProgressBar->value();
    platform::traceTick(position);
    if (position == GameLength)
        ActionEndExecute();
    const int s = common::GameSeconds(position);
    // Skipped until a whole second has passed. Wrong answers count towards the speed as well: 10
    // right and 5 wrong are passed on as 15.
    if (s > 0) {
        AvgSpeed = common::AverageSpeed(qint64(SuccessCount) + FailerCount, s);
        LabelSpeed->setText(FormatSpeed(AvgSpeed));
    }
    if (position % common::kNowSpeedClearTicks == 0)
        LabelNowSpeed->setText(QStringLiteral("0.00"));
    LabelLimitTime->setText(FormatLimitTime(common::GameSeconds(GameLength - position)));
    ShowScore();
}

void TGameForm::Timer2Timer()
{
    game::AttractDisplay d;
    // The state is read back from the widgets on each tick, so changes made by a start or reset
    // are picked up. isVisibleTo() leaves aside whether the window itself is shown, so a hidden
    // window does not make its panels count as hidden.
    d.promptVisible = PanelMsg->isVisibleTo(PanelMsg->parentWidget());
    d.hintVisible = ImageHint->isVisibleTo(ImageHint->parentWidget());
    d.rulesVisible = PanelRules->isVisibleTo(PanelRules->parentWidget());
    d.periodMs = Timer2->interval();
    m_attract.Tick(d);
    applyAttract(d);
}

void TGameForm::applyAttract(const game::AttractDisplay &d)
{
    Timer2->setInterval(d.periodMs);
    PanelMsg->setVisible(d.promptVisible);
    ImageHint->setVisible(d.hintVisible);
    PanelRules->setVisible(d.rulesVisible);
}
