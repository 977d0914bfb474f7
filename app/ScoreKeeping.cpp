// The main window's high scores: loading and saving them with the player's
// ranking name and URL, showing them, and clearing them; and where the
// player's ranking key lies beside them.
#include "app/GameForm.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Modal.h"
#include "platform/Paths.h"
#include "platform/Trace.h"
#include "ranking/PlayerKey.h"
#include "scores/History.h"
#include "scores/ScoreFile.h"

QString TGameForm::ScoreFilePath() const
{
    return scores::scorefile::defaultPath(ProgramFolder());
}

QString TGameForm::playerKeyPath() const
{
    return ranking::PlayerKeyPath(QFileInfo(ScoreFilePath()).absolutePath());
}

void TGameForm::AccessScoreFile(QChar mode)
{
    const QString path = ScoreFilePath();
    if (mode == QLatin1Char('L')) {
        const ScoreData now{HiScore4, HiScore3, PlayerName, PlayerUrl};
        const ScoreData loaded = scores::scorefile::loadOver(path, now);
        HiScore4 = loaded.hiScore4;
        HiScore3 = loaded.hiScore3;
        PlayerName = loaded.playerName;
        PlayerUrl = loaded.playerUrl;
    } else if (mode == QLatin1Char('W')) {
        QString reason;
        if (scores::scorefile::save(path, {HiScore4, HiScore3, PlayerName, PlayerUrl}, &reason))
            return;
        // Losing the high scores without a word would be worse than a box
        // at closing time; the previous file is still whole.
        const QString text = QStringLiteral("スコアファイルを保存できませんでした。\n\n%1\n%2")
                                 .arg(QDir::toNativeSeparators(path), reason);
        platform::messageBox(this, text, QStringLiteral("スコア保存失敗"), platform::MsgIcon::Warning);
    }
}

void TGameForm::ShowHiScores()
{
    LabelHiScore4->setText(QString::number(HiScore4));
    LabelHiScore3->setText(QString::number(HiScore3));
}

void TGameForm::ScoreClearClick()
{
    const int answer = platform::messageBox(this, QStringLiteral("ハイスコアを削除しますか？"), QStringLiteral("確認"),
                                            platform::MsgIcon::Question, QMessageBox::Yes | QMessageBox::No,
                                            QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    HiScore4 = 0;
    HiScore3 = 0;
    ShowHiScores();
}

scores::History *TGameForm::history()
{
    if (!m_history)
        m_history = std::make_unique<scores::History>(QFileInfo(ScoreFilePath()).absolutePath());
    return m_history.get();
}

void TGameForm::SaveFinishedGame()
{
    game::FinishedGame finished;
    finished.started = m_gameStartedAt;
    finished.mode = GameKind;
    finished.score = Score;
    finished.right = SuccessCount;
    finished.wrong = FailerCount;
    // The results dialog shows this average (the tick before the last).
    finished.speedText = LabelSpeed->text();
    finished.answers = m_answerLog.answers();
    platform::traceEvent("history-save-begin");
    const bool saved = history()->save(finished);
    platform::traceEvent("history-save-end");
    if (saved || m_historyFailureTold)
        return;
    // Told once a run, after the results; the score file is not affected and
    // the next start tries again.
    m_historyFailureTold = true;
    m_historyFailure = history()->errorText();
}
