// The statistics window's two pages as they are laid out.
#include "stats/StatsForm.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "widgets/Widgets.h"
#include "stats/GameListModel.h"
#include "stats/StatsPlots.h"
#include "stats/StatsTexts.h"

using namespace stats;

// Creates the first tab's widgets without any data; loadHistory and showGame fill them later. It
// has to run before buildModePage, as the order of the calls is the order of the tabs.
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
    // Comes before the connection to selectionModel() below, because setModel() gives the view a
    // new selection model and a connection to an earlier one would stay silent.
    GameList->setModel(m_model);
    // Fixed row heights and column widths: nothing is measured per row, so
    // the list opens as fast with ten thousand games as with ten.
    const QFontMetrics fm(font());
    // fm measures the window's own font, so the constructor must set that before calling this, or
    // rows and columns are sized for another font.
    SetUpList(GameList, fm.height() + 6);
    // Not needed: the minimum width below leaves room for the columns, and the last one takes what
    // remains.
    GameList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView *h = GameList->horizontalHeader();
    // Sets every column at once, so the stretch mode of the last column has to be given after it.
    h->setSectionResizeMode(QHeaderView::Fixed);
    const int pad = 14;
    // Each width is that of a sample text plus the padding: a sample of 110 pixels makes a column
    // of 124. A longer text would not widen its column.
    h->resizeSection(ColWhen, fm.horizontalAdvance(QStringLiteral("2026/12/31 23:59")) + pad);
    h->resizeSection(ColMode, fm.horizontalAdvance(QStringLiteral("4文字4色")) + pad);
    h->resizeSection(ColScore, fm.horizontalAdvance(QStringLiteral("-0000")) + pad);
    h->resizeSection(ColRight, fm.horizontalAdvance(QStringLiteral("0000")) + pad);
    h->resizeSection(ColWrong, fm.horizontalAdvance(QStringLiteral("0000")) + pad);
    h->setSectionResizeMode(ColInterference, QHeaderView::Stretch);
    int listWidth = 0;
    // Adds up the columns before ColInterference, which must therefore stay the last one. Columns
    // of 124, 70, 50, 42 and 42 give 328; a heading of 60 with 14 and 22 more makes the minimum
    // 424.
    for (int c = 0; c < ColInterference; ++c)
        listWidth += h->sectionSize(c);
    listWidth += fm.horizontalAdvance(QStringLiteral("干渉(ms)")) + pad + 22; // and the scroll bar
    GameList->setMinimumWidth(listWidth);
    leftLayout->addWidget(GameList, 1);
    // currentRowChanged also follows the arrow keys and stays quiet when only the column changes.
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

    ConditionTable = new QTableWidget(right);
    ConditionTable->setObjectName(QStringLiteral("ConditionTable"));
    // The headings must stand in the order of ConditionColumn, because showGame fills the cells by
    // those numbers.
    SetUpConditionTable(ConditionTable,
                        {QStringLiteral("回答数"), QStringLiteral("正答率"), QStringLiteral("平均反応時間"),
                         QStringLiteral("中央値"), QStringLiteral("ばらつき\n(標準偏差)")},
                        fm.height() + 10);
    ConditionTable->setToolTip(QStringLiteral("反応時間は正しく答えた回答だけから求めています。"));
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
    // Takes the spare width, so the two labels stay together at the left.
    sequenceRow->addStretch(1);
    rl->addLayout(sequenceRow);

    AnswerChartBox = new QWidget(right);
    AnswerChartBox->setObjectName(QStringLiteral("AnswerChartBox"));
    // setAnswerChart fetches this layout from the box and uses it unchecked, so it must exist
    // before the first showGame. It stays empty until then.
    auto *chartLayout = new QVBoxLayout(AnswerChartBox);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(AnswerChartBox, 1);

    // Adding them in this order makes the list index 0 and the details index 1, which the stretch
    // factors and sizes below count on.
    split->addWidget(left);
    split->addWidget(right);
    // When the window is resized, the details take the change and the list keeps its width.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // QSplitter treats sizes that do not fit as proportions. With a listWidth of 424 in a width of
    // 960 the list's share would be about 39 pixels, so its minimum width holds and the details
    // get the rest.
    split->setSizes({listWidth, 10000});
    Tabs->addTab(GamePage, QStringLiteral("ゲームの成績"));
}

// Adds only an empty page, which keeps the opening of the window free of the charts' cost;
// buildModeCharts fills it.
void TStatsForm::buildModePage()
{
    ModePage = new QWidget(Tabs);
    ModePage->setObjectName(QStringLiteral("ModePage"));
    // The layout installs itself on the page, which then owns it; buildModeCharts gets it back
    // through ModePage->layout().
    new QVBoxLayout(ModePage);
    Tabs->addTab(ModePage, QStringLiteral("モード別の推移"));
}
