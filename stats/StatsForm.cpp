#include "stats/StatsForm.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/Widgets.h"
#include "common/AtomicFile.h"
#include "common/Formats.h"
#include "common/CsvWriter.h"
#include "platform/Modal.h"
#include "platform/Trace.h"
#include "scores/History.h"
#include "stats/StatsCharts.h"
#include "stats/StatsPlots.h"

namespace {

const QString kCaption = QStringLiteral("成績と統計");
const QColor kNote(0x60, 0x66, 0x70);

TStatsForm::SaveFileNameHook g_saveFileNameHook;

QString ModeName(qint32 mode)
{
    return QStringLiteral("%1文字%1色").arg(mode);
}

// A whole number, or "—" for what cannot be shown as one.
QString WholeText(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 9.0e15)
        return QStringLiteral("—");
    const long long n = std::llround(v);
    return QString::number(n == 0 ? 0 : n); // never "-0"
}

// A figure in whole ms with its sign: "+225 ms", "-12 ms", "0 ms", "—".
QString SignedMs(const std::optional<double> &ms)
{
    const QString text = common::SignedMsText(ms);
    return common::WholeMs(ms) ? text + QStringLiteral(" ms") : text;
}

const QString kSequenceName = QStringLiteral("一致系列効果");
const QString kPostErrorName = QStringLiteral("エラー後減速");

// What the two sequence measures mean, for their tooltips.
QString SequenceHelp()
{
    return QStringLiteral(
               "一致系列効果：一致の回答の後と不一致の回答の後とで、\n"
               "干渉（不一致と一致の中央値の差）がどれだけ違うか（一致の後の干渉 − 不一致の後の干渉）。\n"
               "プラスなら、食い違いに出会った直後は次の食い違いに惑わされにくくなっています。\n"
               "正しく答えた回答の次に正しく答えた回答だけを数え、\n"
               "4 通りの並び（一致→一致、一致→不一致、不一致→一致、不一致→不一致）が\n"
               "それぞれ %1 回答以上あるときに表示します。")
        .arg(common::kMinimumPerGroup);
}

QString PostErrorHelp()
{
    return QStringLiteral(
               "エラー後減速：誤答の直後に正しく答えたときの反応時間の中央値と、\n"
               "正答の直後に正しく答えたときの中央値の差。\n"
               "プラスなら、間違えた後は慎重になって遅くなっています。\n"
               "誤答の後と正答の後の正答がそれぞれ %1 回答以上あるときに表示します。")
        .arg(common::kMinimumPerGroup);
}

QString WhenText(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy/MM/dd HH:mm")) : QStringLiteral("—");
}

QFont ChartFont()
{
    return MakeFont(kGothic, 11);
}

QLabel *NoteLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, kNote);
    l->setPalette(p);
    return l;
}

// Makes a chart, or a note saying why there is none.
QWidget *ChartOrNote(const stats::ChartData &plot, QWidget *parent, bool *isChart = nullptr)
{
    QString why;
    if (QWidget *chart = stats::MakeChart(plot, parent, &why)) {
        if (isChart)
            *isChart = true;
        return chart;
    }
    if (isChart)
        *isChart = false;
    QLabel *note = NoteLabel(QStringLiteral("グラフを表示できません。\n") + why, parent);
    note->setObjectName(plot.objectName + QStringLiteral("Note"));
    note->setMinimumHeight(120);
    return note;
}

} // namespace

// ---------------------------------------------------------------------------
// The game list: a plain model over the summaries, so that ten thousand
// games cost one row of data each and nothing per cell until it is drawn.

class TStatsForm::GameListModel : public QAbstractTableModel {
public:
    explicit GameListModel(QObject *parent) : QAbstractTableModel(parent) {}

    void setGames(const QList<game::GameSummary> *games)
    {
        beginResetModel();
        m_games = games;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() || !m_games ? 0 : int(m_games->size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ListColumns;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!m_games || !index.isValid() || index.row() >= m_games->size())
            return {};
        const game::GameSummary &g = m_games->at(index.row());
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case ColWhen:
                return WhenText(g.started);
            case ColMode:
                return ModeName(g.mode);
            case ColScore:
                return WholeText(g.score);
            case ColRight:
                return QString::number(g.right);
            case ColWrong:
                return QString::number(g.wrong);
            case ColInterference:
                return common::SignedMsText(g.interferenceMs);
            }
        } else if (role == Qt::TextAlignmentRole) {
            if (index.column() == ColWhen || index.column() == ColMode)
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            return int(Qt::AlignRight | Qt::AlignVCenter);
        } else if (role == Qt::ToolTipRole) {
            return QStringLiteral("得点 %1（平均回答速度 %2）")
                .arg(WholeText(g.score), g.speedText.isEmpty() ? QStringLiteral("—") : g.speedText);
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole) {
            switch (section) {
            case ColWhen:
                return QStringLiteral("日時");
            case ColMode:
                return QStringLiteral("モード");
            case ColScore:
                return QStringLiteral("得点");
            case ColRight:
                return QStringLiteral("正答");
            case ColWrong:
                return QStringLiteral("誤答");
            case ColInterference:
                return QStringLiteral("干渉(ms)");
            }
        } else if (role == Qt::ToolTipRole && section == ColInterference) {
            return QStringLiteral("不一致と一致の反応時間の中央値の差");
        }
        return {};
    }

private:
    const QList<game::GameSummary> *m_games = nullptr;
};

// ---------------------------------------------------------------------------

TStatsForm::TStatsForm(QWidget *owner, scores::History *history) : QDialog(owner), m_history(history)
{
    platform::traceEvent("stats-open");
    setObjectName(QStringLiteral("StatsForm"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setFont(MakeFont(kGothic, 12));
    setSizeGripEnabled(true);
    QSize size(980, 680);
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
    connect(Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (Tabs->widget(index) == ModePage)
            buildModeCharts();
    });

    loadHistory();
    platform::traceEvent("stats-built");
}

TStatsForm::~TStatsForm() = default;

void TStatsForm::setSaveFileNameHook(SaveFileNameHook hook)
{
    g_saveFileNameHook = std::move(hook);
}

void TStatsForm::buildGamePage()
{
    GamePage = new QWidget(Tabs);
    GamePage->setObjectName(QStringLiteral("GamePage"));
    auto *layout = new QHBoxLayout(GamePage);
    layout->setContentsMargins(6, 6, 6, 6);
    auto *split = new QSplitter(Qt::Horizontal, GamePage);
    split->setObjectName(QStringLiteral("GameSplitter"));
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    // Left: every game, newest first.
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 4, 0);
    leftLayout->setSpacing(4);
    ListTitle = new QLabel(left);
    ListTitle->setObjectName(QStringLiteral("ListTitle"));
    leftLayout->addWidget(ListTitle);
    GameList = new QTableView(left);
    GameList->setObjectName(QStringLiteral("GameList"));
    m_model = new GameListModel(this);
    GameList->setModel(m_model);
    GameList->setSelectionBehavior(QAbstractItemView::SelectRows);
    GameList->setSelectionMode(QAbstractItemView::SingleSelection);
    GameList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GameList->setAlternatingRowColors(true);
    GameList->setShowGrid(false);
    GameList->setWordWrap(false);
    GameList->setCornerButtonEnabled(false);
    GameList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GameList->verticalHeader()->hide();
    // Fixed row heights and column widths: nothing is measured per row, so
    // the list opens as fast with ten thousand games as with ten.
    const QFontMetrics fm(font());
    GameList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GameList->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
    QHeaderView *h = GameList->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Fixed);
    h->setHighlightSections(false);
    h->setDefaultAlignment(Qt::AlignCenter);
    const int pad = 14;
    h->resizeSection(ColWhen, fm.horizontalAdvance(QStringLiteral("2026/12/31 23:59")) + pad);
    h->resizeSection(ColMode, fm.horizontalAdvance(QStringLiteral("4文字4色")) + pad);
    h->resizeSection(ColScore, fm.horizontalAdvance(QStringLiteral("-0000")) + pad);
    h->resizeSection(ColRight, fm.horizontalAdvance(QStringLiteral("0000")) + pad);
    h->resizeSection(ColWrong, fm.horizontalAdvance(QStringLiteral("0000")) + pad);
    h->setSectionResizeMode(ColInterference, QHeaderView::Stretch);
    int listWidth = 0;
    for (int c = 0; c < ColInterference; ++c)
        listWidth += h->sectionSize(c);
    listWidth += fm.horizontalAdvance(QStringLiteral("干渉(ms)")) + pad + 22; // and the scroll bar
    GameList->setMinimumWidth(listWidth);
    leftLayout->addWidget(GameList, 1);
    connect(GameList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { selectionChanged(); });

    // Right: the selected game.
    auto *right = new QWidget(split);
    right->setObjectName(QStringLiteral("GameDetail"));
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(8, 0, 0, 0);
    rl->setSpacing(6);
    GameTitle = new QLabel(right);
    GameTitle->setObjectName(QStringLiteral("GameTitle"));
    GameTitle->setFont(MakeFont(kGothic, 15, true));
    GameFacts = new QLabel(right);
    GameFacts->setObjectName(QStringLiteral("GameFacts"));
    GameFacts->setWordWrap(true);
    rl->addWidget(GameTitle);
    rl->addWidget(GameFacts);

    ConditionTable = new QTableWidget(2, ConditionColumns, right);
    ConditionTable->setObjectName(QStringLiteral("ConditionTable"));
    ConditionTable->setHorizontalHeaderLabels({QStringLiteral("回答数"), QStringLiteral("正答率"),
                                               QStringLiteral("平均反応時間"), QStringLiteral("中央値"),
                                               QStringLiteral("ばらつき\n(標準偏差)")});
    ConditionTable->setVerticalHeaderLabels({QStringLiteral("一致"), QStringLiteral("不一致")});
    ConditionTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ConditionTable->setSelectionMode(QAbstractItemView::NoSelection);
    ConditionTable->setFocusPolicy(Qt::NoFocus);
    ConditionTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ConditionTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ConditionTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ConditionTable->horizontalHeader()->setHighlightSections(false);
    ConditionTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ConditionTable->verticalHeader()->setDefaultSectionSize(fm.height() + 10);
    ConditionTable->verticalHeader()->setHighlightSections(false);
    ConditionTable->setToolTip(QStringLiteral("反応時間は正しく答えた回答だけから求めています。"));
    for (int r = 0; r < 2; ++r) {
        ConditionTable->verticalHeaderItem(r)->setForeground(r == 0 ? stats::kCongruentColour
                                                                    : stats::kIncongruentColour.darker(115));
        for (int c = 0; c < ConditionColumns; ++c) {
            auto *item = new QTableWidgetItem(QStringLiteral("—"));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ConditionTable->setItem(r, c, item);
        }
    }
    const int tableHeight = ConditionTable->horizontalHeader()->sizeHint().height()
        + 2 * ConditionTable->verticalHeader()->defaultSectionSize() + 2 * ConditionTable->frameWidth() + 2;
    ConditionTable->setFixedHeight(tableHeight);
    rl->addWidget(ConditionTable);

    InterferenceLabel = new QLabel(right);
    InterferenceLabel->setObjectName(QStringLiteral("InterferenceLabel"));
    InterferenceLabel->setFont(MakeFont(kGothic, 13, true));
    SentenceLabel = new QLabel(right);
    SentenceLabel->setObjectName(QStringLiteral("SentenceLabel"));
    SentenceLabel->setWordWrap(true);
    rl->addWidget(InterferenceLabel);
    rl->addWidget(SentenceLabel);

    // The two sequence measures, side by side under the interference.
    auto *sequenceRow = new QHBoxLayout;
    sequenceRow->setSpacing(24);
    SequenceLabel = new QLabel(right);
    SequenceLabel->setObjectName(QStringLiteral("SequenceLabel"));
    PostErrorLabel = new QLabel(right);
    PostErrorLabel->setObjectName(QStringLiteral("PostErrorLabel"));
    for (QLabel *l : {SequenceLabel, PostErrorLabel}) {
        l->setFont(MakeFont(kGothic, 13, true));
        sequenceRow->addWidget(l);
    }
    sequenceRow->addStretch(1);
    rl->addLayout(sequenceRow);

    AnswerChartBox = new QWidget(right);
    AnswerChartBox->setObjectName(QStringLiteral("AnswerChartBox"));
    auto *chartLayout = new QVBoxLayout(AnswerChartBox);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(AnswerChartBox, 1);

    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({listWidth, 10000});
    Tabs->addTab(GamePage, QStringLiteral("ゲームの成績"));
}

void TStatsForm::buildModePage()
{
    ModePage = new QWidget(Tabs);
    ModePage->setObjectName(QStringLiteral("ModePage"));
    new QVBoxLayout(ModePage);
    Tabs->addTab(ModePage, QStringLiteral("モード別の推移"));
}

void TStatsForm::loadHistory()
{
    QString failure;
    if (m_history) {
        QList<game::GameSummary> games = m_history->games();
        failure = m_history->errorText();
        m_newestFirst.clear();
        m_newestFirst.reserve(games.size());
        for (auto it = games.crbegin(); it != games.crend(); ++it)
            m_newestFirst.append(*it);
    }
    m_model->setGames(&m_newestFirst);
    ListTitle->setText(QStringLiteral("これまでのゲーム（%1 回）").arg(m_newestFirst.size()));

    const bool any = !m_newestFirst.isEmpty();
    BtnAnswersCsv->setEnabled(any);
    BtnGamesCsv->setEnabled(any);
    if (!any) {
        EmptyLabel->setText(failure.isEmpty()
                                ? QStringLiteral("まだ記録がありません。ゲームを最後まで遊ぶと、ここに成績が表示されます。")
                                : QStringLiteral("成績の記録を読めませんでした。\n\n") + failure);
        Pages->setCurrentWidget(EmptyLabel);
        showGame(std::nullopt);
        return;
    }
    Pages->setCurrentWidget(Tabs);

    std::optional<game::FinishedGame> newest = m_history->latest();
    const QString newestFailure = newest ? QString() : m_history->errorText();
    int row = 0;
    if (newest) {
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
    GameList->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_selecting = false;
    GameList->scrollTo(m_model->index(row, 0));
    showGame(newest, newestFailure);
}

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
    const int row = GameList->selectionModel()->currentIndex().row();
    if (row < 0 || row >= m_newestFirst.size())
        return;
    const qint64 id = m_newestFirst[row].id;
    if (m_shown && m_shown->id == id)
        return;
    std::optional<game::FinishedGame> g = m_history->load(id);
    QString failure;
    if (!g) {
        failure = m_history->errorText();
        if (failure.isEmpty())
            failure = QStringLiteral("このゲームの記録は見つかりませんでした。");
    }
    showGame(g, failure);
}

void TStatsForm::showGame(const std::optional<game::FinishedGame> &g, const QString &failure)
{
    m_shown = g;
    if (!g) {
        GameTitle->setText(failure.isEmpty() ? QString() : QStringLiteral("このゲームを表示できません"));
        GameFacts->setText(failure);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < ConditionColumns; ++c)
                ConditionTable->item(r, c)->setText(QStringLiteral("—"));
        InterferenceLabel->setText(QStringLiteral("干渉（不一致と一致の中央値の差）：—"));
        SentenceLabel->clear();
        SequenceLabel->setText(kSequenceName + QStringLiteral("：—"));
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
    PostErrorLabel->setToolTip(PostErrorHelp()
                               + QStringLiteral("\nこのゲーム：誤答の後 %1、正答の後 %2")
                                     .arg(common::FormatMs(pe.afterError.medianMs),
                                          common::FormatMs(pe.afterCorrect.medianMs)));

    const stats::ChartData plot = stats::StatsPlots(ChartFont()).answerChart(*g);
    bool isChart = false;
    QWidget *chart = ChartOrNote(plot, AnswerChartBox, &isChart);
    setAnswerChart(chart);
    AnswerChart = isChart ? chart : nullptr;
}

void TStatsForm::setAnswerChart(QWidget *chart)
{
    // The box holds one widget: the chart of the shown game or a note.
    QLayout *l = AnswerChartBox->layout();
    while (QLayoutItem *item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    AnswerChart = nullptr;
    if (chart)
        l->addWidget(chart);
}

void TStatsForm::buildModeCharts()
{
    if (m_modeChartsBuilt)
        return;
    m_modeChartsBuilt = true;
    platform::traceEvent("stats-modes-begin");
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
        if (h.games == 0) {
            summary->setText(QStringLiteral("ゲーム数 0　最高得点 —"));
            QLabel *none = NoteLabel(QStringLiteral("このモードの記録はまだありません。"), box);
            none->setObjectName(QStringLiteral("ModeEmpty%1").arg(mode));
            bl->addWidget(none, 1);
            continue;
        }
        // The summary keeps to the last few games whatever the charts' window.
        QString text = QStringLiteral("ゲーム数 %1　最高得点 %2").arg(h.games).arg(WholeText(h.best.value_or(0.0)));
        if (h.games >= 2) {
            double recent = 0.0;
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
        sequence->setToolTip(QStringLiteral("点は 1 ゲームごとの値、線は %1 ゲームの移動平均です。\n\n%2\n\n%3")
                                 .arg(m.window)
                                 .arg(SequenceHelp(), PostErrorHelp()));
        row->addWidget(sequence, 1);
        bl->addLayout(row, 1);
    }
    platform::traceEvent("stats-modes-end");
}

QString TStatsForm::askSavePath(const QString &caption, const QString &fileName)
{
    const QString suggested = QDir::home().filePath(fileName);
    const QString filter = QStringLiteral("CSV ファイル (*.csv);;すべてのファイル (*)");
    if (g_saveFileNameHook)
        return g_saveFileNameHook(this, caption, suggested, filter);
    return QFileDialog::getSaveFileName(this, caption, suggested, filter);
}

bool TStatsForm::exportFile(const QString &path, const QString &what,
                            const std::function<ExportResult(common::CsvWriter &csv)> &writeRows)
{
    // The rows go straight into a temporary file that replaces the old one
    // only once they are all there, so the file is never held in memory
    // and a failure leaves the old file as it was.
    common::AtomicFile file(path);
    ExportResult result;
    if (file.open()) {
        common::CsvWriter csv(file.device());
        result = writeRows(csv);
        if (!csv.flush())
            file.fail(csv.errorString());
    }
    if (result.cancelled) {
        StatusLabel->setText(QStringLiteral("%1の書き出しを中止しました。").arg(what));
        return false;
    }
    if (!result.failure.isEmpty()) {
        platform::messageBox(this, QStringLiteral("%1を書き出せませんでした。\n場所: %2\n\n%3")
                                       .arg(what, QDir::toNativeSeparators(path), result.failure),
                             kCaption, platform::MsgIcon::Warning);
        return false;
    }
    if (file.failedStage() != common::AtomicFile::Stage::None || !file.commit()) {
        StatusLabel->clear();
        platform::messageBox(this, what + QStringLiteral("を書き出せませんでした。\n\n") + file.errorText(), kCaption,
                             platform::MsgIcon::Warning);
        return false;
    }
    StatusLabel->setText(QStringLiteral("%1を書き出しました：%2").arg(what, QDir::toNativeSeparators(path)));
    StatusLabel->setToolTip(QDir::toNativeSeparators(path));
    return true;
}

void TStatsForm::BtnAnswersCsvClick()
{
    if (!m_history || m_newestFirst.isEmpty())
        return;
    const QString path = askSavePath(QStringLiteral("回答をCSVに書き出す"), QStringLiteral("huevex-answers.csv"));
    if (path.isEmpty())
        return;
    // Every game's answers, oldest game first: the player's whole record,
    // read and written one game at a time. A long record takes a while: a
    // progress box shows after a moment and can stop the export.
    exportFile(path, QStringLiteral("回答のCSV"), [this](common::CsvWriter &csv) {
        const int total = int(m_newestFirst.size());
        QProgressDialog progress(QStringLiteral("回答を書き出しています…"), QStringLiteral("中止"), 0, total, this);
        progress.setWindowTitle(kCaption);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ExportResult result;
        scores::WriteAnswersCsvHeader(csv);
        int done = 0;
        for (auto it = m_newestFirst.crbegin(); it != m_newestFirst.crend() && !csv.hasError(); ++it, ++done) {
            if (done % 50 == 0) {
                progress.setValue(done);
                if (progress.wasCanceled()) {
                    result.cancelled = true;
                    break;
                }
            }
            const std::optional<game::FinishedGame> g = m_history->load(it->id);
            if (!g) {
                result.failure = m_history->errorText();
                if (result.failure.isEmpty())
                    continue; // gone meanwhile
                break;
            }
            scores::WriteAnswersCsvRows(csv, *g);
        }
        QApplication::restoreOverrideCursor();
        progress.close();
        return result;
    });
}

void TStatsForm::BtnGamesCsvClick()
{
    if (m_newestFirst.isEmpty())
        return;
    const QString path = askSavePath(QStringLiteral("ゲーム一覧をCSVに書き出す"), QStringLiteral("huevex-games.csv"));
    if (path.isEmpty())
        return;
    exportFile(path, QStringLiteral("ゲーム一覧のCSV"), [&](common::CsvWriter &csv) {
        scores::WriteGamesCsvHeader(csv);
        for (auto it = m_newestFirst.crbegin(); it != m_newestFirst.crend(); ++it)
            scores::WriteGamesCsvRow(csv, *it);
        return ExportResult();
    });
}

void TStatsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    platform::traceEvent("stats-shown");
}

void TStatsForm::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (!m_painted) {
        m_painted = true;
        platform::traceEvent("stats-paint");
    }
}
