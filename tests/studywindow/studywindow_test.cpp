// The study window on the offscreen platform, which reports no presentation
// times (every onset is the frame's hand-over): a whole session with real
// key presses and the timer fired by the test, Esc going on and stopping,
// a key pressed before the display has said when the word was shown, and
// the Game menu's way in. The onsets a real display gives are tested in
// tests/x11 and tests/wayland.
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "Files.h"
#include "platform/Modal.h"
#include "platform/Timer.h"
#include "study/Session.h"
#include "study/SessionReader.h"
#include "studywindow/StudyStart.h"
#include "studywindow/StudyWindow.h"

using studywindow::StudyWindow;
using Screen = StudyWindow::Screen;

namespace {

const QByteArray kProtocol = R"({"name": "テスト研究", "instructions": "説明です。", "seed": 7,
    "timing": {"fixationMs": 500, "deadlineMs": 2000, "feedbackMs": 300, "pauseMs": 400},
    "blocks": [
        {"kind": "practice", "trials": 2, "passMark": 1.0, "maxRounds": 2},
        {"kind": "test", "trials": 3},
        {"kind": "test", "trials": 3}]})";

class StudyWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        protocolPath = m_dir.filePath(QStringLiteral("protocol.json"));
        WriteFile(protocolPath, kProtocol);
        folder = m_dir.filePath(QStringLiteral("study"));
        platform::setMessageBoxHook([this](const platform::MessageBoxRequest &r) {
            boxes.push_back(r.text);
            return boxAnswer;
        });
    }
    void TearDown() override { platform::setMessageBoxHook(nullptr); }

    void Open(const QString &participant = QStringLiteral("P-01"))
    {
        studywindow::PreparedStudy prepared = studywindow::PrepareStudy({protocolPath, participant, 1, folder});
        ASSERT_TRUE(prepared.window) << prepared.error.toStdString();
        window = std::move(prepared.window);
        window->start();
    }

    void Key(Qt::Key key) { QTest::keyClick(window.get(), key); }
    // The onsets come from the event loop.
    void Settle() { QCoreApplication::processEvents(); }
    // The end of the part of the trial shown now (fixation, deadline,
    // feedback, pause).
    void Fire()
    {
        ASSERT_TRUE(window->timer()->isEnabled());
        window->timer()->fire();
        Settle();
    }
    std::size_t Written() const { return window->session().results().size(); }

    // One trial from its fixation cross: the word, then the right key, the
    // wrong one, or none (the deadline passes); then the feedback when
    // the block gives it, and the pause.
    enum class Reply { Right, Wrong, None };
    void Trial(Reply reply, const char *feedback = nullptr)
    {
        ASSERT_EQ(window->screen(), Screen::Fixation);
        Fire();
        ASSERT_EQ(window->screen(), Screen::Word);
        const std::size_t before = Written();
        if (reply == Reply::None) {
            Fire();
        } else {
            const bool agree = window->run().trial().congruent() == (reply == Reply::Right);
            Key(agree ? Qt::Key_Return : Qt::Key_Space);
        }
        ASSERT_EQ(Written(), before + 1);
        if (feedback) {
            ASSERT_EQ(window->screen(), Screen::Feedback);
            EXPECT_EQ(window->text(), QString::fromUtf8(feedback));
            Fire();
        }
        ASSERT_EQ(window->screen(), Screen::Blank);
        Fire();
    }

    QString protocolPath;
    QString folder;
    std::unique_ptr<StudyWindow> window;
    std::vector<QString> boxes;
    int boxAnswer = QMessageBox::No;

private:
    QTemporaryDir m_dir;
};

TEST_F(StudyWindowTest, AWholeSessionWritesEveryTrialAndEndsComplete)
{
    Open();
    EXPECT_EQ(window->screen(), Screen::Page);
    EXPECT_EQ(window->text(), QStringLiteral("説明です。"));
    EXPECT_EQ(window->frameTiming()->source(), platform::OnsetSource::HandedOver);
    Key(Qt::Key_Return);
    EXPECT_TRUE(window->text().startsWith(QStringLiteral("練習\n\n練習です。答えのあとに正解か不正解かが出ます。")))
        << window->text().toStdString();
    EXPECT_TRUE(window->text().contains(QStringLiteral("同じなら Enter キー、違うなら スペースキー")));
    Key(Qt::Key_A); // not a key that leaves a page
    EXPECT_EQ(window->screen(), Screen::Page);
    Key(Qt::Key_Space);

    // Practice: one of two right misses the pass mark of 1.0; the second
    // round passes.
    Trial(Reply::Right, "正解");
    Trial(Reply::Wrong, "不正解");
    EXPECT_EQ(window->text(), QStringLiteral("正解 1 / 2（50%）\n\nもう一度練習します。"));
    Key(Qt::Key_Return);
    EXPECT_TRUE(window->text().startsWith(QStringLiteral("練習（2 回目）"))) << window->text().toStdString();
    Key(Qt::Key_Return);
    Trial(Reply::Right, "正解");
    Trial(Reply::Right, "正解");
    EXPECT_EQ(window->text(), QStringLiteral("正解 2 / 2（100%）\n\n練習はここまでです。"));
    Key(Qt::Key_Return);

    // Two test blocks with a break between them; no feedback there.
    EXPECT_TRUE(window->text().startsWith(QStringLiteral("本番 1"))) << window->text().toStdString();
    Key(Qt::Key_Return);
    Trial(Reply::Right);
    Trial(Reply::None);
    Trial(Reply::Wrong);
    EXPECT_EQ(window->text(), QStringLiteral("本番 1 が終わりました。\n\n3 / 6 試行（50%）\n\nひと休みしてください。"));
    Key(Qt::Key_Space);
    Key(Qt::Key_Space);
    Trial(Reply::Right);
    Trial(Reply::Right);
    Trial(Reply::Right);

    ASSERT_EQ(window->ending(), study::SessionStatus::Complete);
    EXPECT_TRUE(window->text().startsWith(QStringLiteral("終了です。ご協力ありがとうございました。\n\n本番 6 試行（時間切れ 1）")))
        << window->text().toStdString();

    QString error;
    const auto data = study::ReadSession(window->session().files().record(), &error);
    ASSERT_TRUE(data) << error.toStdString();
    EXPECT_EQ(data->record.status, study::SessionStatus::Complete);
    ASSERT_EQ(data->trials.size(), 10u);
    double lastOnset = 0;
    for (std::size_t i = 0; i < data->trials.size(); ++i) {
        const study::TrialResult &r = data->trials[i].result;
        SCOPED_TRACE(i);
        EXPECT_EQ(r.onsetSource, study::OnsetSource::HandedOver);
        EXPECT_GT(r.onsetMs, lastOnset);
        lastOnset = r.onsetMs;
        EXPECT_TRUE(r.note.contains(QStringLiteral("onset: the platform offscreen reports no presentation times")))
            << r.note.toStdString();
        // A synthesised key has no stamp of its own: it is timed when handled.
        const bool deadline = i == 5;
        EXPECT_EQ(r.answer.has_value(), !deadline);
        EXPECT_EQ(r.rtMs.has_value(), !deadline);
        if (r.rtMs) {
            EXPECT_GE(*r.rtMs, 0.0);
            EXPECT_TRUE(r.note.contains(QStringLiteral("key: timed when handled")));
        }
    }
    const bool right[] = {true, false, true, true, true, false, false, true, true, true};
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(data->trials[i].result.correct(), right[i]) << i;

    Key(Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible()) << "Esc closes the end page";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StudyWindowTest, EscAsksThenGoesOnWithTheSameTrialOrStopsKeepingTheAnswers)
{
    Open();
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    Trial(Reply::Right, "正解");
    ASSERT_EQ(window->screen(), Screen::Fixation);
    Fire();
    const study::Trial shown = window->run().trial();

    // No: nothing is written, and the same trial starts again.
    boxAnswer = QMessageBox::No;
    Key(Qt::Key_Escape);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("セッションを中止しますか？")));
    EXPECT_EQ(Written(), 1u);
    EXPECT_EQ(window->screen(), Screen::Fixation);
    EXPECT_EQ(window->run().trial(), shown);
    EXPECT_FALSE(window->ending());

    // Yes: the session is stopped with the trial answered before.
    Fire();
    boxAnswer = QMessageBox::Yes;
    Key(Qt::Key_Escape);
    ASSERT_EQ(window->ending(), study::SessionStatus::Stopped);
    EXPECT_TRUE(window->text().startsWith(QStringLiteral("中止しました。ここまでの回答は保存されています。")));
    const auto data = study::ReadSession(window->session().files().record());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->record.status, study::SessionStatus::Stopped);
    EXPECT_EQ(data->trials.size(), 1u);
}

TEST_F(StudyWindowTest, AKeyBeforeTheOnsetIsKnownWaitsForIt)
{
    Open();
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    window->timer()->fire(); // the fixation's end, with nothing else run
    ASSERT_EQ(window->screen(), Screen::Word);
    // The onset is still in the event queue: the answer cannot be timed yet.
    Key(Qt::Key_Return);
    EXPECT_EQ(Written(), 0u);
    Key(Qt::Key_Space); // the word is over: a second key is not an answer
    Settle();
    ASSERT_EQ(Written(), 1u);
    const study::TrialResult &r = window->session().results()[0];
    EXPECT_EQ(r.answer, study::Answer::Agree);
    ASSERT_TRUE(r.rtMs);
    EXPECT_GE(*r.rtMs, 0.0);
}

TEST_F(StudyWindowTest, AParticipantIdThatCannotNameFilesIsRefusedBeforeAnythingIsWritten)
{
    const studywindow::PreparedStudy prepared =
        studywindow::PrepareStudy({protocolPath, QStringLiteral("山田"), std::nullopt, folder});
    EXPECT_FALSE(prepared.window);
    EXPECT_TRUE(prepared.error.contains(QStringLiteral("参加者 ID"))) << prepared.error.toStdString();
    EXPECT_FALSE(QDir(folder).exists());

    WriteFile(protocolPath, R"({"name": "n", "instructions": "i", "blocks": []})");
    const studywindow::PreparedStudy bad =
        studywindow::PrepareStudy({protocolPath, QStringLiteral("P01"), std::nullopt, folder});
    EXPECT_FALSE(bad.window);
    EXPECT_TRUE(bad.error.contains(QStringLiteral("$.blocks"))) << bad.error.toStdString();
}

// The Game menu's item, while no game runs: the protocol, then the
// participant (the session number follows the ID), then the study window
// in place of the main window until it closes.
class StudyMenu : public GameFixture {};

TEST_F(StudyMenu, TheGameMenuStartsASessionInPlaceOfTheMainWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString protocol = dir.filePath(QStringLiteral("protocol.json"));
    WriteFile(protocol, kProtocol);
    // The documents folder the study's files go to, by the desktop's list
    // of user folders.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
    WriteFile(dir.filePath(QStringLiteral("config/user-dirs.dirs")),
              QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(dir.filePath(QStringLiteral("docs"))).toUtf8());
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    studywindow::setProtocolChooser([&](QWidget *) { return protocol; });
    int sessionShown = 0;
    onDialog = [&](QDialog *d) {
        auto *id = d->findChild<QLineEdit *>(QStringLiteral("ParticipantEdit"));
        if (!id)
            return int(QDialog::Rejected);
        id->setText(QStringLiteral("P-02"));
        sessionShown = static_cast<studywindow::StudyStartDialog *>(d)->session();
        return int(QDialog::Accepted);
    };
    ShowForm();
    form->findChild<QAction *>(QStringLiteral("GameStudy"))->trigger();
    studywindow::setProtocolChooser(nullptr);
    qputenv("XDG_CONFIG_HOME", oldConfig);

    StudyWindow *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *s = qobject_cast<StudyWindow *>(w); s && s->isVisible())
            window = s;
    }
    ASSERT_TRUE(window);
    EXPECT_EQ(sessionShown, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(window->session().files().studyFolder.startsWith(dir.filePath(QStringLiteral("docs/huevex-studies/"))))
        << window->session().files().studyFolder.toStdString();
    EXPECT_EQ(window->session().files().label, QStringLiteral("P02"));

    boxAnswer = QMessageBox::Yes;
    QTest::keyClick(window, Qt::Key_Escape); // stop
    QTest::keyClick(window, Qt::Key_Escape); // close the end page
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form->isVisible());

    // While a game runs the item is greyed out.
    Press(Qt::Key_Return);
    EXPECT_FALSE(form->findChild<QAction *>(QStringLiteral("GameStudy"))->isEnabled());
}

} // namespace
