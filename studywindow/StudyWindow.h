#pragma once

#include "platform/FrameTiming.h"
#include "study/Protocol.h"
#include "study/Results.h"
#include "study/Run.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace platform {
class PTimer;
}
namespace study {
class Session;
}

namespace studywindow {

// The window a participant does a study in: it covers the screen (or has
// the fixed size the protocol names) and shows nothing but the study: the
// instructions, a page before each block, each trial (a fixation cross,
// the colour word until a key or the deadline, the feedback in practice
// blocks with it, a blank pause), the result of each practice round, a
// break with the progress between blocks, and an end page with the
// session's figures.
//
// Every trial is written to the session as soon as it ends. Its onset is
// when the display showed the frame with the word (platform::FrameTiming),
// and its reaction time the key's own time stamp minus that onset, both on
// the monotonic clock.
//
// Esc asks whether to stop; stopping keeps every trial answered and
// records the session as stopped. Space leaves a page.
class StudyWindow : public QWidget {
    Q_OBJECT
public:
    // What the window shows.
    enum class Screen { Page, Fixation, Word, Feedback, Blank };

    // Runs the protocol in an open session; the session's files are the
    // window's to finish.
    StudyWindow(const study::Protocol &protocol, quint32 seed, std::unique_ptr<study::Session> session,
                QWidget *parent = nullptr);
    ~StudyWindow() override;

    // Shows the window, full screen unless the protocol names a size, and
    // the instructions.
    void start();

    Screen screen() const { return m_screen; }
    // The text of the page shown (Screen::Page and Screen::Feedback).
    QString text() const { return m_text; }
    const study::Run &run() const { return m_run; }
    const study::Session &session() const { return *m_session; }
    // How the session ended; none while it runs.
    std::optional<study::SessionStatus> ending() const { return m_ending; }
    // The timer of the trial's current part, for tests to fire.
    platform::PTimer *timer() const { return m_timer; }
    // Where onsets come from.
    const platform::FrameTiming *frameTiming() const { return m_timing.get(); }

signals:
    // The session has ended (completed or stopped) and the window closes.
    void finished(study::SessionStatus status);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Key {
        qint64 ns = 0;
        bool stamped = false;
        study::Answer answer = study::Answer::Agree;
    };

    void proceed();
    void showPage(const QString &text);
    void beginTrial();
    void showWord();
    void deadlinePassed();
    void endWord(std::optional<Key> key);
    void completeTrial();
    void afterTrial();
    void onsetArrived(const platform::FrameOnset &onset);
    void present(Screen screen);
    void arm(int ms, qint64 fromNs, void (StudyWindow::*next)());
    void askToStop();
    void finish(study::SessionStatus status);
    void fail(const QString &why);

    const study::Protocol m_protocol;
    std::unique_ptr<study::Session> m_session;
    study::Run m_run;
    std::unique_ptr<platform::FrameTiming> m_timing;
    platform::PTimer *m_timer;
    void (StudyWindow::*m_next)() = nullptr;
    qint64 m_startNs = 0;
    Screen m_screen = Screen::Page;
    QString m_text;
    bool m_asking = false;
    int m_pauseMs = 0;

    // The trial shown: the frame with its word, its onset once the display
    // has said, and the key once pressed (none when the deadline passed).
    quint64 m_wordFrame = 0;
    bool m_accepting = false;
    bool m_wordOver = false;
    bool m_focusLost = false;
    std::optional<platform::FrameOnset> m_onset;
    std::optional<Key> m_key;
    std::optional<study::SessionStatus> m_ending;
};

} // namespace studywindow
