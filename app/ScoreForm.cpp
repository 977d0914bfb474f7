/*
 * Builds the results dialog at fixed pixel positions and, the first time it is shown, fills it
 * from the main window reached through GameForm. The figures are copied from that window's labels
 * as displayed; then the score is compared with the high score of the checked mode and, if it
 * beats it, written back into the main window's field. Closing, viewing the ranking and
 * registering can each be started by button or by key, and both ways end in the same click
 * handlers. A negative score or an accepted registration switches registering off for this dialog.
 */
#include "app/ScoreForm.h"

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <memory>

#include "app/GameForm.h"
#include "platform/Actions.h"
#include "platform/Modal.h"
#include "ranking/Links.h"
#include "ranking/RankingSite.h"
#include "ranking/RecordForm.h"
#include "common/ScoreRecord.h"
#include "resources/Pictures.h"
#include "common/GeneralFloat.h"

namespace {

// Made to lie over a face picture: the style sheet drops border and background so the picture
// shows through, and hovering or pressing is shown only by the caption's colour and a one-pixel
// shift. Without a focus policy, a click leaves the keyboard focus where it was. The parent owns
// the returned button.
QToolButton *FlatButton(const QString &name, QWidget *parent, const QRect &box, const QString &caption)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setGeometry(box);
    b->setCursor(Qt::PointingHandCursor);
    // The button face picture lies underneath; the button draws only its caption.
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                    "QToolButton:hover { color: #0000FF; }"
                                    "QToolButton:pressed { padding-left: 1px; padding-top: 1px; }"));
    return b;
}

// host[:port] of the ranking page the button opens.
QString RankingHost()
{
    const QUrl page(GameForm ? GameForm->RankingUrl : ranking::RankingUrl(ranking::DefaultSite()));
    // QUrl::port() gives -1 when the address names no port, so the port is appended only if it was
    // written out: a page on example with port 8080 gives "example:8080", one without gives
    // "example".
    return page.port() > 0 ? page.host() + u':' + QString::number(page.port()) : page.host();
}
} // namespace

// Reads nothing of the finished game; the figures wait for FormShow, so the labels start with
// placeholders such as "0" and "-".
TScoreForm::TScoreForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ScoreForm"));
    setWindowTitle(QStringLiteral("ゲーム結果"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(513, 256);
    setFont(MakeFont(kGothic, 12));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 255, 0));
    setPalette(p);
    setAutoFillBackground(true);

    const qreal dpr = devicePixelRatioF();
    PanelMain = new TPanel(QStringLiteral("PanelMain"), this, {3, 3, 507, 250},
                           qApp->palette().color(QPalette::ToolTipBase));
    // Later siblings are stacked above earlier ones, so both face pictures have to be created
    // before the flat buttons that share their rectangles; otherwise they would cover the
    // captions.
    Image2 = new TImage(QStringLiteral("Image2"), PanelMain, {232, 160, 250, 21});
    Image2->setPicture(resources::pictures::get(resources::pictures::Picture::ButtonFace, dpr));
    Image1 = new TImage(QStringLiteral("Image1"), PanelMain, {232, 136, 250, 21});
    Image1->setPicture(resources::pictures::get(resources::pictures::Picture::ButtonFace, dpr));
    LabelMsg1 = new TLabel(QStringLiteral("LabelMsg1"), PanelMain, {208, 80, 267, 12},
                           QStringLiteral("今回のスコアをインターネット上のスコアランキングに"));
    LabelMsg2 = new TLabel(QStringLiteral("LabelMsg2"), PanelMain, {208, 96, 195, 12},
                           QStringLiteral("登録しますか？ ぜひ、ご登録下さい！"));
    Label8 = new TLabel(QStringLiteral("Label8"), PanelMain, {208, 112, 253, 12},
                        QStringLiteral("上位 50スコアを公開中です。見るだけでもどうぞ。"));
    BtnShowRanking = FlatButton(QStringLiteral("BtnShowRanking"), PanelMain, {232, 136, 250, 21},
                                QStringLiteral("スコアランキングを見る (&S)"));
    connect(BtnShowRanking, &QToolButton::clicked, this, &TScoreForm::BtnShowRankingClick);
    BtnRecordToRanking = FlatButton(QStringLiteral("BtnRecordToRanking"), PanelMain, {232, 160, 250, 21},
                                    QStringLiteral("今回のスコアを登録する (&R)"));
    connect(BtnRecordToRanking, &QToolButton::clicked, this, &TScoreForm::BtnRecordToRankingClick);
    SpeedButton3 = new QPushButton(QStringLiteral("閉じる (ESC)"), PanelMain);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setGeometry(376, 208, 120, 22);
    SpeedButton3->setFocusPolicy(Qt::NoFocus);
    // Push buttons in a dialog are auto-default unless told otherwise; with this off, the Return
    // key does not close the results through this button.
    SpeedButton3->setAutoDefault(false);
    connect(SpeedButton3, &QPushButton::clicked, this, &TScoreForm::SpeedButton3Click);

    PanelScore = new TPanel(QStringLiteral("PanelScore"), PanelMain, {16, 16, 176, 217}, QColor(255, 255, 255),
                            TPanel::Bevel::Sunken);
    ImageScore = new TImage(QStringLiteral("ImageScore"), PanelScore, {8, 8, 160, 85});
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    Label1 = new TLabel(QStringLiteral("Label1"), PanelScore, {8, 120, 42, 12}, QStringLiteral("正答数："));
    Label2 = new TLabel(QStringLiteral("Label2"), PanelScore, {8, 136, 42, 12}, QStringLiteral("誤答数："));
    Label3 = new TLabel(QStringLiteral("Label3"), PanelScore, {8, 152, 42, 12}, QStringLiteral("正答率："));
    LabelScore = new TLabel(QStringLiteral("LabelScore"), PanelScore, {24, 32, 129, 55}, QString(),
                            TLabel::Size::Fixed, right);
    LabelSuccess = new TLabel(QStringLiteral("LabelSuccess"), PanelScore, {56, 120, 112, 12}, QStringLiteral("0"),
                              TLabel::Size::Fixed, right);
    LabelFailer = new TLabel(QStringLiteral("LabelFailer"), PanelScore, {56, 136, 112, 12}, QStringLiteral("0"),
                             TLabel::Size::Fixed, right);
    LabelPercent = new TLabel(QStringLiteral("LabelPercent"), PanelScore, {56, 152, 112, 12}, QStringLiteral("0"),
                              TLabel::Size::Fixed, right);
    // The full-precision figure can be wider than the fixed box: the label
    // sizes itself to its text and grows to the left, its right edge staying
    // in line with the labels below.
    LabelScoreDetail = new TLabel(QStringLiteral("LabelScoreDetail"), PanelScore, {8, 96, 160, 12},
                                  QStringLiteral("-"), TLabel::Size::KeepRight, right);
    LabelScoreDetail->setColour(QColor(128, 128, 128));
    Label4 = new TLabel(QStringLiteral("Label4"), PanelScore, {8, 168, 78, 12}, QStringLiteral("平均回答速度："));
    LabelSpeed = new TLabel(QStringLiteral("LabelSpeed"), PanelScore, {103, 168, 65, 17}, QStringLiteral("0"),
                            TLabel::Size::Fixed, right);
    Label5 = new TLabel(QStringLiteral("Label5"), PanelScore, {8, 192, 96, 12}, QStringLiteral("過去のハイスコア："));
    LabelHiScore = new TLabel(QStringLiteral("LabelHiScore"), PanelScore, {103, 192, 65, 17}, QStringLiteral("0"),
                              TLabel::Size::Fixed, right);
    // The score label lies inside the frame picture and lets it show around its text.
    LabelScore->setAutoFillBackground(false);

    PanelTitle = new TPanel(QStringLiteral("PanelTitle"), PanelMain, {200, 16, 300, 40},
                            qApp->palette().color(QPalette::ToolTipBase));
    // Both titles fill the same rectangle. FormShow hides one of them once the high score is
    // decided.
    ImageSysMsg1 = new TImage(QStringLiteral("ImageSysMsg1"), PanelTitle, {0, 0, 300, 40});
    ImageSysMsg1->setPicture(resources::pictures::get(resources::pictures::Picture::HighScoreTitle, dpr));
    ImageSysMsg2 = new TImage(QStringLiteral("ImageSysMsg2"), PanelTitle, {0, 0, 300, 40});
    ImageSysMsg2->setPicture(resources::pictures::get(resources::pictures::Picture::ThanksTitle, dpr));

    BtnShowRanking->setToolTip(QStringLiteral("クリックすると、ブラウザが起動して、インターネット上に設けられた\n"
                                              "スコアランキングサイトへアクセスします。\n"
                                              "（アクセス先は、作者運営サイト ")
                               + RankingHost() + QStringLiteral(" 内の専用ページです。）"));
    BtnRecordToRanking->setToolTip(
        QStringLiteral("インターネット上に設けられたスコアランキングサイトへスコアを登録します。\n"
                       "お気軽にご登録下さい！\n"
                       "※送信されるのはスコア情報だけです。個人情報は一切流出しません。\n"
                       "（登録にはブラウザを使用しますが、処理は自動的に行われます。）"));

    using platform::PAction;
    // The actions' callbacks capture the dialog, so they must not outlive it; they hang on this
    // object, which the dialog owns.
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    ActionExit = new PAction(QStringLiteral("ActionExit"), Qt::Key_Escape, true, ActionList1);
    ActionExit->onExecute = [this] { ActionExitExecute(); };
    ActionScore = new PAction(QStringLiteral("ActionScore"), QKeyCombination(Qt::ControlModifier, Qt::Key_S), true,
                              ActionList1);
    ActionScore->onExecute = [this] { ActionScoreExecute(); };
    ActionRecord = new PAction(QStringLiteral("ActionRecord"), QKeyCombination(Qt::ControlModifier, Qt::Key_R), true,
                               ActionList1);
    ActionRecord->onExecute = [this] { ActionRecordExecute(); };
    auto *router = new platform::KeyRouter(this);
    for (PAction *a : {ActionExit, ActionScore, ActionRecord})
        router->addAction(a);
}

// Qt can deliver several show events to one dialog, for example when it is hidden and shown again,
// but FormShow may run only once because it changes the high score it compares with. With an old
// high score of 300 and a score of 350, the first run stores 350; a second would test 350 > 350
// and turn the verdict into "no new high score".
void TScoreForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

// Copies displayed text, font, colour and picture instead of working the figures out again, so the
// dialog cannot differ from the main window in rounding or format. The main window's labels must
// therefore be up to date before this dialog is shown.
void TScoreForm::FormShow()
{
    TGameForm *g = GameForm;
    if (!g)
        return;
    ImageScore->setPicture(g->ImageScore->picture());
    LabelScore->setFont(g->LabelScore->font());
    LabelScore->setColour(g->LabelScore->colour());
    LabelScore->setText(g->LabelScore->text());
    LabelSuccess->setText(g->LabelSuccess->text());
    LabelFailer->setText(g->LabelFailer->text());
    LabelPercent->setText(g->LabelPercent->text());
    LabelSpeed->setText(g->LabelSpeed->text());
    // The one figure formatted here from the number itself: the score label holds a whole number,
    // this line the value behind it.
    LabelScoreDetail->setText(QStringLiteral("（詳細：") + common::FormatGeneral(g->Score) + QStringLiteral("）"));

    // Points at the main window's own field, so the assignment below updates the game's state
    // directly. The mode comes from the checked radio button, not from GameKind; if neither is
    // checked, the pointer stays null, 0 is displayed and no high score is recorded.
    qint32 *hiScore = nullptr;
    if (g->rbMode4->isChecked())
        hiScore = &g->HiScore4;
    else if (g->rbMode3->isChecked())
        hiScore = &g->HiScore3;
    // Taken before the field is overwritten, so the label shows the high score as it stood before
    // this game.
    const qint32 before = hiScore ? *hiScore : 0;
    LabelHiScore->setText(QString::number(before));
    // The shown whole number decides, and only a strictly greater one counts.
    const int shown = common::ReadLabelInt(g->LabelScore->text());
    // With 350 stored, another 350 gets the thanks title and 351 becomes the new high score. A
    // first score of 0 does not count against the initial 0. Only the field in memory changes
    // here; AccessScoreFile writes it to disk.
    m_newHighScore = hiScore && shown > before;
    if (m_newHighScore)
        *hiScore = shown;
    ImageSysMsg1->setVisible(m_newHighScore);
    ImageSysMsg2->setVisible(!m_newHighScore);

    // Tests the unrounded score, so even -0.3 cannot be registered, while exactly 0 can. Viewing
    // the ranking stays possible.
    if (g->Score < 0.0) {
        BtnRecordToRanking->setEnabled(false);
        BtnRecordToRanking->setToolTip(QStringLiteral("マイナスのスコアは登録できません。"));
        LabelMsg1->setEnabled(false);
        LabelMsg2->setEnabled(false);
    }
}

void TScoreForm::BtnShowRankingClick()
{
    ShellOpen(this, GameForm ? GameForm->RankingUrl : QString());
}

// The button is disabled only after the registration dialog was accepted; after a cancel it stays
// enabled, so the player can try again.
void TScoreForm::BtnRecordToRankingClick()
{
    int result = 0;
    {
        // Released when it has closed, also when showing it fails.
        std::unique_ptr<TRecordForm> record(new TRecordForm(this));
        // The result is kept outside the block because the registration dialog is destroyed at its
        // end, before the message box opens.
        result = platform::execModal(record.get());
    }
    if (result != QDialog::Accepted)
        return;
    platform::messageBox(this,
                         QStringLiteral("ブラウザに情報を送信しました。\n以後の処理は、ブラウザが行います。"),
                         QStringLiteral("スコア登録"),
                         platform::MsgIcon::Information);
    BtnRecordToRanking->setEnabled(false);
    BtnRecordToRanking->setToolTip(QStringLiteral("同じスコアを再度登録することはできません。"));
}

void TScoreForm::SpeedButton3Click()
{
    reject();
}

void TScoreForm::ActionExitExecute()
{
    SpeedButton3Click();
}

void TScoreForm::ActionScoreExecute()
{
    BtnShowRankingClick();
}

// A key press does not pass through the button, so its disabled state has to be checked here;
// without this, Ctrl+R could register a negative score or the same score twice.
void TScoreForm::ActionRecordExecute()
{
    if (BtnRecordToRanking->isEnabled())
        BtnRecordToRankingClick();
}
