#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <QtGlobal>

#include <memory>

#include "widgets/Widgets.h"
#include "common/GameRules.h"
#include "common/Evidence.h"
#include "game/AnswerLog.h"
#include "game/Attract.h"
#include "platform/Actions.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "ranking/RecordHost.h"

class QAction;
class QFrame;
class QGroupBox;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QDialog;
namespace scores {
class History;
}

// The game's one main window. It owns the whole state of the game as plain
// fields; the dialogs reach it through GameForm, the registration dialog
// through the ranking's host interface.
class TGameForm : public QMainWindow, public ranking::RecordHost {
    Q_OBJECT
public:
    explicit TGameForm(QWidget *owner = nullptr);
    ~TGameForm() override;

    // Controls, in the order the window declares them.
    TLabel *CharLabel = nullptr;
    TPanel *PanelProgress = nullptr;
    QProgressBar *ProgressBar = nullptr;
    TLabel *Label1 = nullptr;
    TLabel *Label2 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QMenu *MenuGame = nullptr;
    QAction *GameExit = nullptr;
    QFrame *Bevel1 = nullptr;
    platform::PTimer *Timer1 = nullptr;
    TPanel *PanelRoule = nullptr;
    TPanel *PanelGuide = nullptr;
    TLabel *Label3 = nullptr;
    TLabel *Label4 = nullptr;
    TLabel *Label5 = nullptr;
    TLabel *Label6 = nullptr;
    TImage *ImageHint = nullptr;
    TLabel *Label7 = nullptr;
    QObject *ActionList1 = nullptr;
    platform::PAction *ActionStart = nullptr;
    platform::PAction *ActionEnter = nullptr;
    platform::PAction *ActionSpace = nullptr;
    TLabel *LabelScore = nullptr;
    TImage *ImageSuccess = nullptr;
    TImage *ImageFailer = nullptr;
    TImage *ImagePercent = nullptr;
    TImage *ImageSpeed = nullptr;
    TImage *ImageScore = nullptr;
    TLabel *LabelSuccess = nullptr;
    TLabel *LabelFailer = nullptr;
    TLabel *LabelPercent = nullptr;
    TLabel *LabelSpeed = nullptr;
    QAction *N1 = nullptr;
    QAction *GameStart = nullptr;
    platform::PAction *ActionEnd = nullptr;
    platform::PAction *ActionAbort = nullptr;
    QAction *GameStop = nullptr;
    platform::PAction *ActionReset = nullptr;
    QAction *GameReset = nullptr;
    QAction *GameStudy = nullptr;
    TPanel *PanelMsg = nullptr;
    TImage *ImageMsg = nullptr;
    platform::PTimer *Timer2 = nullptr;
    platform::PAction *ActionForDebug = nullptr;
    TPanel *PanelRules = nullptr;
    TImage *ImageRulesGuide = nullptr;
    QGroupBox *SelectModeBox = nullptr;
    QRadioButton *rbMode4 = nullptr;
    QRadioButton *rbMode3 = nullptr;
    TLabel *Label8 = nullptr;
    TLabel *Label9 = nullptr;
    TLabel *LabelHiScore4 = nullptr;
    TLabel *LabelHiScore3 = nullptr;
    TLabel *LabelNowSpeed = nullptr;
    QMenu *MenuScore = nullptr;
    QAction *ScoreNet = nullptr;
    QAction *ScoreStats = nullptr;
    QAction *N2 = nullptr;
    QAction *ScoreClear = nullptr;
    QMenu *MenuHelp = nullptr;
    QAction *HelpVersion = nullptr;
    QAction *HelpHelp = nullptr;
    QAction *N3 = nullptr;
    QAction *HelpSite = nullptr;
    QPushButton *BtnCopyright = nullptr;
    platform::PAction *ActionHelp = nullptr;
    TLabel *LabelDetail = nullptr;
    TLabel *LabelLimitTime = nullptr;

    // The game's state.
    qint32 CharKind = 0;
    qint32 ColorKind = 0;
    qint32 GameKind = 4;
    qint32 SuccessCount = 0;
    qint32 FailerCount = 0;
    double AvgSpeed = 0.0;
    double LastAnswerTime = 0.0;
    qint32 GameLength = 1200;
    double Score = 0.0;
    qint32 HiScore4 = 0;
    qint32 HiScore3 = 0;
    QString RankingUrl;
    QString RecordUrl;
    QString SiteUrl;
    QString PlayerName;
    QString PlayerUrl;

    // The previous answer (or the start) on the monotonic clock: answer
    // intervals are measured on it, so a change of the wall clock or
    // midnight cannot distort them.
    platform::InputInstant LastAnswerInstant;

    // Window events.
    void FormShow();
    void FormClose();

    // Game commands.
    void ActionStartExecute();
    void ActionEnterExecute();
    void ActionSpaceExecute();
    void ActionEndExecute();
    void ActionAbortExecute();
    void ActionResetExecute();
    void ActionForDebugExecute();
    void ActionHelpExecute();
    void StopGame();
    bool IsRunning() const;

    // Questions, answers and the clock.
    void NextQuestion();
    void Answer(bool right);
    void ShowScore();
    void ShowCounts();
    void Timer1Timer();
    void Timer2Timer();
    int BlinkCount() const { return m_attract.BlinkCount(); }

    // Score file and high scores.
    void AccessScoreFile(QChar mode);
    void ShowHiScores();
    void ScoreClearClick();
    // The player's own record: every finished game with its answers.
    void ScoreStatsClick();
    void GameStudyClick();
    scores::History *history();
    // The answers of the running game (or of the last one until a new start).
    const game::AnswerLog &answerLog() const { return m_answerLog; }
    // What the ranking service needs to play the last game again: the
    // second its questions were seeded with, and every key and interval.
    common::GameEvidence gameEvidence() const override;

    // The registration dialog's view of the window (ranking::RecordHost).
    QString playerName() const override { return PlayerName; }
    QString playerUrl() const override { return PlayerUrl; }
    void keepPlayer(const QString &name, const QString &url) override;
    int selectedMode() const override;
    QString registrationUrl() const override { return RecordUrl; }
    ranking::ScoreTexts scoreTexts() const override;
    // Beside the score file (ranking/PlayerKey.h).
    QString playerKeyPath() const override;

    // Menus, links and dialogs.
    void GameExitClick();
    void ScoreNetClick();
    void HelpSiteClick();
    void HelpVersionClick();
    void BtnCopyrightClick();
    void LabelDetailClick();

    // The results dialog shown at time-up; replaced by tests when needed.
    virtual QDialog *CreateResultsDialog();

    platform::KeyRouter *keyRouter() const { return m_router; }
    common::Random31 &random() { return m_random; }

    // Where the score file is read and written.
    QString ScoreFilePath() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void buildMenusAndActions();
    void applyAttract(const game::AttractDisplay &d);

    platform::KeyRouter *m_router = nullptr;
    common::Random31 m_random;
    game::AttractCycle m_attract;
    // Keeps the finished game in the history; a failure is told once a run.
    void SaveFinishedGame();

    game::AnswerLog m_answerLog;
    qint64 m_seedSeconds = 0;     // the calendar second of the last reset
    qint64 m_gameSeedSeconds = 0; // the one the running (or last) game was seeded with
    platform::InputInstant m_gameStart;
    QDateTime m_gameStartedAt;
    std::unique_ptr<scores::History> m_history;
    QString m_historyFailure;      // to tell once the results dialog has closed
    // Which ranking site is used and why, when a setting was passed over;
    // shown once, when the window first shows.
    QString m_siteNotice;
    bool m_historyFailureTold = false;
    bool m_shownOnce = false;
    bool m_closed = false;
};

// The one main window, reachable program-wide.
extern TGameForm *GameForm;
