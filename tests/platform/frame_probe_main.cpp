// A window for the real-display tests of frame timing (x11_frame_timing,
// wayland_frame_timing): once it has the focus it shows a coloured frame,
// and each Space press shows the next one. Every onset and every key goes to OUT as a line:
//
//   ready <source> <description>
//   onset <frame> <source> <onset ns> <request ns> <handed-over ns>
//         <interval ns> <flags> <sequence> <missed> <note...>
//   key <raw stamp> <stamp ns or -> <handled ns> <frame> <rt ns or ->
//
// All times are CLOCK_MONOTONIC nanoseconds; rt is the key's stamp minus
// the onset of the frame shown when it was pressed. The window ends after
// FRAMES frames and the key that follows the last.
//
// With EVERY_MS, for a compositor without a keyboard, the window shows a
// frame every EVERY_MS ms from its first paint instead, and ends once the
// onset of the last has come.
//
// Usage: hvx_frame_probe OUT FRAMES [EVERY_MS]
#include "platform/FrameTiming.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {

class Probe : public QWidget {
public:
    Probe(const QString &out, int frames, int everyMs) : m_file(out), m_frames(frames), m_everyMs(everyMs)
    {
        setWindowTitle(QStringLiteral("hvx frame probe"));
        resize(320, 240);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            std::fprintf(stderr, "hvx_frame_probe: cannot write %s\n", qPrintable(out));
            std::exit(1);
        }
    }

    // Starts timing once the window is on the screen, and shows frame 1.
    void begin()
    {
        m_timing = platform::FrameTiming::create(windowHandle());
        QObject::connect(m_timing.get(), &platform::FrameTiming::onset, this,
                         [this](const platform::FrameOnset &o) { onset(o); });
        line(QStringLiteral("ready %1 %2").arg(platform::onsetSourceName(m_timing->source()), m_timing->description()));
        next();
        if (m_everyMs > 0) {
            auto *timer = new QTimer(this);
            QObject::connect(timer, &QTimer::timeout, this, [this, timer] {
                if (static_cast<int>(m_shown) >= m_frames)
                    timer->stop();
                else
                    next();
            });
            timer->start(m_everyMs);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Timing starts with the first paint of the window on the screen
        // once it has the focus, so that the repaint the focus brings does
        // not take the place of a timed frame.
        if (!m_timing && !m_starting && windowHandle()->isExposed() && (isActiveWindow() || m_everyMs > 0)) {
            m_starting = true;
            QTimer::singleShot(0, this, [this] { begin(); });
        }
        static const QColor colours[] = {Qt::red, Qt::blue, Qt::yellow, Qt::darkGreen};
        QPainter(this).fillRect(rect(), colours[m_shown % 4]);
    }

    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::ActivationChange)
            update();
        QWidget::changeEvent(e);
    }

    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->isAutoRepeat() || e->key() != Qt::Key_Space || !m_timing)
            return;
        const qint64 handled = platform::monotonicNs();
        const std::optional<qint64> stamp = platform::keyStampNs(e->timestamp(), handled);
        QString rt = QStringLiteral("-");
        if (stamp && m_onsetFrame == m_shown)
            rt = QString::number(*stamp - m_onsetNs);
        line(QStringLiteral("key %1 %2 %3 %4 %5")
                 .arg(e->timestamp())
                 .arg(stamp ? QString::number(*stamp) : QStringLiteral("-"))
                 .arg(handled)
                 .arg(m_shown)
                 .arg(rt));
        if (static_cast<int>(m_shown) >= m_frames)
            QApplication::quit();
        else
            next();
    }

private:
    void next()
    {
        ++m_shown;
        const quint64 frame = m_timing->presentNow([this] { repaint(); });
        if (frame != m_shown) {
            std::fprintf(stderr, "hvx_frame_probe: frame %llu numbered %llu\n",
                         static_cast<unsigned long long>(m_shown), static_cast<unsigned long long>(frame));
            std::exit(1);
        }
    }

    void onset(const platform::FrameOnset &o)
    {
        if (o.frame == m_shown) {
            m_onsetFrame = o.frame;
            m_onsetNs = o.onsetNs;
        }
        line(QStringLiteral("onset %1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                 .arg(o.frame)
                 .arg(platform::onsetSourceName(o.source))
                 .arg(o.onsetNs)
                 .arg(o.requestNs)
                 .arg(o.handedOverNs)
                 .arg(o.frameIntervalNs)
                 .arg(o.flags)
                 .arg(o.sequence)
                 .arg(o.missedFrames)
                 .arg(o.note));
        if (m_everyMs > 0 && static_cast<int>(o.frame) == m_frames)
            QApplication::quit();
    }

    void line(const QString &text)
    {
        m_file.write(text.toUtf8() + '\n');
        m_file.flush();
    }

    QFile m_file;
    int m_frames;
    int m_everyMs;
    std::unique_ptr<platform::FrameTiming> m_timing;
    bool m_starting = false;
    quint64 m_shown = 0;
    quint64 m_onsetFrame = 0;
    qint64 m_onsetNs = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: hvx_frame_probe OUT FRAMES [EVERY_MS]\n");
        return 2;
    }
    Probe probe(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]).toInt(),
                argc == 4 ? QString::fromLocal8Bit(argv[3]).toInt() : 0);
    probe.show();
    return app.exec();
}
