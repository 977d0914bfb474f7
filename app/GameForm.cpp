/*
 * Builds the main window at fixed coordinates, creates its actions, menus and two timers, and
 * connects them to the handlers that run the game. The constructor lays out the widgets first,
 * then the menus, then sets the defaults and the ranking addresses, and registers the form as the
 * global window and record host if those places are free. What needs a visible window waits for
 * the first show event, which centres the window and has FormShow turn to the score file and reset
 * the game. The first close event turns to the score file once more.
 */
#include "app/GameForm.h"
#include "scores/History.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "BuildConfig.h"
#include "platform/Trace.h"
#include "ranking/Links.h"
#include "ranking/RankingSite.h"
#include "resources/Pictures.h"
#include "app/ScoreForm.h"

// The first form constructed takes this pointer and its destructor clears it, so it is null before
// and after that window's life.
TGameForm *GameForm = nullptr;

namespace {

// The window's client area; its first paint marks the moment the window
// first shows (for the start-up measurement). What can wait until the
// window is on the screen runs once that paint is done: afterFirstPaint.
class ClientArea : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> afterFirstPaint;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        if (!m_painted) {
            m_painted = true;
            platform::traceEvent("shown");
            // An empty std::function would throw when called, so it is tested first. The zero
            // timer waits for the event loop, by when this paint event has returned, and with the
            // widget as its context the call is dropped if the widget is gone.
            if (afterFirstPaint)
                QTimer::singleShot(0, this, afterFirstPaint);
        }
    }

private:
    bool m_painted = false;
};

const QString kArial = QStringLiteral("Arial");
const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 255);
const QColor kOlive(128, 128, 0);
const QColor kGrey(128, 128, 128);
} // namespace

TGameForm::TGameForm(QWidget *owner) : QMainWindow(owner)
{
    setObjectName(QStringLiteral("GameForm"));
    buildWindow();
    buildMenusAndActions();

    LastAnswerTime = 0.0;
    PlayerName.clear();
    PlayerUrl.clear();
    // Agrees with rbMode4, which buildWindow checks; ActionStartExecute reads the buttons again at
    // each start.
    GameKind = 4;
    HiScore3 = 0;
    HiScore4 = 0;
    // Counted in Timer1 ticks, not in seconds: Timer1Timer compares it with the bar's value.
    GameLength = common::kGameLength;
    // The ranking's site: the built-in one, or a club's from the settings
    // file; set here once and never changed while the program runs. A
    // setting that cannot be used is named on the standard error, and the
    // player is told once, when the window first shows.
    const ranking::SiteChoice choice = ranking::ConfiguredSite();
    for (const QString &warning : choice.warnings())
        std::fprintf(stderr, "huevex: %s\n", warning.toLocal8Bit().constData());
    m_siteNotice = choice.notice();
    const QString site = choice.site;
    RankingUrl = ranking::RankingUrl(site);
    RecordUrl = ranking::RecordUrl(site);
    SiteUrl = ranking::SiteUrl(site);

    // A second form leaves these two places with the first, and the destructor gives up just those
    // that this form holds.
    if (!GameForm)
        GameForm = this;
    if (!ranking::recordHost())
        ranking::setRecordHost(this);
}

TGameForm::~TGameForm()
{
    if (GameForm == this)
        GameForm = nullptr;
    if (ranking::recordHost() == this)
        ranking::setRecordHost(nullptr);
}

void TGameForm::keepPlayer(const QString &name, const QString &url)
{
    PlayerName = name;
    PlayerUrl = url;
}

// Answers from the buttons as they stand now, which may differ from GameKind, the mode of the last
// start; 0 means that neither is checked.
int TGameForm::selectedMode() const
{
    if (rbMode4->isChecked())
        return 4;
    if (rbMode3->isChecked())
        return 3;
    return 0;
}

// Hands out the texts as the labels show them, formatting included, so a receiver has the same
// digits the player sees.
ranking::ScoreTexts TGameForm::scoreTexts() const
{
    return {LabelScore->text(), LabelSpeed->text(), LabelSuccess->text(), LabelFailer->text()};
}

void TGameForm::buildWindow()
{
    setWindowTitle(QStringLiteral("Huevex !!!   Ver 2.00β [ 5分バージョン ]"));
    // This list replaces the default flags, so a button left out of it, such as maximise, is not
    // asked for. The last flag acts on Windows alone.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFont(MakeFont(kGothic, 12));

    auto *client = new ClientArea(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    // The program's icon is drawn once the window shows: its six sizes,
    // each from the character's outline, take longer to draw than a good
    // part of the window. The window manager takes a new icon at any time.
    client->afterFirstPaint = [] {
        if (QApplication::windowIcon().isNull())
            QApplication::setWindowIcon(resources::pictures::windowIcon());
    };
    QPalette cp = client->palette();
    cp.setColor(QPalette::Window, kWhite);
    client->setPalette(cp);
    // Without this the palette colour set above would not be painted: a child widget shows its
    // parent's background by default.
    client->setAutoFillBackground(true);
    // The coordinates below assume this size: PanelRoule starts at 325 and is 79 high, so it ends
    // at 404, flush with the bottom edge.
    client->setFixedSize(622, 404);
    setCentralWidget(client);

    const qreal dpr = devicePixelRatioF();
    const QColor buttonFace = qApp->palette().color(QPalette::Button);
    const QColor tooltipBase = qApp->palette().color(QPalette::ToolTipBase);

    // Directly on the window, bottom of the painting order first.
    ImageScore = new TImage(QStringLiteral("ImageScore"), client, {456, 232, 160, 85});
    ImageScore->setPicture(resources::pictures::get(resources::pictures::Picture::ScoreFrame, dpr));
    CharLabel = new TLabel(QStringLiteral("CharLabel"), client, {200, 80, 200, 200},
                           QStringLiteral("赤"), TLabel::Size::KeepLeft);
    CharLabel->setFont(MakeFont(kGothic, 200));
    CharLabel->setText(QString());
    CharLabel->setColour(Qt::black);
    CharLabel->setTracePaints(platform::tracing());
    // Siblings stack in the order of their creation, so this has to follow ImageScore or the frame
    // would cover the digits.
    LabelScore = new TLabel(QStringLiteral("LabelScore"), client, {472, 256, 129, 55},
                            QStringLiteral("72"), TLabel::Size::Fixed, Qt::AlignRight | Qt::AlignTop);
    LabelScore->setFont(MakeFont(kArial, 48, false, true));
    LabelScore->setColour(kBlue);
    ImageSuccess = new TImage(QStringLiteral("ImageSuccess"), client, {8, 40, 120, 60});
    ImageSuccess->setPicture(resources::pictures::get(resources::pictures::Picture::SuccessFrame, dpr));
    ImageFailer = new TImage(QStringLiteral("ImageFailer"), client, {8, 104, 120, 60});
    ImageFailer->setPicture(resources::pictures::get(resources::pictures::Picture::FailerFrame, dpr));
    ImagePercent = new TImage(QStringLiteral("ImagePercent"), client, {8, 168, 120, 60});
    ImagePercent->setPicture(resources::pictures::get(resources::pictures::Picture::PercentFrame, dpr));
    ImageSpeed = new TImage(QStringLiteral("ImageSpeed"), client, {8, 232, 120, 60});
    ImageSpeed->setPicture(resources::pictures::get(resources::pictures::Picture::SpeedFrame, dpr));

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    // The three result labels sit 15 pixels below the tops of their frames: 55 against 40, 119
    // against 104, and 183 against 168.
    LabelSuccess = new TLabel(QStringLiteral("LabelSuccess"), client, {24, 55, 89, 41},
                              QStringLiteral("62"), TLabel::Size::Fixed, right);
    LabelSuccess->setFont(MakeFont(kArial, 36, false, true));
    LabelSuccess->setColour(kBlue);
    LabelFailer = new TLabel(QStringLiteral("LabelFailer"), client, {24, 119, 89, 41},
                             QStringLiteral("62"), TLabel::Size::Fixed, right);
    LabelFailer->setFont(MakeFont(kArial, 36, false, true));
    LabelFailer->setColour(kRed);
    LabelPercent = new TLabel(QStringLiteral("LabelPercent"), client, {24, 183, 92, 41},
                              QString(), TLabel::Size::KeepRight, right);
    LabelPercent->setFont(MakeFont(kArial, 36, false, true));
    LabelPercent->setColour(kGreen);
    LabelPercent->setText(QStringLiteral("100%"));
    LabelSpeed = new TLabel(QStringLiteral("LabelSpeed"), client, {54, 265, 50, 19},
                            QStringLiteral("1.27"), TLabel::Size::Fixed, right);
    LabelSpeed->setFont(MakeFont(kArial, 20, false, true));
    LabelSpeed->setColour(kOlive);
    // The two speeds share one frame as touching rows: this one starts at 246 and is 19 high, so
    // it ends at 265, where LabelSpeed begins.
    LabelNowSpeed = new TLabel(QStringLiteral("LabelNowSpeed"), client, {54, 246, 50, 19},
                               QStringLiteral("0.00"), TLabel::Size::Fixed, right);
    LabelNowSpeed->setFont(MakeFont(kArial, 20, false, true));
    LabelNowSpeed->setColour(kOlive);
    LabelLimitTime = new TLabel(QStringLiteral("LabelLimitTime"), client, {568, 40, 45, 12},
                                QString(), TLabel::Size::KeepRight, right);
    LabelLimitTime->setColour(kGrey);
    LabelLimitTime->setText(QStringLiteral("残り: 0秒"));

    // Panels lie above the labels and pictures of the window.
    PanelProgress = new TPanel(QStringLiteral("PanelProgress"), client, {0, 0, 622, 32}, buttonFace);
    PanelRoule = new TPanel(QStringLiteral("PanelRoule"), client, {0, 325, 622, 79}, buttonFace);
    PanelMsg = new TPanel(QStringLiteral("PanelMsg"), client, {135, 96, 370, 60}, kWhite);
    // Stays hidden until the reset in FormShow shows it.
    PanelMsg->hide();
    PanelRules = new TPanel(QStringLiteral("PanelRules"), client, {56, 300, 300, 24}, kWhite);

    // The progress row.
    Label1 = new TLabel(QStringLiteral("Label1"), PanelProgress, {8, 8, 55, 18}, QStringLiteral("START"));
    Label1->setFont(MakeFont(kArial, 16, true, true));
    Label2 = new TLabel(QStringLiteral("Label2"), PanelProgress, {576, 8, 35, 18}, QStringLiteral("END"));
    Label2->setFont(MakeFont(kArial, 16, true, true));
    Bevel1 = new QFrame(PanelProgress);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setLineWidth(1);
    Bevel1->setGeometry(0, 0, 622, 3);
    ProgressBar = new QProgressBar(PanelProgress);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(72, 7, 497, 20);
    // A starting range only; the first ActionResetExecute, run from FormShow, puts GameLength in
    // place of 240.
    ProgressBar->setRange(0, 240);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFocusPolicy(Qt::NoFocus);

    // Rules, mode selection and credit.
    ImageHint = new TImage(QStringLiteral("ImageHint"), PanelRoule, {19, 28, 32, 32});
    // Sizes itself to its text: the substitute font is a little wider.
    Label7 = new TLabel(QStringLiteral("Label7"), PanelRoule, {16, 12, 38, 15}, QString(), TLabel::Size::KeepLeft);
    Label7->setFont(MakeFont(kArial, 12, true));
    Label7->setText(QStringLiteral("RULES"));
    PanelGuide = new TPanel(QStringLiteral("PanelGuide"), PanelRoule, {64, 4, 280, 75}, tooltipBase,
                            TPanel::Bevel::Raised);
    Label3 = new TLabel(QStringLiteral("Label3"), PanelGuide, {8, 8, 270, 12},
                        QStringLiteral("文字と色が一致していたら、[ Enter ]キーを押します。"));
    Label4 = new TLabel(QStringLiteral("Label4"), PanelGuide, {8, 24, 250, 12},
                        QStringLiteral("一致していなかったら、[ Space ]キーを押します。"));
    Label5 = new TLabel(QStringLiteral("Label5"), PanelGuide, {8, 40, 242, 12},
                        QStringLiteral("ポイントは回答速度に影響します。誤答は減点。"));
    Label6 = new TLabel(QStringLiteral("Label6"), PanelGuide, {8, 56, 258, 12},
                        QStringLiteral("5分間で何ポイント稼げるか？ Huevex！"));
    LabelDetail = new TLabel(QStringLiteral("LabelDetail"), PanelGuide, {250, 40, 24, 12},
                             QStringLiteral("詳細"));
    LabelDetail->setFont(MakeFont(kGothic, 12, false, false, true));
    LabelDetail->setColour(kBlue);
    LabelDetail->setCursor(Qt::PointingHandCursor);
    connect(LabelDetail, &TLabel::clicked, this, &TGameForm::LabelDetailClick);

    SelectModeBox = new QGroupBox(QStringLiteral("モード選択"), PanelRoule);
    SelectModeBox->setObjectName(QStringLiteral("SelectModeBox"));
    SelectModeBox->setGeometry(350, 4, 267, 55);
    SelectModeBox->setFocusPolicy(Qt::NoFocus);
    Label8 = new TLabel(QStringLiteral("Label8"), SelectModeBox, {128, 16, 60, 12}, QStringLiteral("ハイスコア："));
    Label9 = new TLabel(QStringLiteral("Label9"), SelectModeBox, {128, 34, 60, 12}, QStringLiteral("ハイスコア："));
    LabelHiScore4 = new TLabel(QStringLiteral("LabelHiScore4"), SelectModeBox, {192, 16, 65, 17},
                               QStringLiteral("0"), TLabel::Size::Fixed, right);
    LabelHiScore3 = new TLabel(QStringLiteral("LabelHiScore3"), SelectModeBox, {192, 34, 65, 17},
                               QStringLiteral("0"), TLabel::Size::Fixed, right);
    // Radio buttons with the same parent exclude each other by default, so both must stay children
    // of this box for selectedMode() to have one clear answer.
    rbMode4 = new QRadioButton(QStringLiteral("&4文字4色モード"), SelectModeBox);
    rbMode4->setObjectName(QStringLiteral("rbMode4"));
    rbMode4->setGeometry(8, 14, 113, 17);
    rbMode4->setChecked(true);
    rbMode4->setFocusPolicy(Qt::StrongFocus);
    rbMode3 = new QRadioButton(QStringLiteral("&3文字3色モード"), SelectModeBox);
    rbMode3->setObjectName(QStringLiteral("rbMode3"));
    rbMode3->setGeometry(8, 32, 113, 17);
    rbMode3->setFocusPolicy(Qt::StrongFocus);
    for (QWidget *w : {static_cast<QWidget *>(Label8), static_cast<QWidget *>(Label9),
                       static_cast<QWidget *>(LabelHiScore4), static_cast<QWidget *>(LabelHiScore3)})
        w->lower();
    // The title and the frame's top line take the rows of the box above its
    // contents rectangle, as many as the style needs for the title's font.
    // The radio buttons start below that line, and the high-score labels
    // move with them so that each row stays lined up.
    const int belowTitle = std::max(0, SelectModeBox->contentsRect().top() - rbMode4->y());
    for (QWidget *w : {static_cast<QWidget *>(rbMode4), static_cast<QWidget *>(rbMode3),
                       static_cast<QWidget *>(Label8), static_cast<QWidget *>(Label9),
                       static_cast<QWidget *>(LabelHiScore4), static_cast<QWidget *>(LabelHiScore3)})
        w->move(w->x(), w->y() + belowTitle);
    // The high-score labels are opaque and taller than their text: they end
    // above the frame's bottom line, so that they do not paint over it.
    const int frameBottom = SelectModeBox->contentsRect().bottom() + 1;
    // After a shift of 6, LabelHiScore3 stands at 40; with frameBottom at 52 its height drops from
    // 17 to 12. A label that already fits keeps its height.
    for (TLabel *l : {LabelHiScore4, LabelHiScore3})
        l->resize(l->width(), std::min(l->height(), frameBottom - l->y()));

    BtnCopyright = new QPushButton(QStringLiteral(HVX_COPYRIGHT), PanelRoule);
    BtnCopyright->setObjectName(QStringLiteral("BtnCopyright"));
    // The box above ends at 4 + 55 = 59, so the button starts just below it, and 60 + 17 = 77
    // keeps it inside the panel's 79.
    BtnCopyright->setGeometry(350, 60, 267, 17);
    BtnCopyright->setFlat(true);
    BtnCopyright->setFocusPolicy(Qt::NoFocus);
    BtnCopyright->setFont(MakeFont(QStringLiteral("Verdana"), 10));
    BtnCopyright->setCursor(Qt::PointingHandCursor);
    connect(BtnCopyright, &QPushButton::clicked, this, &TGameForm::BtnCopyrightClick);

    // The start prompt and the pointer to the rules.
    ImageMsg = new TImage(QStringLiteral("ImageMsg"), PanelMsg, {0, 0, 358, 60});
    ImageMsg->setPicture(resources::pictures::get(resources::pictures::Picture::StartPrompt, dpr));
    ImageRulesGuide = new TImage(QStringLiteral("ImageRulesGuide"), PanelRules, {10, 5, 255, 19}, true);
    ImageRulesGuide->setPicture(resources::pictures::get(resources::pictures::Picture::RulesGuide, dpr));

    // Only the radio buttons take the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    client->setFocusPolicy(Qt::NoFocus);
    setTabOrder(rbMode4, rbMode3);

    // The two clocks.
    Timer1 = new platform::PTimer(common::kTickMs, Qt::PreciseTimer, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &platform::PTimer::tick, this, &TGameForm::Timer1Timer);
    // Only the idle display hangs on this one, so coarse timing is enough. applyAttract replaces
    // the period of 250 as the display goes on.
    Timer2 = new platform::PTimer(250, Qt::CoarseTimer, this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    connect(Timer2, &platform::PTimer::tick, this, &TGameForm::Timer2Timer);
}

void TGameForm::buildMenusAndActions()
{
    using platform::PAction;
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    auto make = [this](const char *name, QKeyCombination key, bool enabled, void (TGameForm::*fn)()) {
        auto *a = new PAction(QString::fromLatin1(name), key, enabled, ActionList1);
        // fn is captured by value: the action keeps this lambda after make has returned, when a
        // reference to the parameter would dangle.
        a->onExecute = [this, fn] { (this->*fn)(); };
        return a;
    };
    const QKeyCombination none = platform::NoKey;
    // Start and Enter are both on Return, with just one of them enabled at first;
    // ActionStartExecute and StopGame pass the key between them.
    ActionStart = make("ActionStart", Qt::Key_Return, true, &TGameForm::ActionStartExecute);
    ActionEnter = make("ActionEnter", Qt::Key_Return, false, &TGameForm::ActionEnterExecute);
    ActionSpace = make("ActionSpace", Qt::Key_Space, false, &TGameForm::ActionSpaceExecute);
    // Has neither a key nor a menu item: Timer1Timer calls the same handler directly when the
    // game's time is up.
    ActionEnd = make("ActionEnd", none, true, &TGameForm::ActionEndExecute);
    ActionAbort = make("ActionAbort", Qt::Key_Escape, false, &TGameForm::ActionAbortExecute);
    ActionReset = make("ActionReset", Qt::Key_Delete, true, &TGameForm::ActionResetExecute);
    ActionForDebug = make("ActionForDebug", Qt::Key_Tab, true, &TGameForm::ActionForDebugExecute);
    ActionHelp = make("ActionHelp", Qt::Key_F1, true, &TGameForm::ActionHelpExecute);

    m_router = new platform::KeyRouter(this);
    // A new action has to be added to this list as well, since making it does not register it with
    // the router.
    for (PAction *a : {ActionStart, ActionEnter, ActionSpace, ActionEnd, ActionAbort, ActionReset,
                       ActionForDebug, ActionHelp})
        m_router->addAction(a);

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    auto item = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    auto separator = [](QMenu *menu, const char *name) {
        QAction *a = menu->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    const auto ctrl = [](Qt::Key k) { return QKeyCombination(Qt::ControlModifier, k); };

    MenuGame = MainMenu1->addMenu(QStringLiteral("ゲーム(&G)"));
    MenuGame->setObjectName(QStringLiteral("MenuGame"));
    // Items that stand for an action are given the action itself, so that key and menu lead to one
    // handler; the others bring their own key and function.
    GameStart = m_router->addMenuItem(item(MenuGame, "GameStart", QStringLiteral("ゲーム開始(&S)")), ActionStart);
    GameStop = m_router->addMenuItem(item(MenuGame, "GameStop", QStringLiteral("ゲーム中断(&C)")), ActionAbort);
    GameReset = m_router->addMenuItem(item(MenuGame, "GameReset", QStringLiteral("ゲームリセット(&R)")), ActionReset);
    // Kept in a member because a running game disables it, as it does ScoreStats.
    GameStudy = m_router->addMenuItem(item(MenuGame, "GameStudy", QStringLiteral("研究モード(&Y)...")), none,
                                      [this] { GameStudyClick(); });
    N1 = separator(MenuGame, "N1");
    GameExit = m_router->addMenuItem(item(MenuGame, "GameExit", QStringLiteral("終了する(&X)")),
                                     ctrl(Qt::Key_Q), [this] { GameExitClick(); });

    MenuScore = MainMenu1->addMenu(QStringLiteral("スコア(&S)"));
    MenuScore->setObjectName(QStringLiteral("MenuScore"));
    ScoreNet = m_router->addMenuItem(
        item(MenuScore, "ScoreNet", QStringLiteral("インターネット上のスコアランキングを見る(&N)")),
        ctrl(Qt::Key_N), [this] { ScoreNetClick(); });
    ScoreStats = m_router->addMenuItem(item(MenuScore, "ScoreStats", QStringLiteral("成績と統計(&T)...")),
                                       ctrl(Qt::Key_T), [this] { ScoreStatsClick(); });
    N2 = separator(MenuScore, "N2");
    ScoreClear = m_router->addMenuItem(item(MenuScore, "ScoreClear", QStringLiteral("ハイスコアを削除する(&C)...")),
                                       ctrl(Qt::Key_H), [this] { ScoreClearClick(); });

    MenuHelp = MainMenu1->addMenu(QStringLiteral("ヘルプ(&H)"));
    MenuHelp->setObjectName(QStringLiteral("MenuHelp"));
    HelpVersion = m_router->addMenuItem(item(MenuHelp, "HelpVersion", QStringLiteral("バージョン情報(&V)")),
                                        ctrl(Qt::Key_V), [this] { HelpVersionClick(); });
    HelpHelp = m_router->addMenuItem(item(MenuHelp, "HelpHelp", QStringLiteral("ゲームの説明(&H)")), ActionHelp);
    N3 = separator(MenuHelp, "N3");
    HelpSite = m_router->addMenuItem(item(MenuHelp, "HelpSite", QStringLiteral("作者サイトへアクセス(&A)")),
                                     none, [this] { HelpSiteClick(); });
}

void TGameForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The window can be shown again after being hidden. The rest is for the first showing: a
    // repeat would recentre the window, turn to the score file again and reset the game.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Ties the window to its layout's size hint, so that it is as large as the fixed client area
    // and the menu bar need and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        // The size with the frame is centred, not the client area's. On a free area of 1920 by
        // 1040 at 0, 0 the centre is 959, 519, so an outer size of 622 by 450 puts the corner at
        // 648, 294.
        const QSize outer = frameGeometry().size();
        move(avail.center() - QPoint(outer.width() / 2, outer.height() / 2));
    }
    FormShow();
}

void TGameForm::closeEvent(QCloseEvent *event)
{
    // A close event can arrive more than once, but FormClose, and with it the score file access,
    // runs for the first alone.
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    event->accept();
}

void TGameForm::FormShow()
{
    // The platform's information icon is loaded right after the first paint:
    // its icon theme takes longer to load than the whole window to show.
    QTimer::singleShot(0, this, [this] {
        ImageHint->setPicture(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    });
    // Comes before ShowHiScores, so that the score file has been consulted when the high scores
    // are shown; FormClose makes the matching call with 'W'.
    AccessScoreFile(QLatin1Char('L'));
    ShowHiScores();
    // Brings up the idle state: counts at zero, the prompt visible, and Timer2 running for the
    // idle display.
    ActionResetExecute();
    if (!m_siteNotice.isEmpty()) {
        // After the window's first paint, so that the box stands over it.
        QTimer::singleShot(0, this, [this] {
            // exchange() empties the member as it takes the text, so the notice is not shown
            // twice.
            const QString text = std::exchange(m_siteNotice, QString());
            platform::messageBox(this, text, QStringLiteral("ランキングのサイト"), platform::MsgIcon::Warning);
        });
    }
}

void TGameForm::FormClose()
{
    AccessScoreFile(QLatin1Char('W'));
}

void TGameForm::GameExitClick()
{
    // Leaves through close(), so that closeEvent runs FormClose just as it does for the window's
    // own close button.
    close();
}

void TGameForm::BtnCopyrightClick()
{
    HelpVersionClick();
}

void TGameForm::LabelDetailClick()
{
    ActionHelpExecute();
}

QDialog *TGameForm::CreateResultsDialog()
{
    // The caller must delete the dialog, although this window is passed to it; ActionEndExecute
    // holds it in a unique_ptr and so frees it after it has closed.
    return new TScoreForm(this);
}
