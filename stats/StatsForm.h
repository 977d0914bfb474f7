#pragma once

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

#include "game/AnswerLog.h"
#include "game/Stats.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTableWidget;
class QVBoxLayout;
namespace common {
class CsvWriter;
}
namespace scores {
class History;
}
namespace stats {
class StudySessionsPage;
}

// The window "成績と統計": the player's finished games, newest first, with
// the figures of the one selected (reaction times of words whose ink agrees
// or not, and a chart of every answer), each mode's scores and interference
// over the games, and the CSV export of the record.
//
// A third tab lists the study sessions under the studies folder, apart
// from the games (stats/StudySessionsPage.h).
//
// The history database is read when the window opens; the charts come from
// the chart module (stats/StatsCharts.h), those of the second tab only when
// it is first shown; the study sessions are read when their tab is first
// shown.
class TStatsForm : public QDialog {
    Q_OBJECT
public:
    // studiesRoot: the folder the study window writes its studies under;
    // empty for its default (study::DefaultStudiesRoot()).
    TStatsForm(QWidget *owner, scores::History *history, const QString &studiesRoot = QString());
    ~TStatsForm() override;

    // The whole window: the empty or error note, or the tabs.
    QStackedWidget *Pages = nullptr;
    QLabel *EmptyLabel = nullptr;
    QTabWidget *Tabs = nullptr;

    // 「ゲームの成績」
    QWidget *GamePage = nullptr;
    QLabel *ListTitle = nullptr;
    QTableView *GameList = nullptr;
    QLabel *GameTitle = nullptr;
    QLabel *GameFacts = nullptr;
    QTableWidget *ConditionTable = nullptr; // rows 一致, 不一致
    QLabel *InterferenceLabel = nullptr;
    QLabel *SentenceLabel = nullptr;
    QLabel *SequenceLabel = nullptr;        // 一致系列効果
    QLabel *PostErrorLabel = nullptr;       // エラー後減速
    QWidget *AnswerChartBox = nullptr;      // holds the chart (or a note)
    QWidget *AnswerChart = nullptr;         // the chart view, or nullptr

    // 「モード別の推移」: filled when first shown.
    QWidget *ModePage = nullptr;

    // 「研究モード」: the study sessions, read when first shown.
    stats::StudySessionsPage *StudyPage = nullptr;

    QPushButton *BtnAnswersCsv = nullptr;
    QPushButton *BtnGamesCsv = nullptr;
    QPushButton *BtnClose = nullptr;
    QLabel *StatusLabel = nullptr;

    // Columns of the game list and of the condition table.
    enum ListColumn { ColWhen, ColMode, ColScore, ColRight, ColWrong, ColInterference, ListColumns };
    enum ConditionColumn { ColAnswers, ColAccuracy, ColMean, ColMedian, ColSd, ConditionColumns };

    // The game the first tab shows (none in the empty state).
    const std::optional<game::FinishedGame> &shownGame() const { return m_shown; }
    // Every game listed, newest first.
    const QList<game::GameSummary> &listedGames() const { return m_newestFirst; }
    // Shows the game of that list row (0 is the newest).
    void selectRow(int row);
    bool modeChartsBuilt() const { return m_modeChartsBuilt; }

    void BtnAnswersCsvClick();
    void BtnGamesCsvClick();

    // The save dialog of the CSV export; tests answer it with a path (an
    // empty one cancels) and the file type chosen in it. Pass nullptr to
    // restore QFileDialog.
    using SaveFileNameHook = std::function<QString(QWidget *parent, const QString &caption, const QString &suggestedPath,
                                                   const QString &filter, QString *selectedFilter)>;
    static void setSaveFileNameHook(SaveFileNameHook hook);
    // The save dialog's file types: plain UTF-8 (the default, what other
    // programs read), and UTF-8 after a byte-order mark, by which a
    // spreadsheet that assumes a Japanese Windows code page knows UTF-8.
    static QString CsvFilter();
    static QString CsvWithByteOrderMarkFilter();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class GameListModel;

    void buildGamePage();
    void buildModePage();
    void buildModeCharts();
    void loadHistory();
    void showGame(const std::optional<game::FinishedGame> &game, const QString &failure = QString());
    void setAnswerChart(QWidget *chart);
    void selectionChanged();
    // The path chosen in the save dialog (empty: cancelled), and whether the
    // file begins with a UTF-8 byte-order mark.
    QString askSavePath(const QString &caption, const QString &fileName, bool *byteOrderMark);
    // What writing an export's rows came to besides the file's own errors.
    struct ExportResult {
        bool cancelled = false;
        QString failure; // reading the history failed: why
    };
    // Writes the CSV file at path with writeRows, after a byte-order mark
    // when asked, and says how it went; what names the file in messages
    // ("回答のCSV").
    bool exportFile(const QString &path, bool byteOrderMark, const QString &what,
                    const std::function<ExportResult(common::CsvWriter &csv)> &writeRows);

    scores::History *m_history = nullptr;
    QString m_studiesRoot;
    GameListModel *m_model = nullptr;
    QList<game::GameSummary> m_newestFirst;
    std::optional<game::FinishedGame> m_shown;
    bool m_modeChartsBuilt = false;
    bool m_painted = false;
    bool m_selecting = false;
};
