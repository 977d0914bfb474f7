// The statistics window's tab of study sessions over a private studies
// folder written by the study library's own session writer: listed apart
// from the games and read only when the tab is first shown, the figures of
// a session equal to those its record and the study's summary.tsv hold,
// stopped and unfinished sessions marked, damaged files reported.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "common/Formats.h"
#include "game/Stats.h"
#include "scores/History.h"
#include "stats/StatsForm.h"
#include "stats/StatsTexts.h"
#include "stats/StudySessionsPage.h"
#include "study/Session.h"

namespace {

using stats::StudySessionsPage;
using study::SessionStatus;

// A participant's answers: mostly right, every ninth wrong, every
// thirteenth without a key; slower on incongruent trials by an amount that
// grows with the participant's number, so that the study's sessions differ
// in their interference and the study has a split-half reliability.
study::TrialResult Answered(const study::Trial &trial, int n, int participant)
{
    // The result starts with its default values; a trial without a key leaves answer and rtMs
    // untouched, so it counts as a timeout.
    study::TrialResult r;
    r.trial = trial;
    if (n % 13 != 12) {
        // Choosing the key takes two steps: decide whether the participant is right, then which
        // key that means. The comparison yields Agree when both sides are equal, so a wrong answer
        // to a trial whose correct answer is Differ gives false == false and thus Agree.
        const bool right = n % 9 != 8;
        r.answer = right == (trial.correctAnswer() == study::Answer::Agree) ? study::Answer::Agree
                                                                             : study::Answer::Differ;
        // The term (n * 53) % 120 spreads the times without randomness, so a run can be repeated
        // exactly. Participant 1 on incongruent trial n = 3 gets 420 + 25 + 50 + 39 + 0.25 =
        // 534.25 ms. The added cost of incongruence is 50 ms for participant 1 and 130 ms for
        // participant 5.
        r.rtMs = 420.0 + 25.0 * participant + (trial.congruent() ? 0.0 : 30.0 + 20.0 * participant)
            + (n * 53) % 120 + 0.25;
    }
    // Onsets lie 2000 ms apart, while the slowest answer, from participant 6, stays below 840 ms,
    // so an answer comes before the next onset.
    r.onsetMs = 1000.0 + 2000.0 * n;
    r.onsetSource = study::OnsetSource::X11Present;
    r.frameIntervalMs = 16.667;
    r.missedFrames = n % 29 == 28 ? 1 : 0;
    return r;
}

// What Write put on disk, kept in writing order. The page lists sessions newest first, so an index
// into this list is not a row of the table; use RowOf to get from one to the other.
struct Written {
    QString participant;
    int session;
    SessionStatus ending;
    int trials; // written
};

// googletest builds a new fixture for each test, so each starts with its own empty temporary
// folder. Tests write their sessions and games first and call Open afterwards, because the page
// reads the disk when its tab is shown.
class StudyTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the bodies may rely on a
        // valid folder, a loaded protocol and a history.
        ASSERT_TRUE(dir.isValid());
        const study::ProtocolResult loaded = study::LoadProtocol(QStringLiteral(HVX_STUDY_EXAMPLE));
        ASSERT_TRUE(loaded.protocol.has_value()) << loaded.error.text().toStdString();
        protocol = *loaded.protocol;
        // The history is made here because its path depends on dir. It lies beside the studies
        // folder, not inside it, so neither store finds the other's files.
        history = std::make_unique<scores::History>(dir.filePath(QStringLiteral("history")));
    }

    QString root() const { return dir.filePath(QStringLiteral("studies")); }
    // Needs the protocol loaded by SetUp, since the folder's name is derived from the study's
    // name.
    QString studyFolder() const { return root() + u'/' + study::StudyFolderName(protocol.name); }

    // One session; a complete or stopped one is finished, an incomplete one
    // left as a killed program leaves it. Stopped and incomplete sessions
    // end half way through their trials.
    void Write(const QString &participant, int number, int p, SessionStatus ending, int hoursLater)
    {
        // The writer is local to this call. For an incomplete session it goes out of scope without
        // finish(), which is what leaves the files unfinished.
        study::Session session;
        // Hours count from 09:00 on 2 March at a fixed UTC+9, so the times are independent of
        // daylight saving: 5 gives 14:00 the same day, 25 gives 10:00 on 3 March.
        const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone(9 * 3600)).addSecs(3600 * hoursLater);
        ASSERT_TRUE(session.open(studyFolder(), participant, number, protocol, quint32(100 + hoursLater),
                                 {QStringLiteral("xcb"), QSize(1280, 1024), QSize(1280, 1024), 60.0}, start))
            << session.errorText().toStdString();
        // The seed must be the one passed to open(), so that the trials appended are those the
        // recorded seed stands for.
        std::vector<study::Trial> trials = study::MakeTrials(protocol, quint32(100 + hoursLater));
        if (ending != SessionStatus::Complete)
            trials.resize(trials.size() / 2);
        for (std::size_t i = 0; i < trials.size(); ++i)
            ASSERT_TRUE(session.append(Answered(trials[i], int(i), p)));
        // A fatal assertion leaves just this helper, not the calling test. The entry in written is
        // added last, so a session that failed on the way is not counted there.
        if (ending != SessionStatus::Incomplete)
            ASSERT_TRUE(session.finish(ending));
        written.push_back({participant, number, ending, int(trials.size())});
    }

    // Five complete sessions, then a stopped one and one never finished.
    void WriteStudy()
    {
        // The participant's number doubles as the hour offset and as the strength of the
        // interference, giving five sessions with distinct dates and distinct effects.
        for (int p = 1; p <= 5; ++p)
            Write(QStringLiteral("P0%1").arg(p), 1, p, SessionStatus::Complete, p);
        // The later offsets, 24 and 25 hours, put these two at the top of a newest-first list. P01
        // now has two sessions, so a lookup by participant alone would be ambiguous.
        Write(QStringLiteral("P01"), 2, 1, SessionStatus::Stopped, 24);
        Write(QStringLiteral("P06"), 1, 6, SessionStatus::Incomplete, 25);
    }

    // The window is really shown, because isVisible() on a child is false while its window is
    // hidden. It gets a bare pointer to the history, which the fixture owns; a form held by a test
    // body is destroyed before the fixture's members.
    std::unique_ptr<TStatsForm> Open()
    {
        auto form = std::make_unique<TStatsForm>(nullptr, history.get(), root());
        form->show();
        return form;
    }

    // Finds a session by the text its cells display and returns -1 when it is not listed, which
    // the test of damaged files relies on. Row numbers hold just for the page's present content.
    static int RowOf(StudySessionsPage &page, const QString &participant, int session)
    {
        for (int r = 0; r < page.SessionList->rowCount(); ++r)
            if (page.SessionList->item(r, StudySessionsPage::ColParticipant)->text() == participant
                && page.SessionList->item(r, StudySessionsPage::ColSession)->text() == QString::number(session))
                return r;
        return -1;
    }

    // Reads one number of a nested object in the record's summary. A missing key, a key that is no
    // object and a JSON null all end as nullopt rather than 0, so an effect that could not be
    // computed stays distinct from an effect of zero.
    static std::optional<double> Figure(const QJsonObject &o, const char *key, const char *field = "medianMs")
    {
        const QJsonValue v = o.value(QLatin1String(key)).toObject().value(QLatin1String(field));
        return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
    }

    // Members are destroyed in reverse order, so the history goes before the folder it lies in is
    // removed. Keep dir first.
    QTemporaryDir dir;
    study::Protocol protocol;
    std::unique_ptr<scores::History> history;
    std::vector<Written> written;
};

TEST_F(StudyTab, SessionsAreListedApartFromGamesAndReadWhenTheTabIsFirstShown)
{
    WriteStudy();
    // One game with a single right answer is enough for the window to open on the games tab.
    // Without it the study tab would come first and be read at once, and the check of isLoaded()
    // below would fail.
    game::FinishedGame g;
    g.started = QDateTime(QDate(2026, 3, 1), QTime(20, 0), QTimeZone(9 * 3600));
    g.mode = 4;
    game::AnswerRecord a;
    a.sinceStartMs = a.intervalMs = 500;
    a.right = a.enterKey = true;
    a.value = 2.0;
    g.answers.push_back(a);
    g.right = 1;
    g.score = a.value;
    ASSERT_TRUE(history->save(g)) << history->errorText().toStdString();

    auto form = Open();
    EXPECT_EQ(form->Pages->currentWidget(), form->Tabs);
    EXPECT_EQ(form->Tabs->currentWidget(), form->GamePage);
    EXPECT_EQ(form->Tabs->tabText(form->Tabs->indexOf(form->StudyPage)), QStringLiteral("研究モード"));
    EXPECT_EQ(form->GameList->model()->rowCount(), 1); // the game alone
    // This must be checked before the tab is switched: it shows that opening the window alone does
    // not read the studies folder.
    EXPECT_FALSE(form->StudyPage->isLoaded());

    // Switching the tab loads the page within this call; the test runs no event loop before it
    // looks at the result.
    form->Tabs->setCurrentWidget(form->StudyPage);
    StudySessionsPage &page = *form->StudyPage;
    ASSERT_TRUE(page.isLoaded());
    EXPECT_EQ(page.Pages->currentWidget(), page.ListPage);
    EXPECT_FALSE(page.ProblemLabel->isVisible());
    // Fatal, because the loop below dereferences the items of seven rows and a missing item would
    // be a null pointer.
    ASSERT_EQ(page.SessionList->rowCount(), int(written.size()));
    EXPECT_EQ(page.ListTitle->text(), QStringLiteral("研究モードのセッション（7 件）"));
    // Newest first, each with its study, date and state.
    const struct {
        const char *participant;
        int session;
        const char *when;
        const char *status;
    } expected[] = {
        {"P06", 1, "2026/03/03 10:00", "未完了"},
        {"P01", 2, "2026/03/03 09:00", "未完了（中止）"},
        {"P05", 1, "2026/03/02 14:00", "完了"},
        {"P04", 1, "2026/03/02 13:00", "完了"},
        {"P03", 1, "2026/03/02 12:00", "完了"},
        {"P02", 1, "2026/03/02 11:00", "完了"},
        {"P01", 1, "2026/03/02 10:00", "完了"},
    };
    for (int r = 0; r < int(std::size(expected)); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(page.SessionList->item(r, StudySessionsPage::ColParticipant)->text(),
                  QString::fromUtf8(expected[r].participant));
        EXPECT_EQ(page.SessionList->item(r, StudySessionsPage::ColSession)->text(), QString::number(expected[r].session));
        EXPECT_EQ(page.SessionList->item(r, StudySessionsPage::ColWhen)->text(), QString::fromUtf8(expected[r].when));
        EXPECT_EQ(page.SessionList->item(r, StudySessionsPage::ColStudy)->text(), protocol.name);
        EXPECT_EQ(page.SessionList->item(r, StudySessionsPage::ColStatus)->text(), QString::fromUtf8(expected[r].status));
    }
    // The newest is shown at once.
    EXPECT_TRUE(page.SessionTitle->text().startsWith(QStringLiteral("参加者 P06"))) << page.SessionTitle->text().toStdString();
}

// Compares the labels with two independent sources on disk: the summary object in the session's
// JSON record, and the reliability in summary.tsv, which belongs to the whole study and not to one
// session.
TEST_F(StudyTab, ASessionsFiguresAreThoseOfItsRecordAndTheStudysSummaryTable)
{
    WriteStudy();
    // summary.tsv, written by the session writer as each session ended: the
    // study's split-half reliability (Spearman-Brown), the last column.
    QFile tsv(studyFolder() + QStringLiteral("/summary.tsv"));
    ASSERT_TRUE(tsv.open(QIODevice::ReadOnly));
    // Trimming drops the final line break, so that the last piece is a row of the table and not an
    // empty string.
    const QList<QByteArray> lines = tsv.readAll().trimmed().split('\n');
    ASSERT_GE(lines.size(), 2);
    const QByteArray spearmanBrown = lines.last().split('\t').last();
    ASSERT_FALSE(spearmanBrown.isEmpty()) << "five complete sessions should give a reliability";

    auto form = Open();
    form->Tabs->setCurrentWidget(form->StudyPage);
    StudySessionsPage &page = *form->StudyPage;
    // Two participants with different interference, 50 and 90 ms built in, so a page that kept
    // showing the first selection would be noticed.
    for (int p : {1, 3}) {
        const QString participant = QStringLiteral("P0%1").arg(p);
        SCOPED_TRACE(participant.toStdString());
        // Session 1 is asked for explicitly, because P01 also has a stopped session 2 higher up in
        // the list.
        const int row = RowOf(page, participant, 1);
        ASSERT_GE(row, 0);
        page.selectRow(row);

        QFile recordFile(study::SessionFiles{studyFolder(), participant, 1}.record());
        ASSERT_TRUE(recordFile.open(QIODevice::ReadOnly));
        const QJsonObject summary = QJsonDocument::fromJson(recordFile.readAll()).object().value("summary").toObject();
        // An unreadable record would give an empty object, and the comparisons below would then
        // run on zeros and missing values.
        ASSERT_FALSE(summary.isEmpty());

        EXPECT_EQ(page.SessionTitle->text(), QStringLiteral("参加者 %1　1 回目のセッション").arg(participant));
        EXPECT_TRUE(page.SessionFacts->text().contains(QStringLiteral("状態：完了\n")));
        EXPECT_TRUE(page.SessionFacts->text().contains(QStringLiteral("本番 %1 試行（時間切れ %2）　表示が遅れた試行 %3")
                                                           .arg(summary.value("testTrials").toInt())
                                                           .arg(summary.value("unanswered").toInt())
                                                           .arg(summary.value("trialsWithMissedFrames").toInt())))
            << page.SessionFacts->text().toStdString();
        // The order matters: row 0 of the table is the congruent condition and row 1 the
        // incongruent one.
        const char *conditions[] = {"congruent", "incongruent"};
        for (int r = 0; r < 2; ++r) {
            const QJsonObject c = summary.value(QLatin1String(conditions[r])).toObject();
            EXPECT_EQ(page.ConditionTable->item(r, StudySessionsPage::ColTrials)->text(),
                      QString::number(c.value("trials").toInt()));
            EXPECT_EQ(page.ConditionTable->item(r, StudySessionsPage::ColAccuracy)->text(),
                      game::FormatAccuracy(c.value("accuracy").toDouble()));
            // Expected texts go through the same formatters the application provides, so these
            // checks concern the values and leave the rounding to the formatters.
            EXPECT_EQ(page.ConditionTable->item(r, StudySessionsPage::ColMean)->text(),
                      common::FormatMs(c.value("meanMs").toDouble()));
            EXPECT_EQ(page.ConditionTable->item(r, StudySessionsPage::ColMedian)->text(),
                      common::FormatMs(c.value("medianMs").toDouble()));
        }
        // The interference exists here: the figures below must not be dashes.
        ASSERT_TRUE(Figure(summary, "interference").has_value());
        // The first figure is the difference of medians, Figure's default field; the one in
        // brackets takes meanMs from the same object.
        EXPECT_EQ(page.InterferenceLabel->text(),
                  QStringLiteral("干渉（不一致 − 一致、中央値）：%1（平均の差 %2）")
                      .arg(stats::SignedMs(Figure(summary, "interference")),
                           stats::SignedMs(Figure(summary, "interference", "meanMs"))));
        EXPECT_EQ(page.SequenceLabel->text(),
                  QStringLiteral("一致系列効果：%1　前の試行と同じ文字か色の試行を除くと %2")
                      .arg(stats::SignedMs(Figure(summary, "congruencySequenceEffect")),
                           stats::SignedMs(Figure(summary, "congruencySequenceEffectWithoutRepeats"))));
        EXPECT_EQ(page.PostErrorLabel->text(),
                  QStringLiteral("エラー後減速：エラー後 − 正解後 %1　エラー後 − エラー前 %2")
                      .arg(stats::SignedMs(Figure(summary, "postErrorMinusPostCorrect")),
                           stats::SignedMs(Figure(summary, "postErrorMinusPreError"))));
        // The count is 5 although seven sessions were written: the stopped and the unfinished one
        // do not enter the reliability. The value comes from the table as text and is brought to
        // two decimals here, as the label shows it.
        EXPECT_EQ(page.ReliabilityLabel->text(),
                  QStringLiteral("干渉の折半信頼性（このスタディの完了セッション 5 件）：%1\n"
                                 "このセッションの干渉：奇数番目の試行 %2　偶数番目の試行 %3")
                      .arg(QString::number(spearmanBrown.toDouble(), 'f', 2),
                           stats::SignedMs(Figure(summary, "oddInterference")),
                           stats::SignedMs(Figure(summary, "evenInterference"))));
        // findChildren descends through the whole page, so labels not named above are searched for
        // a stray "nan" too.
        for (QLabel *l : page.findChildren<QLabel *>())
            EXPECT_FALSE(l->text().contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << l->text().toStdString();
    }
}

TEST_F(StudyTab, StoppedAndUnfinishedSessionsAreMarkedWithTheTrialsTheyHave)
{
    WriteStudy();
    auto form = Open();
    form->Tabs->setCurrentWidget(form->StudyPage);
    StudySessionsPage &page = *form->StudyPage;
    for (const Written &w : written) {
        if (w.ending == SessionStatus::Complete)
            continue;
        SCOPED_TRACE(w.participant.toStdString());
        const int row = RowOf(page, w.participant, w.session);
        ASSERT_GE(row, 0);
        page.selectRow(row);
        EXPECT_EQ(page.SessionList->item(row, StudySessionsPage::ColStatus)->text(), StudySessionsPage::StatusText(w.ending));
        EXPECT_NE(StudySessionsPage::StatusText(w.ending), StudySessionsPage::StatusText(SessionStatus::Complete));
        // The remark is expected for both endings, stopped and never finished, since both have
        // figures from a part of their trials.
        EXPECT_TRUE(page.SessionFacts->text().contains(QStringLiteral("（それまでに答えた試行の値です）")))
            << page.SessionFacts->text().toStdString();
        // Every test trial written counts: the practice block comes first.
        const study::SessionData &data = page.sessions()[std::size_t(row)].data;
        // sessions() is indexed with the table's row, so its order must match that of the list.
        // The size includes practice trials, as w.trials does.
        EXPECT_EQ(int(data.trials.size()), w.trials);
        const int test = int(std::count_if(data.trials.begin(), data.trials.end(),
                                           [](const study::CsvTrial &t) { return t.kind == study::BlockKind::Test; }));
        // Guards the setup: if half the example's trials ended within the practice block, the
        // check of the count below would say nothing about test trials.
        EXPECT_GT(test, 0);
        EXPECT_TRUE(page.SessionFacts->text().contains(QStringLiteral("本番 %1 試行").arg(test)))
            << page.SessionFacts->text().toStdString();
    }
}

TEST_F(StudyTab, DamagedFilesAreReportedAndTheOtherSessionsStillShow)
{
    struct Case {
        const char *label;
        const char *participant;
        // The function returns void because googletest's fatal assertions can be used only in
        // functions without a return value.
        std::function<void(const study::SessionFiles &)> damage;
        bool listed;      // the session itself is still listed
        const char *says; // in the problem note, or in the listed session's facts
    } cases[] = {
        {"record not JSON", "P02",
         [](const study::SessionFiles &f) {
             // Leaves an object that breaks off inside a string, after a byte that is not valid
             // UTF-8. The file is closed when it goes out of scope, before the page reads it.
             QFile file(f.record());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("{\"study\": \"カラ\xff");
         },
         false, "sub-P02_ses-1.json"},
        {"CSV missing", "P03", [](const study::SessionFiles &f) { ASSERT_TRUE(QFile::remove(f.csv())); }, false,
         "sub-P03_ses-1.csv"},
        {"CSV's last row cut short", "P04",
         [](const study::SessionFiles &f) {
             // ReadWrite keeps the content, where WriteOnly alone would empty the file. Cutting 7
             // bytes from the end removes the line break and the tail of the last row; earlier
             // rows stay whole.
             QFile file(f.csv());
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.resize(file.size() - 7));
         },
         true, "CSV の最後の行は途中で切れていたため、数えていません。"},
    };
    WriteStudy();
    // The damage is done after the sessions are finished and before the tab is shown, as the page
    // reads them at that moment.
    for (const Case &c : cases)
        c.damage(study::SessionFiles{studyFolder(), QString::fromUtf8(c.participant), 1});

    auto form = Open();
    form->Tabs->setCurrentWidget(form->StudyPage);
    StudySessionsPage &page = *form->StudyPage;
    EXPECT_EQ(page.Pages->currentWidget(), page.ListPage);
    EXPECT_TRUE(page.ProblemLabel->isVisible());
    EXPECT_TRUE(page.ProblemLabel->text().startsWith(QStringLiteral("読めなかったセッション（2 件）")))
        << page.ProblemLabel->text().toStdString();
    // Seven sessions less the two unreadable ones leave five. The one with the shortened CSV
    // remains, as its earlier rows can be used.
    EXPECT_EQ(page.SessionList->rowCount(), int(written.size()) - 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const int row = RowOf(page, QString::fromUtf8(c.participant), 1);
        // An unreadable session has no row to select, so its file name must appear in the note
        // above the list instead.
        if (!c.listed) {
            EXPECT_EQ(row, -1);
            EXPECT_TRUE(page.ProblemLabel->text().contains(QString::fromUtf8(c.says)))
                << page.ProblemLabel->text().toStdString();
            continue;
        }
        ASSERT_GE(row, 0);
        page.selectRow(row);
        EXPECT_TRUE(page.SessionFacts->text().contains(QString::fromUtf8(c.says))) << page.SessionFacts->text().toStdString();
    }
}

TEST_F(StudyTab, EmptyStatesSayHowToRunAStudy)
{
    // No studies folder at all, and games to show: the tab says how to run
    // a study and where its files go.
    game::FinishedGame g;
    // The saved game makes sure that the empty page is reached by choosing the tab, as in a window
    // that has games to show.
    g.started = QDateTime::currentDateTime();
    g.mode = 3;
    ASSERT_TRUE(history->save(g));
    {
        // The form lives in its own block: the second half needs a new window, whose study tab has
        // not been read yet.
        auto form = Open();
        form->Tabs->setCurrentWidget(form->StudyPage);
        StudySessionsPage &page = *form->StudyPage;
        EXPECT_EQ(page.Pages->currentWidget(), page.EmptyLabel);
        const QString text = page.EmptyLabel->text();
        for (const QString &part : {QStringLiteral("研究モードのセッションはまだありません。"),
                                    QStringLiteral("「ゲーム」メニューの「研究モード...」"),
                                    QStringLiteral("huevex --study ファイル --participant ID"),
                                    QDir::toNativeSeparators(root())})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
    // Only unreadable sessions: the same note, with what could not be read.
    Write(QStringLiteral("P01"), 1, 1, SessionStatus::Complete, 1);
    // The record stays and the CSV goes, so the session is found but cannot be read. With no other
    // session, the page shows its empty note rather than an empty table.
    ASSERT_TRUE(QFile::remove(study::SessionFiles{studyFolder(), QStringLiteral("P01"), 1}.csv()));
    {
        auto form = Open();
        form->Tabs->setCurrentWidget(form->StudyPage);
        StudySessionsPage &page = *form->StudyPage;
        EXPECT_EQ(page.Pages->currentWidget(), page.EmptyLabel);
        EXPECT_TRUE(page.EmptyLabel->text().contains(QStringLiteral("次のセッションは読めませんでした")));
        EXPECT_TRUE(page.EmptyLabel->text().contains(QStringLiteral("sub-P01_ses-1.csv")));
    }
}

TEST_F(StudyTab, WithoutGamesTheWindowOpensOnTheStudySessions)
{
    // A single stopped session suffices: it need not be complete for the window to prefer the
    // study tab over an empty list of games.
    Write(QStringLiteral("P01"), 1, 1, SessionStatus::Stopped, 1);
    auto form = Open();
    EXPECT_EQ(form->Pages->currentWidget(), form->Tabs);
    EXPECT_EQ(form->Tabs->currentWidget(), form->StudyPage);
    // Opening on this tab counts as showing it for the first time, so the sessions are read
    // without a switch of tabs.
    ASSERT_TRUE(form->StudyPage->isLoaded());
    EXPECT_EQ(form->StudyPage->SessionList->rowCount(), 1);
    // With no game selected there are no answers to export, and shownGame() is empty as well.
    EXPECT_FALSE(form->BtnAnswersCsv->isEnabled());
    EXPECT_FALSE(form->shownGame().has_value());
}

} // namespace
