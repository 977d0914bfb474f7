#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "common/StroopFigures.h"
#include "study/SessionReader.h"

class QLabel;
class QStackedWidget;
class QTableWidget;

namespace stats {

// The statistics window's tab 「研究モード」: the study sessions under the
// studies folder (every study the study window wrote there), newest first,
// apart from the games, and the figures of the one selected: per
// condition, the interference, the congruency sequence effect with and
// without repeats, post-error slowing both ways, and the split-half
// reliability of its study. The figures are the study library's summary
// of the session's test trials (study::SummaryOf), the same as its files.
//
// The sessions' files are read when the page is first shown, so that the
// window opens as fast with many sessions as with none.
class StudySessionsPage : public QWidget {
    Q_OBJECT
public:
    StudySessionsPage(const QString &studiesRoot, QWidget *parent);

    // Whether the studies folder holds any session record. Lists folders
    // only; no file is read.
    static bool AnySessionsIn(const QString &studiesRoot);

    // Reads the sessions and shows the newest; once (showing the page the
    // first time does it).
    void load();
    bool isLoaded() const { return m_loaded; }
    // Shows the session of that list row (0 is the newest).
    void selectRow(int row);

    // A session as listed, with its study.
    struct Listed {
        study::SessionData data;
        QString studyFolder;
        common::SplitHalf reliability; // of its study's complete sessions
    };
    // Every session listed, newest first.
    const std::vector<Listed> &sessions() const { return m_sessions; }

    // The empty note, or the list with the selected session.
    QStackedWidget *Pages = nullptr;
    QLabel *EmptyLabel = nullptr;
    QWidget *ListPage = nullptr;
    QLabel *ListTitle = nullptr;
    QTableWidget *SessionList = nullptr;
    QLabel *ProblemLabel = nullptr;   // the sessions that could not be read
    QLabel *SessionTitle = nullptr;
    QLabel *SessionFacts = nullptr;
    QTableWidget *ConditionTable = nullptr; // rows 一致, 不一致
    QLabel *InterferenceLabel = nullptr;
    QLabel *SequenceLabel = nullptr;        // 一致系列効果, with and without repeats
    QLabel *PostErrorLabel = nullptr;       // エラー後減速, both ways
    QLabel *ReliabilityLabel = nullptr;     // 折半信頼性 of the study

    enum ListColumn { ColParticipant, ColSession, ColWhen, ColStudy, ColStatus, ListColumns };
    enum ConditionColumn { ColTrials, ColAccuracy, ColMean, ColMedian, ConditionColumns };

    // "完了", "未完了（中止）", "未完了"
    static QString StatusText(study::SessionStatus status);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showSession(int row);
    QString emptyText(const QStringList &problems) const;

    QString m_root;
    std::vector<Listed> m_sessions;
    bool m_loaded = false;
};

} // namespace stats
