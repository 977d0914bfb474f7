// The statistics window "成績と統計" over a real history database in a
// temporary folder: the figures it shows for the newest and a selected game,
// the empty and unreadable states, "—" instead of NaN, the charts' points and
// the CSV export through the save-dialog seam.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QLegend>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QValueAxis>
#include <QXYSeries>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "stats/ChartModule.h"
#include "platform/Modal.h"
#include "scores/History.h"
#include "scores/HistoryCsv.h"
#include "stats/StatsCharts.h"
#include "stats/StatsForm.h"

namespace {

using game::AnswerRecord;
using game::FinishedGame;

// Colour indices: 0 赤, 1 青. A congruent answer shows 赤 in red, an
// incongruent one 赤 in blue; the key is the right one when the answer is.
AnswerRecord Answer(qint64 atMs, bool congruent, bool right, qint64 intervalMs)
{
    AnswerRecord a;
    a.sinceStartMs = atMs;
    a.word = 0;
    a.ink = congruent ? 0 : 1;
    a.enterKey = congruent == right;
    a.right = right;
    a.intervalMs = intervalMs;
    a.value = (right ? 1.0 : -5.0) * 1000.0 / double(intervalMs);
    return a;
}

FinishedGame Game(const QString &started, int mode, std::vector<AnswerRecord> answers)
{
    FinishedGame g;
    g.started = QDateTime::fromString(started, Qt::ISODate);
    g.mode = mode;
    for (const AnswerRecord &a : answers) {
        g.score += a.value;
        (a.right ? g.right : g.wrong) += 1;
    }
    g.speedText = QStringLiteral("%1").arg(double(answers.size()) / 299.0, 0, 'f', 2);
    g.answers = std::move(answers);
    return g;
}

// Mode 4, older. 一致: right 400, 500, 600 ms. 不一致: right 700, 900 ms and
// one wrong (300 ms): too few right answers for an interference.
FinishedGame OlderGame()
{
    return Game(QStringLiteral("2026-03-01T20:15:00+09:00"), 4,
                {Answer(1000, true, true, 400), Answer(1500, false, true, 700), Answer(2400, true, true, 500),
                 Answer(2700, false, false, 300), Answer(3600, false, true, 900), Answer(4200, true, true, 600)});
}

// Mode 3, newest, with enough right answers for an interference. 一致:
// right 350, 375, 400, 425, 450 and one wrong (800). 不一致: right 610,
// 620, 625, 630, 640.
FinishedGame NewerGame()
{
    return Game(QStringLiteral("2026-03-02T08:05:00+09:00"), 3,
                {Answer(350, true, true, 350), Answer(960, false, true, 610), Answer(1335, true, true, 375),
                 Answer(1955, false, true, 620), Answer(2755, true, false, 800), Answer(3155, true, true, 400),
                 Answer(3780, false, true, 625), Answer(4205, true, true, 425), Answer(4835, false, true, 630),
                 Answer(5285, true, true, 450), Answer(5925, false, true, 640)});
}

using Row = std::array<const char *, TStatsForm::ConditionColumns>;

class StatsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        history = std::make_unique<scores::History>(dir.path());
        stats::setChartMakerForTest(&hvx_stats_make_chart);
        platform::setMessageBoxHook([this](const platform::MessageBoxRequest &r) {
            boxes.push_back(r);
            return int(QMessageBox::Ok);
        });
        TStatsForm::setSaveFileNameHook([this](QWidget *, const QString &caption, const QString &suggested,
                                               const QString &filter, QString *selectedFilter) {
            asked.push_back({caption, suggested});
            filters.push_back(filter);
            if (!chosenFilter.isEmpty())
                *selectedFilter = chosenFilter;
            return savePath;
        });
    }
    void TearDown() override
    {
        stats::setChartMakerForTest(nullptr);
        platform::setMessageBoxHook(nullptr);
        TStatsForm::setSaveFileNameHook(nullptr);
    }

    qint64 Save(FinishedGame g)
    {
        EXPECT_TRUE(history->save(g)) << history->errorText().toStdString();
        saved.push_back(g);
        return g.id;
    }

    std::unique_ptr<TStatsForm> Open()
    {
        auto form = std::make_unique<TStatsForm>(nullptr, history.get(), dir.filePath(QStringLiteral("studies")));
        form->show();
        return form;
    }

    static void ExpectTable(TStatsForm &form, const Row &congruent, const Row &incongruent)
    {
        const Row *rows[2] = {&congruent, &incongruent};
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < TStatsForm::ConditionColumns; ++c) {
                SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
                ASSERT_NE(form.ConditionTable->item(r, c), nullptr);
                EXPECT_EQ(form.ConditionTable->item(r, c)->text(), QString::fromUtf8((*rows[r])[c]));
            }
        }
    }

    // Points of each series of a chart view, by the series' name.
    static std::map<QString, qsizetype> PointsByName(QWidget *view)
    {
        std::map<QString, qsizetype> out;
        auto *chartView = qobject_cast<QChartView *>(view);
        if (!chartView)
            return out;
        for (QAbstractSeries *s : chartView->chart()->series())
            if (auto *xy = qobject_cast<QXYSeries *>(s))
                out[xy->name()] = xy->count();
        return out;
    }

    static QString ListText(TStatsForm &form, int row, int column)
    {
        QAbstractItemModel *m = form.GameList->model();
        return m->data(m->index(row, column)).toString();
    }

    // Every text the window shows: labels, table cells and headers, the list.
    static QStringList AllTexts(TStatsForm &form)
    {
        QStringList out;
        for (QLabel *l : form.findChildren<QLabel *>())
            out << l->text();
        for (QTableWidget *t : form.findChildren<QTableWidget *>())
            for (int r = 0; r < t->rowCount(); ++r)
                for (int c = 0; c < t->columnCount(); ++c)
                    if (t->item(r, c))
                        out << t->item(r, c)->text();
        QAbstractItemModel *m = form.GameList->model();
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c)
                out << m->data(m->index(r, c)).toString() << m->data(m->index(r, c), Qt::ToolTipRole).toString();
        return out;
    }

    static QByteArray ReadFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    QTemporaryDir dir;
    std::unique_ptr<scores::History> history;
    std::vector<FinishedGame> saved; // with their ids, oldest first
    std::vector<platform::MessageBoxRequest> boxes;
    std::vector<std::pair<QString, QString>> asked; // caption, suggested path
    std::vector<QString> filters;                   // the file types offered
    QString chosenFilter;                           // the one chosen; empty: the dialog's default
    QString savePath;
};

} // namespace

TEST_F(StatsWindow, OpensOnTheNewestGameWithItsExactFigures)
{
    const qint64 older = Save(OlderGame());
    const qint64 newer = Save(NewerGame());
    auto form = Open();

    EXPECT_EQ(form->objectName(), QStringLiteral("StatsForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("成績と統計"));
    EXPECT_EQ(form->Pages->currentWidget(), form->Tabs);
    ASSERT_TRUE(form->shownGame().has_value());
    EXPECT_EQ(form->shownGame()->id, newer);

    // The list: newest first, one row a game.
    ASSERT_EQ(form->GameList->model()->rowCount(), 2);
    EXPECT_EQ(form->GameList->currentIndex().row(), 0);
    const char *rows[2][TStatsForm::ListColumns] = {
        {"2026/03/02 08:05", "3文字3色", "14", "10", "1", "+225"},
        {"2026/03/01 20:15", "4文字4色", "-8", "5", "1", "—"},
    };
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < TStatsForm::ListColumns; ++c)
            EXPECT_EQ(ListText(*form, r, c), QString::fromUtf8(rows[r][c])) << "row " << r << " column " << c;
    EXPECT_EQ(form->listedGames().at(1).id, older);

    // Right answers' times only: 350..450 (一致) and 610..640 (不一致).
    ExpectTable(*form, {"6", "83%", "400 ms", "400 ms", "40 ms"}, {"5", "100%", "625 ms", "625 ms", "11 ms"});
    EXPECT_EQ(form->InterferenceLabel->text(), QStringLiteral("干渉（不一致と一致の中央値の差）：+225 ms"));
    EXPECT_EQ(form->SentenceLabel->text(),
              QStringLiteral("色と文字が食い違うと、答えるのに中央値で 225 ms 長くかかりました。"));
    EXPECT_EQ(form->GameTitle->text(), QStringLiteral("2026/03/02 08:05 のゲーム"));
    EXPECT_TRUE(form->GameFacts->text().startsWith(QStringLiteral("3文字3色モード　得点 14　正答 10　誤答 1")))
        << form->GameFacts->text().toStdString();
    // Eleven answers are too few for the two sequence measures.
    EXPECT_EQ(form->SequenceLabel->text(), QStringLiteral("一致系列効果：—"));
    EXPECT_EQ(form->PostErrorLabel->text(), QStringLiteral("エラー後減速：—"));

    // Every answer on the chart: right ones by condition, wrong ones apart.
    ASSERT_NE(form->AnswerChart, nullptr);
    // Each condition's median is a line of two points across the game.
    const std::map<QString, qsizetype> expected = {{QStringLiteral("一致"), 5}, {QStringLiteral("不一致"), 5},
                                                   {QStringLiteral("誤答"), 1}, {QStringLiteral("一致の中央値"), 2}, {QStringLiteral("不一致の中央値"), 2}};
    EXPECT_EQ(PointsByName(form->AnswerChart), expected);
    EXPECT_EQ(form->findChildren<QChartView *>().size(), 1); // the second tab waits until shown
}

TEST_F(StatsWindow, SelectingAnotherGameShowsItsFigures)
{
    const qint64 older = Save(OlderGame());
    Save(NewerGame());
    auto form = Open();

    form->selectRow(1);
    ASSERT_TRUE(form->shownGame().has_value());
    EXPECT_EQ(form->shownGame()->id, older);
    ExpectTable(*form, {"3", "100%", "500 ms", "500 ms", "100 ms"}, {"3", "66%", "800 ms", "800 ms", "141 ms"});
    EXPECT_EQ(form->InterferenceLabel->text(), QStringLiteral("干渉（不一致と一致の中央値の差）：—"));
    EXPECT_EQ(form->SentenceLabel->text(),
              QStringLiteral("比べるには一致と不一致のそれぞれに 5 問以上の正解が要ります（一致 3 問、不一致 2 問）。"));
    EXPECT_EQ(form->GameTitle->text(), QStringLiteral("2026/03/01 20:15 のゲーム"));
    const std::map<QString, qsizetype> expected = {{QStringLiteral("一致"), 3}, {QStringLiteral("不一致"), 2},
                                                   {QStringLiteral("誤答"), 1}, {QStringLiteral("一致の中央値"), 2}, {QStringLiteral("不一致の中央値"), 2}};
    EXPECT_EQ(PointsByName(form->AnswerChart), expected);
    // The previous game's chart is gone, not stacked under the new one.
    EXPECT_EQ(form->findChildren<QChartView *>().size(), 1);

    // And back, with the keyboard's current row as with a click.
    form->GameList->setCurrentIndex(form->GameList->model()->index(0, 2));
    EXPECT_EQ(form->shownGame()->id, form->listedGames().at(0).id);
    ExpectTable(*form, {"6", "83%", "400 ms", "400 ms", "40 ms"}, {"5", "100%", "625 ms", "625 ms", "11 ms"});
}

// A game worked out by hand. After a first 一致: five rounds of 一致 400,
// 不一致 610, 不一致 550, 一致 450 ms, then five rounds of a wrong answer,
// a right 一致 at 700 and another at 500 ms.
//   一致→一致 400 x5 and 500 x5 (median 450), 一致→不一致 610: interference
//   after 一致 160; 不一致→一致 450, 不一致→不一致 550: 100. Sequence +60.
//   After an error 700; after a right answer 400..610 (25, median 500): +200.
TEST_F(StatsWindow, SequenceMeasuresShowBesideTheInterference)
{
    std::vector<AnswerRecord> answers;
    qint64 at = 0;
    auto add = [&](bool congruent, bool right, qint64 ms) { answers.push_back(Answer(at += ms, congruent, right, ms)); };
    add(true, true, 400);
    for (int k = 0; k < 5; ++k) {
        add(true, true, 400);
        add(false, true, 610);
        add(false, true, 550);
        add(true, true, 450);
    }
    for (int k = 0; k < 5; ++k) {
        add(true, false, 300);
        add(true, true, 700);
        add(true, true, 500);
    }
    Save(Game(QStringLiteral("2026-03-04T19:00:00+09:00"), 4, answers));
    auto form = Open();
    EXPECT_EQ(form->SequenceLabel->text(), QStringLiteral("一致系列効果：+60 ms"));
    EXPECT_EQ(form->PostErrorLabel->text(), QStringLiteral("エラー後減速：+200 ms"));
    // The tooltips say what the figures mean and what they come from.
    EXPECT_TRUE(form->SequenceLabel->toolTip().contains(QStringLiteral("一致の後の干渉 +160 ms、不一致の後の干渉 +100 ms")))
        << form->SequenceLabel->toolTip().toStdString();
    EXPECT_TRUE(form->PostErrorLabel->toolTip().contains(QStringLiteral("誤答の後 700 ms、正答の後 500 ms")))
        << form->PostErrorLabel->toolTip().toStdString();

    // Over time, on the second tab: one dot of each for this game.
    form->Tabs->setCurrentWidget(form->ModePage);
    QWidget *chart = form->findChild<QWidget *>(QStringLiteral("SequenceChart4"));
    ASSERT_NE(chart, nullptr);
    const auto points = PointsByName(chart);
    EXPECT_EQ(points.at(QStringLiteral("一致系列効果")), 1);
    EXPECT_EQ(points.at(QStringLiteral("エラー後減速")), 1);
}

// A game of 300 answers with one 8-second pause, as the chart view draws
// it: the reaction-time axis follows the answers and the pause sits at its
// top as one cut mark. With HVX_SHOT_DIR set, pictures of both tabs are
// saved there.
TEST_F(StatsWindow, APauseIsDrawnAtTheTopWithoutStretchingTheAxis)
{
    std::mt19937 gen(20261216);
    for (int g = 0; g < 3; ++g) {
        std::vector<AnswerRecord> answers;
        qint64 at = 0;
        for (int i = 0; i < 300; ++i) {
            const bool congruent = gen() % 4 == 0;
            const bool right = gen() % 20 != 0;
            const qint64 ms = g == 2 && i == 150 ? 8000 : qint64((congruent ? 520 : 640) + gen() % 230);
            answers.push_back(Answer(at += ms, congruent, right, ms));
        }
        Save(Game(QStringLiteral("2026-03-0%1T20:00:00+09:00").arg(g + 5), 4, answers));
    }
    auto form = Open();
    form->resize(980, 680);
    auto *view = qobject_cast<QChartView *>(form->AnswerChart);
    ASSERT_NE(view, nullptr);
    const auto axes = view->chart()->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    auto *y = qobject_cast<QValueAxis *>(axes.first());
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->min(), 0.0);
    EXPECT_EQ(y->max(), 1000.0);
    const auto points = PointsByName(form->AnswerChart);
    EXPECT_EQ(points.at(QStringLiteral("範囲外（上端）")), 1);
    EXPECT_EQ(points.at(QStringLiteral("一致の中央値")), 2);
    EXPECT_EQ(points.at(QStringLiteral("不一致の中央値")), 2);

    // The legend draws each marker as the chart does: the medians as pieces
    // of dashed line in their colours, the pause as a triangle, not squares.
    QList<QGraphicsItem *> items = view->chart()->legend()->childItems();
    std::vector<QColor> dashes;
    int triangles = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        QGraphicsItem *item = items[i];
        items += item->childItems();
        if (!item->isVisible())
            continue;
        if (auto *line = dynamic_cast<QGraphicsLineItem *>(item)) {
            if (line->pen().style() == Qt::DashLine && line->line().length() > 2 * line->pen().widthF())
                dashes.push_back(line->pen().color());
        } else if (auto *shape = dynamic_cast<QGraphicsPolygonItem *>(item)) {
            const QPolygonF corners = shape->polygon();
            if ((corners.size() == 3 || (corners.size() == 4 && corners.isClosed()))
                && shape->brush().color() == QColor(0x55, 0x55, 0x55))
                ++triangles;
        }
    }
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_NE(dashes[0], dashes[1]);
    EXPECT_EQ(triangles, 1);

    const QString shots = qEnvironmentVariable("HVX_SHOT_DIR");
    if (!shots.isEmpty()) {
        form->grab().save(QDir(shots).filePath(QStringLiteral("stats-pause.png")));
        form->Tabs->setCurrentWidget(form->ModePage);
        QCoreApplication::sendPostedEvents(); // lays out the charts just made
        form->grab().save(QDir(shots).filePath(QStringLiteral("stats-pause-modes.png")));
    }
}

TEST_F(StatsWindow, EmptyAndUnreadableHistories)
{
    struct Case {
        const char *label;
        QByteArray file; // history.sqlite's bytes; null: no file
        const char *startsWith;
    } cases[] = {
        {"no database yet", QByteArray(),
         "まだ記録がありません。ゲームを最後まで遊ぶと、ここに成績が表示されます。"},
        {"not a database", QByteArray(4096, 'x'), "成績の記録を読めませんでした。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir own;
        if (!c.file.isNull()) {
            QFile f(own.filePath(QStringLiteral("history.sqlite")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        scores::History h(own.path());
        TStatsForm form(nullptr, &h, own.filePath(QStringLiteral("studies")));
        form.show();
        EXPECT_EQ(form.Pages->currentWidget(), form.EmptyLabel);
        EXPECT_TRUE(form.EmptyLabel->isVisible());
        EXPECT_TRUE(form.EmptyLabel->text().startsWith(QString::fromUtf8(c.startsWith)))
            << form.EmptyLabel->text().toStdString();
        if (!c.file.isNull()) // the player is told where
            EXPECT_TRUE(form.EmptyLabel->text().contains(own.filePath(QStringLiteral("history.sqlite"))))
                << form.EmptyLabel->text().toStdString();
        EXPECT_FALSE(form.shownGame().has_value());
        EXPECT_FALSE(form.BtnAnswersCsv->isEnabled());
        EXPECT_FALSE(form.BtnGamesCsv->isEnabled());
        EXPECT_TRUE(form.BtnClose->isEnabled());
        EXPECT_TRUE(form.findChildren<QChartView *>().isEmpty());
    }
}

TEST_F(StatsWindow, NothingToMeasureShowsDashesAndNeverNaN)
{
    struct Case {
        const char *label;
        std::vector<AnswerRecord> answers;
        Row congruent, incongruent;
        const char *sentence;
        std::map<QString, qsizetype> points;
    } cases[] = {
        {"no answers", {}, {"0", "—", "—", "—", "—"}, {"0", "—", "—", "—", "—"},
         "回答がないため、比べられません。",
         {{QStringLiteral("一致"), 0}, {QStringLiteral("不一致"), 0}, {QStringLiteral("誤答"), 0}, {QStringLiteral("一致の中央値"), 0}, {QStringLiteral("不一致の中央値"), 0}}},
        {"only wrong answers",
         {Answer(900, true, false, 900), Answer(1500, false, false, 600), Answer(2000, false, false, 500)},
         {"1", "0%", "—", "—", "—"}, {"2", "0%", "—", "—", "—"}, "正解がないため、比べられません。",
         {{QStringLiteral("一致"), 0}, {QStringLiteral("不一致"), 0}, {QStringLiteral("誤答"), 3}, {QStringLiteral("一致の中央値"), 0}, {QStringLiteral("不一致の中央値"), 0}}},
        {"one right answer a condition: no spread, nothing to compare",
         {Answer(700, true, true, 700), Answer(1500, false, true, 800)},
         {"1", "100%", "700 ms", "700 ms", "—"}, {"1", "100%", "800 ms", "800 ms", "—"},
         "比べるには一致と不一致のそれぞれに 5 問以上の正解が要ります（一致 1 問、不一致 1 問）。",
         {{QStringLiteral("一致"), 1}, {QStringLiteral("不一致"), 1}, {QStringLiteral("誤答"), 0}, {QStringLiteral("一致の中央値"), 2}, {QStringLiteral("不一致の中央値"), 2}}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir own;
        scores::History h(own.path());
        FinishedGame g = Game(QStringLiteral("2026-03-03T12:00:00+09:00"), 4, c.answers);
        ASSERT_TRUE(h.save(g)) << h.errorText().toStdString();
        TStatsForm form(nullptr, &h, own.filePath(QStringLiteral("studies")));
        form.show();
        ExpectTable(form, c.congruent, c.incongruent);
        EXPECT_EQ(form.SentenceLabel->text(), QString::fromUtf8(c.sentence));
        EXPECT_EQ(PointsByName(form.AnswerChart), c.points);
        // Both tabs, every text: no "nan" or "inf" anywhere.
        form.Tabs->setCurrentWidget(form.ModePage);
        ASSERT_TRUE(form.modeChartsBuilt());
        for (const QString &t : AllTexts(form)) {
            EXPECT_FALSE(t.contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << t.toStdString();
            EXPECT_FALSE(t.contains(QStringLiteral("inf"), Qt::CaseInsensitive)) << t.toStdString();
        }
    }
}

TEST_F(StatsWindow, ModeTabIsBuiltWhenFirstShownWithEachModesGames)
{
    Save(OlderGame());
    Save(NewerGame());
    FinishedGame third = OlderGame();
    third.started = third.started.addDays(2);
    Save(third);
    auto form = Open();
    EXPECT_FALSE(form->modeChartsBuilt());
    EXPECT_EQ(form->findChild<QWidget *>(QStringLiteral("ScoreChart4")), nullptr);

    form->Tabs->setCurrentWidget(form->ModePage);
    ASSERT_TRUE(form->modeChartsBuilt());
    struct {
        int mode;
        const char *summary;
        qsizetype games, interferences;
    } modes[] = {{4, "ゲーム数 2　最高得点 -8", 2, 0}, {3, "ゲーム数 1　最高得点 14", 1, 1}};
    for (const auto &m : modes) {
        SCOPED_TRACE(m.mode);
        auto *summary = form->findChild<QLabel *>(QStringLiteral("ModeSummary%1").arg(m.mode));
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->text().startsWith(QString::fromUtf8(m.summary))) << summary->text().toStdString();
        const auto scores = PointsByName(form->findChild<QWidget *>(QStringLiteral("ScoreChart%1").arg(m.mode)));
        EXPECT_EQ(scores.at(QStringLiteral("得点")), m.games);
        EXPECT_EQ(scores.at(QStringLiteral("移動平均（10 ゲーム）")), m.games);
        const auto interference =
            PointsByName(form->findChild<QWidget *>(QStringLiteral("InterferenceChart%1").arg(m.mode)));
        EXPECT_EQ(interference.at(QStringLiteral("干渉")), m.interferences);
    }

    // A mode never played says so instead of drawing empty charts.
    QTemporaryDir own;
    scores::History h(own.path());
    FinishedGame only4 = OlderGame();
    ASSERT_TRUE(h.save(only4));
    TStatsForm one(nullptr, &h, own.filePath(QStringLiteral("studies")));
    one.show();
    one.Tabs->setCurrentWidget(one.ModePage);
    EXPECT_NE(one.findChild<QLabel *>(QStringLiteral("ModeEmpty3")), nullptr);
    EXPECT_EQ(one.findChild<QWidget *>(QStringLiteral("ScoreChart3")), nullptr);
    EXPECT_NE(one.findChild<QWidget *>(QStringLiteral("ScoreChart4")), nullptr);
}

TEST_F(StatsWindow, ExportsEveryAnswerAndTheGameListAsCsv)
{
    // More games than the export reads at a time, so that batches join
    // under one header row.
    for (int i = 0; i < 203; ++i) {
        FinishedGame g = Game(QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone(9 * 3600))
                                  .addSecs(600 * i)
                                  .toString(Qt::ISODate),
                              i % 2 ? 3 : 4, {Answer(500, i % 3 == 0, i % 5 != 0, 400 + i)});
        Save(g);
    }
    auto form = Open();
    QList<FinishedGame> all(saved.begin(), saved.end());

    savePath = dir.filePath(QStringLiteral("answers.csv"));
    form->BtnAnswersCsv->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second, QDir::home().filePath(QStringLiteral("huevex-answers.csv")));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadFile(savePath), scores::AnswersCsv(all));

    savePath = dir.filePath(QStringLiteral("games.csv"));
    form->BtnGamesCsv->click();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].second, QDir::home().filePath(QStringLiteral("huevex-games.csv")));
    QList<game::GameSummary> summaries;
    for (const FinishedGame &g : all)
        summaries.append(game::SummaryOf(g));
    EXPECT_EQ(ReadFile(savePath), scores::GamesCsv(summaries));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(form->StatusLabel->text().contains(QDir::toNativeSeparators(savePath)));

    // Both kinds of UTF-8 are offered; the one for spreadsheets begins
    // with the byte-order mark and is otherwise the same file.
    ASSERT_EQ(filters.size(), 2u);
    for (const QString &filter : filters) {
        EXPECT_TRUE(filter.startsWith(TStatsForm::CsvFilter() + u';')) << filter.toStdString();
        EXPECT_TRUE(filter.contains(TStatsForm::CsvWithByteOrderMarkFilter())) << filter.toStdString();
    }
    chosenFilter = TStatsForm::CsvWithByteOrderMarkFilter();
    savePath = dir.filePath(QStringLiteral("answers-bom.csv"));
    form->BtnAnswersCsv->click();
    EXPECT_EQ(ReadFile(savePath), "\xEF\xBB\xBF" + scores::AnswersCsv(all));
    savePath = dir.filePath(QStringLiteral("games-bom.csv"));
    form->BtnGamesCsv->click();
    EXPECT_EQ(ReadFile(savePath), "\xEF\xBB\xBF" + scores::GamesCsv(summaries));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StatsWindow, ExportCancelledOrIntoAnUnwritableFolder)
{
    Save(OlderGame());
    auto form = Open();

    // Cancelled: nothing written, nothing said.
    savePath.clear();
    form->BtnAnswersCsv->click();
    form->BtnGamesCsv->click();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(boxes.empty());

    // A folder that cannot exist: its parent is a file (this holds for root too).
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (QPushButton *button : {form->BtnAnswersCsv, form->BtnGamesCsv}) {
        SCOPED_TRACE(button->objectName().toStdString());
        boxes.clear();
        savePath = dir.filePath(QStringLiteral("not-a-folder/out.csv"));
        button->click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Warning);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("成績と統計"));
        EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(savePath))) << boxes[0].text.toStdString();
        EXPECT_FALSE(QFile::exists(savePath));
    }
}

TEST_F(StatsWindow, WithoutTheChartModuleTheFiguresStillShow)
{
    Save(OlderGame());
    stats::setChartMakerForTest(nullptr); // the module is not beside this test program
    auto form = Open();
    EXPECT_EQ(form->AnswerChart, nullptr);
    auto *note = form->findChild<QLabel *>(QStringLiteral("AnswerChartNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains(stats::ChartModuleFileName())) << note->text().toStdString();
    ExpectTable(*form, {"3", "100%", "500 ms", "500 ms", "100 ms"}, {"3", "66%", "800 ms", "800 ms", "141 ms"});
}
