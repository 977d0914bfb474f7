/*
 * Builds the statistics window, fills it from the history and keeps the details in step with the
 * selected game. The constructor lays out the pages and buttons first and then calls loadHistory,
 * which fills m_newestFirst, gives it to the list model and picks the page to open on. A new row
 * in the list goes through selectionChanged, which loads the whole game, to showGame, which fills
 * the labels and swaps the chart. The charts per mode wait for buildModeCharts, run when their tab
 * is first shown. The list, those charts and the CSV exports all work from m_newestFirst, and a
 * row number is an index into it.
 */
#include "stats/StatsForm.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "widgets/Widgets.h"
#include "common/Formats.h"
#include "platform/Trace.h"
#include "scores/History.h"
#include "stats/GameListModel.h"
#include "stats/StatsCharts.h"
#include "stats/StatsPlots.h"
#include "stats/StatsTexts.h"
#include "stats/StudySessionsPage.h"
#include "study/Output.h"

using namespace stats;

// history may be nullptr: the window then opens as with an empty record and the exports stay
// disabled.
TStatsForm::TStatsForm(QWidget *owner, scores::History *history, const QString &studiesRoot)
    : QDialog(owner), m_history(history), m_studiesRoot(studiesRoot.isEmpty() ? study::DefaultStudiesRoot() : studiesRoot)
{
    platform::traceEvent("stats-open");
    setObjectName(QStringLiteral("StatsForm"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setFont(MakeFont(kGothic, 12));
    setSizeGripEnabled(true);
    QSize size(980, 680);
    // Keeps the window within the screen with room for its frame: an available area of 1280 x 600
    // leaves 1256 x 552, so 980 x 680 becomes 980 x 552. Without a screen the full size stands.
    if (const QScreen *s = (owner ? owner->screen() : QGuiApplication::primaryScreen()))
        size = size.boundedTo(s->availableGeometry().size() - QSize(24, 48));
    resize(size);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(8);

    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    EmptyLabel = NoteLabel(QString(), Pages);
    EmptyLabel->setObjectName(QStringLiteral("EmptyLabel"));
    EmptyLabel->setFont(MakeFont(kGothic, 15));
    EmptyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Pages->addWidget(EmptyLabel);

    Tabs = new QTabWidget(Pages);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    Pages->addWidget(Tabs);
    outer->addWidget(Pages, 1);

    buildGamePage();
    buildModePage();
    StudyPage = new stats::StudySessionsPage(m_studiesRoot, Tabs);
    Tabs->addTab(StudyPage, QStringLiteral("研究モード"));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    BtnAnswersCsv = new QPushButton(QStringLiteral("回答をCSVに書き出す..."), this);
    BtnAnswersCsv->setObjectName(QStringLiteral("BtnAnswersCsv"));
    BtnAnswersCsv->setToolTip(QStringLiteral("すべてのゲームのすべての回答を、1 行に 1 回答の CSV ファイルにします。"));
    BtnGamesCsv = new QPushButton(QStringLiteral("ゲーム一覧をCSVに書き出す..."), this);
    BtnGamesCsv->setObjectName(QStringLiteral("BtnGamesCsv"));
    BtnGamesCsv->setToolTip(QStringLiteral("ゲームごとの得点・正答・誤答・干渉・一致系列効果・エラー後減速を、1 行に 1 ゲームの CSV ファイルにします。"));
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    // A long path is cut at the window's edge (the tooltip holds it whole)
    // rather than widening the window.
    StatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    {
        QPalette p = StatusLabel->palette();
        p.setColor(QPalette::WindowText, kNote);
        StatusLabel->setPalette(p);
    }
    BtnClose = new QPushButton(QStringLiteral("閉じる"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setDefault(true);
    // Push buttons in a QDialog are auto-default, so an export button with the focus would take
    // the Enter key; with that off, Enter goes to the close button.
    for (QPushButton *b : {BtnAnswersCsv, BtnGamesCsv})
        b->setAutoDefault(false);
    buttons->addWidget(BtnAnswersCsv);
    buttons->addWidget(BtnGamesCsv);
    buttons->addWidget(StatusLabel, 1);
    buttons->addWidget(BtnClose);
    outer->addLayout(buttons);

    connect(BtnAnswersCsv, &QPushButton::clicked, this, &TStatsForm::BtnAnswersCsvClick);
    connect(BtnGamesCsv, &QPushButton::clicked, this, &TStatsForm::BtnGamesCsvClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Compares the page and not its index, so the tabs can change places. Later visits also call
    // buildModeCharts, which returns at once.
    connect(Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (Tabs->widget(index) == ModePage)
            buildModeCharts();
    });

    // Has to come last: it writes to the model, labels and buttons made above and switches between
    // the pages.
    loadHistory();
    platform::traceEvent("stats-built");
}

// The widgets and the model are children of the window and go with it. m_history is not deleted
// here, so it must outlive the window.
TStatsForm::~TStatsForm() = default;

// Ends in one of three states: the tabs with a game selected, the tabs opened on the study
// sessions when there are no games, or the note alone when there are neither.
void TStatsForm::loadHistory()
{
    QString failure;
    if (m_history) {
        QList<game::GameSummary> games = m_history->games();
        // Fetched right after games(), so that the text belongs to that call and not to a later
        // one.
        failure = m_history->errorText();
        m_newestFirst.clear();
        m_newestFirst.reserve(games.size());
        // Turned round once here, so that row 0 is the newest game in the list, in selectRow and
        // in listedGames().
        for (auto it = games.crbegin(); it != games.crend(); ++it)
            m_newestFirst.append(*it);
    }
    // Passed by address, after filling. The list is a member and is not changed again, so rows and
    // indexes keep matching while the window lives.
    m_model->setGames(&m_newestFirst);
    ListTitle->setText(QStringLiteral("これまでのゲーム（%1 回）").arg(m_newestFirst.size()));

    const bool any = !m_newestFirst.isEmpty();
    BtnAnswersCsv->setEnabled(any);
    BtnGamesCsv->setEnabled(any);
    if (!any) {
        // Without games the window opens on the study sessions if there
        // are any, else on a note.
        if (stats::StudySessionsPage::AnySessionsIn(m_studiesRoot)) {
            Pages->setCurrentWidget(Tabs);
            Tabs->setCurrentWidget(StudyPage);
            // EmptyLabel is not on view in this state, so a failed read of the history is told on
            // the first tab, in the place of a game's facts.
            showGame(std::nullopt, failure.isEmpty() ? QString() : QStringLiteral("成績の記録を読めませんでした。\n\n") + failure);
            return;
        }
        EmptyLabel->setText(
            (failure.isEmpty() ? QStringLiteral("まだ記録がありません。ゲームを最後まで遊ぶと、ここに成績が表示されます。")
                               : QStringLiteral("成績の記録を読めませんでした。\n\n") + failure)
            + QStringLiteral("\n\n研究モード（「ゲーム」メニューの「研究モード...」）で行ったセッションも、ここに一覧されます。"));
        Pages->setCurrentWidget(EmptyLabel);
        showGame(std::nullopt);
        return;
    }
    Pages->setCurrentWidget(Tabs);

    std::optional<game::FinishedGame> newest = m_history->latest();
    const QString newestFailure = newest ? QString() : m_history->errorText();
    // Stays 0, the top row, when latest() gives no game or one that is not in the list.
    int row = 0;
    if (newest) {
        // Looks the game up by id, not by position: with the ids 12, 15, 11 in the list and 15
        // stored last, row becomes 1.
        for (int i = 0; i < m_newestFirst.size(); ++i) {
            if (m_newestFirst[i].id == newest->id) {
                row = i;
                break;
            }
        }
    }
    // The game stored last is the one just played, also should the clock
    // have put it below others in the list.
    m_selecting = true;
    // setCurrentIndex calls selectionChanged before it returns. m_selecting makes that call do
    // nothing; otherwise the game would be loaded and its chart built twice, here and by showGame
    // below.
    GameList->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_selecting = false;
    GameList->scrollTo(m_model->index(row, 0));
    showGame(newest, newestFailure);
}

// Leaves m_selecting alone, unlike loadHistory, so the change of row itself loads and shows the
// game. A row outside the list is ignored, and the row that is already current causes no change.
void TStatsForm::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    GameList->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    GameList->scrollTo(m_model->index(row, 0));
}

void TStatsForm::selectionChanged()
{
    if (m_selecting || !m_history)
        return;
    // Without a current index row() is -1, which the range check below turns away.
    const int row = GameList->selectionModel()->currentIndex().row();
    if (row < 0 || row >= m_newestFirst.size())
        return;
    const qint64 id = m_newestFirst[row].id;
    // Avoids reading the shown game again. After a failed load m_shown is empty, so coming back to
    // that row tries once more.
    if (m_shown && m_shown->id == id)
        return;
    std::optional<game::FinishedGame> g = m_history->load(id);
    QString failure;
    if (!g) {
        // A game that is gone gives no error text. It needs one here, because showGame leaves the
        // title and facts blank when failure is empty.
        failure = m_history->errorText();
        if (failure.isEmpty())
            failure = QStringLiteral("このゲームの記録は見つかりませんでした。");
    }
    showGame(g, failure);
}

// Without a game each figure is set to a dash and the chart is removed, so nothing of the game
// shown before stays on view.
void TStatsForm::showGame(const std::optional<game::FinishedGame> &g, const QString &failure)
{
    // Set for a missing game too, since shownGame() and the test in selectionChanged go by it.
    m_shown = g;
    if (!g) {
        GameTitle->setText(failure.isEmpty() ? QString() : QStringLiteral("このゲームを表示できません"));
        GameFacts->setText(failure);
        // item() returns nullptr for a cell that was never given an item, so all 2 x 5 cells must
        // have theirs before the first call.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < ConditionColumns; ++c)
                ConditionTable->item(r, c)->setText(QStringLiteral("—"));
        InterferenceLabel->setText(QStringLiteral("干渉（不一致と一致の中央値の差）：—"));
        SentenceLabel->clear();
        SequenceLabel->setText(kSequenceName + QStringLiteral("：—"));
        // The tooltips carry numbers of the last game shown, so they go back to the bare help text
        // here.
        SequenceLabel->setToolTip(SequenceHelp());
        PostErrorLabel->setText(kPostErrorName + QStringLiteral("：—"));
        PostErrorLabel->setToolTip(PostErrorHelp());
        setAnswerChart(nullptr);
        return;
    }

    GameTitle->setText(QStringLiteral("%1 のゲーム").arg(WhenText(g->started)));
    GameFacts->setText(QStringLiteral("%1モード　得点 %2　正答 %3　誤答 %4　平均回答速度 %5")
                           .arg(ModeName(g->mode), WholeText(g->score))
                           .arg(g->right)
                           .arg(g->wrong)
                           .arg(g->speedText.isEmpty() ? QStringLiteral("—") : g->speedText));

    const common::StroopFigures stats = game::FiguresOf(g->answers);
    // The order is that of the table's rows: 0 for congruent, 1 for incongruent.
    const common::ConditionFigures *rows[2] = {&stats.congruent, &stats.incongruent};
    for (int r = 0; r < 2; ++r) {
        const common::ConditionFigures &s = *rows[r];
        ConditionTable->item(r, ColAnswers)->setText(QString::number(s.answered));
        ConditionTable->item(r, ColAccuracy)->setText(game::FormatAccuracy(s.accuracy));
        ConditionTable->item(r, ColMean)->setText(common::FormatMs(s.meanMs));
        ConditionTable->item(r, ColMedian)->setText(common::FormatMs(s.medianMs));
        ConditionTable->item(r, ColSd)->setText(common::FormatMs(s.sdMs));
    }
    InterferenceLabel->setText(QStringLiteral("干渉（不一致と一致の中央値の差）：%1").arg(SignedMs(stats.interference.medianMs)));
    SentenceLabel->setText(game::InterferenceSentence(stats));
    SequenceLabel->setText(kSequenceName + QStringLiteral("：") + SignedMs(stats.sequence.effect.medianMs));
    SequenceLabel->setToolTip(SequenceHelp()
                              + QStringLiteral("\nこのゲーム：一致の後の干渉 %1、不一致の後の干渉 %2")
                                    .arg(SignedMs(stats.sequence.afterCongruent.medianMs),
                                         SignedMs(stats.sequence.afterIncongruent.medianMs)));
    const common::PostErrorFigures &pe = stats.postError;
    PostErrorLabel->setText(kPostErrorName + QStringLiteral("：") + SignedMs(pe.afterErrorMinusAfterCorrect.medianMs));
    // These two are plain reaction times and so go through FormatMs; the pair in the tooltip above
    // are differences already and take SignedMs.
    PostErrorLabel->setToolTip(PostErrorHelp()
                               + QStringLiteral("\nこのゲーム：誤答の後 %1、正答の後 %2")
                                     .arg(common::FormatMs(pe.afterError.medianMs),
                                          common::FormatMs(pe.afterCorrect.medianMs)));

    const stats::ChartData plot = stats::StatsPlots(ChartFont()).answerChart(*g);
    bool isChart = false;
    // Gives a widget either way; isChart tells a real chart from a note.
    QWidget *chart = ChartOrNote(plot, AnswerChartBox, &isChart);
    setAnswerChart(chart);
    // Must follow setAnswerChart, which resets the field; with a note in the box it stays nullptr.
    AnswerChart = isChart ? chart : nullptr;
}

void TStatsForm::setAnswerChart(QWidget *chart)
{
    // The box holds one widget: the chart of the shown game or a note.
    QLayout *l = AnswerChartBox->layout();
    // takeAt() hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted here.
    while (QLayoutItem *item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old chart has just been deleted, so the pointer must not keep its address.
    AnswerChart = nullptr;
    if (chart)
        l->addWidget(chart);
}

// Runs once per window, from the games read at opening. With no games but some study sessions the
// tab can still be reached, and both boxes then show their note.
void TStatsForm::buildModeCharts()
{
    if (m_modeChartsBuilt)
        return;
    m_modeChartsBuilt = true;
    platform::traceEvent("stats-modes-begin");
    // The cast relies on buildModePage giving the page a QVBoxLayout; another kind of layout there
    // must be changed here as well.
    auto *layout = static_cast<QVBoxLayout *>(ModePage->layout());
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(8);

    // Oldest first, as the charts run.
    const QList<game::GameSummary> oldestFirst(m_newestFirst.crbegin(), m_newestFirst.crend());
    const stats::StatsPlots plots(ChartFont());
    for (qint32 mode : {4, 3}) {
        const stats::StatsPlots::ModePlots m = plots.modePlots(oldestFirst, mode);
        const game::ModeHistory &h = m.history;
        auto *box = new QGroupBox(ModeName(mode) + QStringLiteral("モード"), ModePage);
        box->setObjectName(QStringLiteral("ModeBox%1").arg(mode));
        auto *bl = new QVBoxLayout(box);
        bl->setContentsMargins(8, 6, 8, 6);
        bl->setSpacing(4);
        auto *summary = new QLabel(box);
        summary->setObjectName(QStringLiteral("ModeSummary%1").arg(mode));
        bl->addWidget(summary);
        layout->addWidget(box, 1);
        // Leaves before points.first() and points.last() below, which must not be called on an
        // empty list.
        if (h.games == 0) {
            summary->setText(QStringLiteral("ゲーム数 0　最高得点 —"));
            QLabel *none = NoteLabel(QStringLiteral("このモードの記録はまだありません。"), box);
            none->setObjectName(QStringLiteral("ModeEmpty%1").arg(mode));
            bl->addWidget(none, 1);
            continue;
        }
        // The summary keeps to the last few games whatever the charts' window.
        QString text = QStringLiteral("ゲーム数 %1　最高得点 %2").arg(h.games).arg(WholeText(h.best.value_or(0.0)));
        // A single game gets no average, as it would only repeat its own score.
        if (h.games >= 2) {
            double recent = 0.0;
            // Takes as many points as there are, up to kRecentGames, from the end of the list.
            // With 12 points and n = 5, i runs from 7 to 11 and the sum is divided by 5.
            const int n = std::min(int(h.points.size()), stats::StatsPlots::kRecentGames);
            for (int i = h.points.size() - n; i < h.points.size(); ++i)
                recent += h.points[i].score;
            text += QStringLiteral("　直近 %1 ゲームの平均 %2").arg(n).arg(WholeText(recent / n));
        }
        text += QStringLiteral("　期間 %1 〜 %2")
                    .arg(h.points.first().started.toString(QStringLiteral("yyyy/MM/dd")),
                         h.points.last().started.toString(QStringLiteral("yyyy/MM/dd")));
        summary->setText(text);

        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(ChartOrNote(m.score, box), 1);
        row->addWidget(ChartOrNote(m.interference, box), 1);
        QWidget *sequence = ChartOrNote(m.sequence, box);
        // The window size comes from the plots themselves, so the text names the same moving
        // average as the line drawn. A note in place of the chart gets the tooltip too.
        sequence->setToolTip(QStringLiteral("点は 1 ゲームごとの値、線は %1 ゲームの移動平均です。\n\n%2\n\n%3")
                                 .arg(m.window)
                                 .arg(SequenceHelp(), PostErrorHelp()));
        row->addWidget(sequence, 1);
        bl->addLayout(row, 1);
    }
    platform::traceEvent("stats-modes-end");
}

void TStatsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    platform::traceEvent("stats-shown");
}

void TStatsForm::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // A window is painted many times; only the first is traced, after the base class has done its
    // part.
    if (!m_painted) {
        m_painted = true;
        platform::traceEvent("stats-paint");
    }
}
