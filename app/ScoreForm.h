#pragma once

#include <QDialog>

#include "widgets/Widgets.h"

class QPushButton;
class QToolButton;
namespace platform {
class PAction;
class KeyRouter;
} // namespace platform

// The results dialog shown when a game's time is up: the game's figures,
// the score's full value, the high-score verdict, and the way to the web
// ranking.
class TScoreForm : public QDialog {
    Q_OBJECT
public:
    explicit TScoreForm(QWidget *owner);

    TPanel *PanelMain = nullptr;
    TImage *Image2 = nullptr;
    TImage *Image1 = nullptr;
    TLabel *LabelMsg1 = nullptr;
    TLabel *LabelMsg2 = nullptr;
    TLabel *Label8 = nullptr;
    QToolButton *BtnShowRanking = nullptr;
    QToolButton *BtnRecordToRanking = nullptr;
    QPushButton *SpeedButton3 = nullptr;
    TPanel *PanelScore = nullptr;
    TImage *ImageScore = nullptr;
    TLabel *Label1 = nullptr;
    TLabel *Label2 = nullptr;
    TLabel *Label3 = nullptr;
    TLabel *LabelScore = nullptr;
    TLabel *LabelSuccess = nullptr;
    TLabel *LabelFailer = nullptr;
    TLabel *LabelPercent = nullptr;
    TLabel *LabelScoreDetail = nullptr;
    TLabel *Label4 = nullptr;
    TLabel *LabelSpeed = nullptr;
    TLabel *Label5 = nullptr;
    TLabel *LabelHiScore = nullptr;
    TPanel *PanelTitle = nullptr;
    TImage *ImageSysMsg1 = nullptr;
    TImage *ImageSysMsg2 = nullptr;
    QObject *ActionList1 = nullptr;
    platform::PAction *ActionExit = nullptr;
    platform::PAction *ActionScore = nullptr;
    platform::PAction *ActionRecord = nullptr;

    void FormShow();
    void BtnShowRankingClick();
    void BtnRecordToRankingClick();
    void SpeedButton3Click();
    void ActionExitExecute();
    void ActionScoreExecute();
    void ActionRecordExecute();

    // Whether this game raised the mode's high score (decided when shown).
    bool NewHighScore() const { return m_newHighScore; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
    bool m_newHighScore = false;
};
