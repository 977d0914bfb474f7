#include "platform/Modal.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform {

namespace {
MessageBoxHook g_messageHook;
ModalHook g_modalHook;
OpenUrlHook g_openHook;

QMessageBox::Icon toQt(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}
// Reaps one opener when it ends and reports a failure. The opener is our
// child; a pidfd (Linux 5.3 and later) becomes readable when it ends, so
// the event loop wakes for it with no thread and no signal handler.
class OpenerWatch : public QObject {
public:
    OpenerWatch(pid_t pid, int pidfd, QObject *context, std::function<void()> onFailure)
        : QObject(qApp)
        , m_pid(pid)
        , m_pidfd(pidfd)
        , m_context(context)
        , m_onFailure(std::move(onFailure))
        , m_notifier(pidfd, QSocketNotifier::Read)
    {
        ++s_count;
        connect(&m_notifier, &QSocketNotifier::activated, this, &OpenerWatch::ended);
    }
    ~OpenerWatch() override
    {
        --s_count;
        ::close(m_pidfd);
    }
    static int count() { return s_count; }

private:
    void ended()
    {
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(m_pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0)
            return; // not ended after all
        m_notifier.setEnabled(false);
        // ECHILD: reaped elsewhere, so how it ended is not known.
        const bool failed = r > 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0);
        deleteLater();
        if (failed && m_context && m_onFailure)
            m_onFailure();
    }

    inline static int s_count = 0;
    pid_t m_pid;
    int m_pidfd;
    QPointer<QObject> m_context;
    std::function<void()> m_onFailure;
    QSocketNotifier m_notifier;
};
} // namespace

int messageBox(const MessageBoxRequest &r)
{
    if (g_messageHook)
        return g_messageHook(r);
    QMessageBox box(toQt(r.icon), r.caption, r.text, r.buttons, r.parent);
    if (r.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(r.defaultButton);
    return box.exec();
}

int messageBox(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon,
               QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    MessageBoxRequest r;
    r.parent = parent;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    return messageBox(r);
}

int execModal(QDialog *dialog)
{
    if (g_modalHook)
        return g_modalHook(dialog);
    return dialog->exec();
}

bool openUrl(const QUrl &url)
{
    if (g_openHook)
        return g_openHook(url);
    return QDesktopServices::openUrl(url);
}

bool openFileWatched(const QString &path, QObject *context, std::function<void()> onFailure)
{
    const QUrl url = QUrl::fromLocalFile(path);
    if (g_openHook)
        return g_openHook(url);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    // One argument, the file's URL with blanks, "#" and non-ASCII characters
    // escaped; never a shell command line.
    QByteArray program = QFile::encodeName(opener);
    QByteArray argument = url.toEncoded();
    char *argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0)
        return false;
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return true; // started, but this kernel cannot watch it: unwatched, as before
    new OpenerWatch(pid, pidfd, context, std::move(onFailure));
    return true;
}

int watchedOpeners()
{
    return OpenerWatch::count();
}

void setMessageBoxHook(MessageBoxHook hook)
{
    g_messageHook = std::move(hook);
}

void setModalHook(ModalHook hook)
{
    g_modalHook = std::move(hook);
}

void setOpenUrlHook(OpenUrlHook hook)
{
    g_openHook = std::move(hook);
}

} // namespace platform
