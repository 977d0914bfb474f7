/*
 * Runs a session on screen: it shows pages, times each trial, takes the keys and hands every
 * result to the session. Control is a chain of steps in which arm() sets one timer and the step to
 * run when it fires: beginTrial(), showWord(), deadlinePassed() or a key, completeTrial(),
 * afterTrial(), proceed(). A trial is written only when its word is over and its onset is known,
 * and these two can come in either order. The run decides what comes next; m_screen decides what
 * is painted. m_ending, once set, stops the session's input and lets the window close.
 */
#include "studywindow/StudyWindow.h"

#include "game/ColourInk.h"
#include "platform/Modal.h"
#include "platform/Timer.h"
#include "platform/Trace.h"
#include "study/Session.h"
#include "study/SessionReader.h"
#include "study/Summary.h"
#include "studywindow/Pages.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace studywindow {

namespace {

// Nanoseconds in a millisecond.
constexpr qint64 kMsNs = 1'000'000;

// The Japanese Gothic face the game's windows use (the program maps the
// name to the installed face).
QFont Gothic(int pixelSize)
{
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    // Sizes are fractions of the window's height; the floor of 8 keeps text legible in a small
    // window: 200 / 40 would give 5.
    f.setPixelSize(std::max(pixelSize, 8));
    return f;
}

// There is no default case, so a compiler can warn about a source added later; until it gets a
// case, it counts as HandedOver.
study::OnsetSource StudySource(platform::OnsetSource source)
{
    switch (source) {
    case platform::OnsetSource::WaylandPresentation:
        return study::OnsetSource::WaylandPresentation;
    case platform::OnsetSource::XPresent:
        return study::OnsetSource::X11Present;
    case platform::OnsetSource::HandedOver:
        break;
    }
    return study::OnsetSource::HandedOver;
}

} // namespace

StudyWindow::StudyWindow(const study::Protocol &protocol, quint32 seed, std::unique_ptr<study::Session> session,
                         QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_protocol(protocol),
      m_session(std::move(session)),
      m_run(m_protocol, seed),
      m_timer(new platform::PTimer(1000, Qt::PreciseTimer, this)),
      m_startNs(platform::monotonicNs())
{
    setObjectName(QStringLiteral("StudyWindow"));
    setWindowTitle(QStringLiteral("Huevex! 研究モード - %1").arg(protocol.name));
    // paintEvent() fills the whole window with black, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::BlankCursor);
    m_timer->setObjectName(QStringLiteral("StudyTimer"));
    connect(m_timer, &platform::PTimer::tick, this, [this] {
        // The timer is used as a one-shot. The step is taken out of m_next before it runs, because
        // it may call arm() itself; clearing m_next afterwards would wipe the step just armed.
        m_timer->setEnabled(false);
        if (auto next = std::exchange(m_next, nullptr))
            (this->*next)();
    });
}

// Defined here, where study::Session is a complete type, as deleting it through a unique_ptr
// requires.
StudyWindow::~StudyWindow() = default;

void StudyWindow::start()
{
    if (m_protocol.windowSize) {
        setFixedSize(*m_protocol.windowSize);
        show();
    } else {
        showFullScreen();
    }
    // Comes after the window is shown, because windowHandle() is null until the native window
    // exists, and before the first page, so that even this one goes through the frame timing.
    m_timing = platform::FrameTiming::create(windowHandle());
    connect(m_timing.get(), &platform::FrameTiming::onset, this,
            [this](const platform::FrameOnset &onset) { onsetArrived(onset); });
    showPage(PageText(m_protocol, m_run));
}

// Paints from m_screen, m_text and the run's current trial alone, so a repaint at any time gives
// the same picture. In a window 1080 pixels high the word is 216 pixels tall and the fixation
// cross 135.
void StudyWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const int h = height();
    switch (m_screen) {
    case Screen::Blank:
        break;
    case Screen::Fixation:
        p.setPen(Qt::white);
        p.setFont(Gothic(h / 8));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("＋"));
        break;
    case Screen::Word: {
        const study::Trial &t = m_run.trial();
        p.setPen(game::ColourInk(t.question.ink));
        p.setFont(Gothic(h / 5));
        p.drawText(rect(), Qt::AlignCenter, study::ColourWordIn(m_protocol.script, t.question.word));
        break;
    }
    case Screen::Feedback:
        p.setPen(Qt::white);
        p.setFont(Gothic(h / 12));
        p.drawText(rect(), Qt::AlignCenter, m_text);
        break;
    case Screen::Page: {
        p.setPen(Qt::white);
        // A margin of a tenth on each side: 1920 x 1080 leaves 1536 x 864.
        const QRect area = rect().adjusted(width() / 10, h / 10, -width() / 10, -h / 10);
        p.setFont(Gothic(h / 28));
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_text);
        // The end page is left with Esc, which its own text says, so it gets no line about
        // continuing.
        if (!m_ending) {
            p.setFont(Gothic(h / 40));
            p.drawText(area, Qt::AlignHCenter | Qt::AlignBottom, ContinueLine());
        }
        break;
    }
    }
}

void StudyWindow::keyPressEvent(QKeyEvent *event)
{
    // A key held down must not answer the next trial or turn several pages.
    if (event->isAutoRepeat() || m_asking)
        return;
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        if (m_ending)
            close();
        else
            askToStop();
        return;
    }
    if (m_ending)
        return;
    if (m_screen == Screen::Page) {
        // Key_Return is the main key and Key_Enter the one on the keypad; both count as Enter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            m_run.next();
            proceed();
        }
        return;
    }
    // Keys during the fixation, the feedback or the pause are dropped, as is a second key after
    // the first answer.
    if (m_screen != Screen::Word || !m_accepting)
        return;
    const std::optional<study::Answer> answer = m_protocol.answerOfKey(key);
    if (!answer)
        return;
    // The key's own stamp when the window system's clock is ours; else the
    // moment it is handled here, which the trial's note says.
    const qint64 handled = platform::monotonicNs();
    const std::optional<qint64> stamp = platform::keyStampNs(event->timestamp(), handled);
    endWord(Key{stamp.value_or(handled), stamp.has_value(), *answer});
}

// While the session runs, closing only asks whether to stop. After a yes the end page is shown,
// and the next attempt to close succeeds.
void StudyWindow::closeEvent(QCloseEvent *event)
{
    if (!m_ending) {
        event->ignore();
        askToStop();
        return;
    }
    event->accept();
}

void StudyWindow::changeEvent(QEvent *event)
{
    // A trial during which another window had the keys says so.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_screen != Screen::Page)
        m_focusLost = true;
    QWidget::changeEvent(event);
}

// Shows what the run's step asks for.
void StudyWindow::proceed()
{
    switch (m_run.step()) {
    case study::Run::Step::Trial:
        beginTrial();
        break;
    case study::Run::Step::End:
        finish(study::SessionStatus::Complete);
        break;
    case study::Run::Step::Break:
        // The files go to the disk where the time it takes delays no trial.
        m_session->sync();
        showPage(PageText(m_protocol, m_run));
        break;
    // Instructions, block starts and round ends wait for a key; no timer is armed for them.
    default:
        showPage(PageText(m_protocol, m_run));
        break;
    }
}

void StudyWindow::showPage(const QString &text)
{
    m_text = text;
    present(Screen::Page);
    platform::traceEvent("page");
}

void StudyWindow::present(Screen screen)
{
    // Set before drawing, since paintEvent() reads it. A visible window is repainted at once
    // inside presentNow(); otherwise an ordinary update is queued.
    m_screen = screen;
    if (m_timing && isVisible())
        m_timing->presentNow([this] { repaint(); });
    else
        update();
}

// Waits `ms` from `fromNs` (now when 0), then runs `next`.
void StudyWindow::arm(int ms, qint64 fromNs, void (StudyWindow::*next)())
{
    // Time already gone since fromNs is taken off the wait: with a 2000 ms deadline and an onset
    // 12 ms ago, 1988 ms remain.
    const qint64 elapsedMs = fromNs > 0 ? (platform::monotonicNs() - fromNs) / kMsNs : 0;
    // There is a single pending step: arming replaces the one before.
    m_next = next;
    m_timer->setEnabled(false);
    // At least 1 ms, so a moment already past still goes through the timer instead of running the
    // step inside the caller.
    m_timer->setInterval(static_cast<int>(std::max<qint64>(1, ms - elapsedMs)));
    m_timer->setEnabled(true);
}

// Clears everything the last trial left, so it can also start the same trial again after an
// interruption. With m_wordFrame at 0, an onset reported late for an earlier word is ignored.
void StudyWindow::beginTrial()
{
    m_wordFrame = 0;
    m_accepting = false;
    m_wordOver = false;
    m_onset.reset();
    m_key.reset();
    // A window that lacks the focus from the beginning gets no change event, so the flag starts
    // from the present state.
    m_focusLost = !isActiveWindow();
    present(Screen::Fixation);
    arm(m_run.block().timing.fixationMs, 0, &StudyWindow::showWord);
}

void StudyWindow::showWord()
{
    m_screen = Screen::Word;
    m_accepting = true;
    if (m_timing && isVisible())
        m_wordFrame = m_timing->presentNow([this] { repaint(); });
    else
        update();
    // The deadline counts from the onset; until the display has said when
    // that was, from now.
    arm(m_run.block().timing.deadlineMs, 0, &StudyWindow::deadlinePassed);
}

void StudyWindow::deadlinePassed()
{
    // No key means no answer; the trial is still recorded.
    endWord(std::nullopt);
}

void StudyWindow::onsetArrived(const platform::FrameOnset &onset)
{
    // Reports for other frames, such as pages or the fixation, are not the word's onset.
    if (m_wordFrame == 0 || onset.frame != m_wordFrame)
        return;
    m_onset = onset;
    // The result is not yet appended, so the number of results is this trial's index from 0.
    // completeTrial() traces the same index as the size less one.
    platform::traceOnset(static_cast<int>(m_session->results().size()), onset.onsetNs / 1000,
                         platform::onsetSourceName(onset.source));
    // While the word still waits for a key, the deadline is armed again from the true onset. If
    // the word was over first, the trial has been waiting for this report and is completed now.
    if (m_accepting)
        arm(m_run.block().timing.deadlineMs, onset.onsetNs, &StudyWindow::deadlinePassed);
    else if (m_wordOver)
        completeTrial();
}

// The word's time is over: a key was pressed, or the deadline passed.
void StudyWindow::endWord(std::optional<Key> key)
{
    m_accepting = false;
    m_wordOver = true;
    m_key = key;
    m_timer->setEnabled(false);
    m_next = nullptr;
    // With a frame outstanding and no onset yet, the trial waits for onsetArrived(). A frame
    // number of 0 means that no report will come, so it is completed without an onset.
    if (m_onset || m_wordFrame == 0)
        completeTrial();
}

void StudyWindow::completeTrial()
{
    // Cleared first, so a further report of the same frame cannot complete the trial twice.
    m_wordOver = false;
    study::TrialResult r;
    r.trial = m_run.trial();
    QStringList notes;
    if (m_onset) {
        const platform::FrameOnset &o = *m_onset;
        // Counted from the making of the window, not from the first page.
        r.onsetMs = static_cast<double>(o.onsetNs - m_startNs) / kMsNs;
        r.onsetSource = StudySource(o.source);
        r.onsetFlags = platform::presentationFlagsText(o.flags);
        r.frameIntervalMs = static_cast<double>(o.frameIntervalNs) / kMsNs;
        r.missedFrames = std::max(0, o.missedFrames);
        if (!o.note.isEmpty())
            notes << QStringLiteral("onset: %1").arg(o.note);
    } else {
        notes << QStringLiteral("onset: the word was not drawn on the screen");
    }
    if (m_key) {
        r.answer = m_key->answer;
        // The reaction time needs both moments: onset at 8000.0 ms and key at 8532.4 ms give
        // 532.4. Without an onset the answer is kept and the time left empty.
        if (m_onset)
            r.rtMs = static_cast<double>(m_key->ns - m_onset->onsetNs) / kMsNs;
        if (!m_key->stamped)
            notes << QStringLiteral("key: timed when handled, its own time stamp is not on the monotonic clock");
    }
    if (m_focusLost)
        notes << QStringLiteral("the window did not have the keyboard focus for the whole trial");
    r.note = notes.join(QStringLiteral("; "));
    // Written before the run moves on, so a trial that could not be saved is never counted as
    // answered.
    if (!m_session->append(r)) {
        fail(m_session->errorText());
        return;
    }
    if (r.rtMs)
        platform::traceResponse(static_cast<int>(m_session->results().size()) - 1, *r.rtMs);
    const study::Block &block = m_run.block();
    const bool feedback = block.kind == study::BlockKind::Practice && block.feedback && block.timing.feedbackMs > 0;
    // This and the pause are copied before answered(), which moves the run on, perhaps into
    // another block with other timings.
    const int feedbackMs = block.timing.feedbackMs;
    m_pauseMs = block.timing.pauseMs;
    m_run.answered(r.correct());
    if (feedback) {
        // No answer is passed on as none, so the participant reads that the time ran out and not
        // that the answer was wrong.
        m_text = FeedbackText(r.answer ? std::optional<bool>(r.correct()) : std::nullopt);
        present(Screen::Feedback);
        arm(feedbackMs, 0, &StudyWindow::afterTrial);
    } else {
        afterTrial();
    }
}

// A blank screen for the pause of the block the trial belonged to, kept in m_pauseMs; then
// whatever the run has come to.
void StudyWindow::afterTrial()
{
    present(Screen::Blank);
    arm(m_pauseMs, 0, &StudyWindow::proceed);
}

void StudyWindow::askToStop()
{
    if (m_asking || m_ending)
        return;
    // Set while the message box is open, so that keys and attempts to close the window do not open
    // a second one.
    m_asking = true;
    // A trial not yet written (its word shown, or its onset still to come)
    // starts again if the session goes on; after a written trial, the
    // session goes on with what follows it.
    const bool unwritten = m_screen == Screen::Fixation || m_screen == Screen::Word;
    const bool afterTrial = m_screen == Screen::Feedback || m_screen == Screen::Blank;
    m_timer->setEnabled(false);
    m_next = nullptr;
    m_accepting = false;
    // An onset that arrives while the question is open is then ignored and cannot complete the
    // abandoned trial.
    m_wordFrame = 0;
    const int answer = platform::messageBox(
        this,
        QStringLiteral("セッションを中止しますか？\n答えた試行はすべて保存され、セッションは中止として記録されます。"),
        QStringLiteral("研究モード"), platform::MsgIcon::Question, QMessageBox::Yes | QMessageBox::No,
        QMessageBox::No);
    m_asking = false;
    if (answer == QMessageBox::Yes) {
        finish(study::SessionStatus::Stopped);
        return;
    }
    // On a page neither flag is set: the page simply goes on waiting for its key.
    if (unwritten)
        beginTrial();
    else if (afterTrial)
        proceed();
}

void StudyWindow::finish(study::SessionStatus status)
{
    m_timer->setEnabled(false);
    m_next = nullptr;
    m_accepting = false;
    // Set before the end page is drawn, because painting, keys and closing all depend on it.
    m_ending = status;
    // The session is finished before the study's folder is read below for the reliability, which
    // is taken over complete sessions.
    if (!m_session->finish(status)) {
        fail(m_session->errorText());
        return;
    }
    const study::SessionSummary summary =
        study::SummaryOf(study::WithKinds(m_protocol, m_session->results()));
    const common::SplitHalf reliability =
        study::StudyReliability(study::ReadStudy(m_session->files().studyFolder));
    m_text = EndText(summary.figures, reliability, summary.testTrials, summary.unanswered,
                     status == study::SessionStatus::Stopped);
    present(Screen::Page);
    platform::traceEvent("end");
    emit finished(status);
}

// The last resort when the session's files cannot be written: stop the timer, say why and close.
void StudyWindow::fail(const QString &why)
{
    m_timer->setEnabled(false);
    m_next = nullptr;
    m_accepting = false;
    platform::messageBox(this, why, QStringLiteral("研究モード"), platform::MsgIcon::Error);
    // An ending already under way keeps its status. Otherwise m_ending must be set before close(),
    // or closeEvent() would refuse and ask whether to stop.
    if (!m_ending) {
        m_ending = study::SessionStatus::Incomplete;
        emit finished(study::SessionStatus::Incomplete);
    }
    close();
}

} // namespace studywindow
