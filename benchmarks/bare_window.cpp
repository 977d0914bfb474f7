// The smallest window that looks like the game's from outside: a main window
// with a menu bar and a 622x404 client area holding one label. It is the
// yardstick for the game's start-up time and memory.
//
// With HVX_TRACE_FILE set it appends "shown <us>" (CLOCK_MONOTONIC in
// microseconds) on the first paint of its client area, as the game does,
// and then quits by itself. With --stay it keeps running until closed
// (Ctrl+Q).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

void traceShown()
{
    const char *path = std::getenv("HVX_TRACE_FILE");
    if (!path || !*path)
        return;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const long long us = static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    if (std::FILE *out = std::fopen(path, "a")) {
        std::fprintf(out, "shown %lld\n", us);
        std::fclose(out);
    }
}

class ClientArea : public QWidget {
public:
    explicit ClientArea(bool stay, QWidget *parent = nullptr) : QWidget(parent), m_stay(stay) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        if (m_painted)
            return;
        m_painted = true;
        traceShown();
        // Quitting from the event loop lets this paint reach the screen first.
        if (!m_stay)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    bool m_stay;
    bool m_painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    bool stay = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--stay") == 0)
            stay = true;

    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));

    QMenu *file = window.menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), &window, &QWidget::close);

    auto *client = new ClientArea(stay, &window);
    QPalette p = client->palette();
    p.setColor(QPalette::Window, Qt::white);
    client->setPalette(p);
    client->setAutoFillBackground(true);
    client->setFixedSize(622, 404);
    auto *label = new QLabel(QStringLiteral("Press Enter Key to Start"), client);
    label->setGeometry(200, 180, 222, 40);
    window.setCentralWidget(client);

    window.show();
    if (QScreen *s = window.screen()) {
        const QRect avail = s->availableGeometry();
        const QSize outer = window.frameGeometry().size();
        window.move(avail.center() - QPoint(outer.width() / 2, outer.height() / 2));
    }
    return app.exec();
}
