#pragma once

// What the tests of the service's guard share: the real program on a free
// loopback port reached over raw TCP, and its memory and CPU time from /proc.
#include "ServiceProcess.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <unistd.h>

#include <memory>

namespace guardtest {

// AddressSanitizer keeps freed memory in quarantine and adds its own maps:
// under it the service's resident memory says nothing about its own use.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGuardMemoryMeasurable = false;
#else
constexpr bool kGuardMemoryMeasurable = true;
#endif

// A field of /proc/PID/status in KiB ("VmHWM", "VmRSS"); -1 when unreadable.
inline qint64 GuardStatusKiB(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression re(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                QRegularExpression::MultilineOption);
    const auto m = re.match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// User and system CPU time of a process, in clock ticks.
inline qint64 GuardCpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// The share of the time passed that a process spent on a CPU, from when this
// is made to when share() is asked: a process that spins uses about all of
// it (all it is given, on a busy machine), one that waits for events next
// to none. The window is measured here, on the test's own clock.
class GuardCpuShare
{
public:
    explicit GuardCpuShare(qint64 pid) : m_pid(pid), m_before(GuardCpuTicks(pid)) { m_window.start(); }
    double share() const
    {
        const double passedTicks = double(m_window.nsecsElapsed()) / 1e9 * double(sysconf(_SC_CLK_TCK));
        return double(GuardCpuTicks(m_pid) - m_before) / std::max(1.0, passedTicks);
    }

private:
    qint64 m_pid;
    qint64 m_before;
    QElapsedTimer m_window;
};

// The number of file descriptors a process has open; -1 when unreadable.
inline int GuardOpenDescriptors(qint64 pid)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    if (!fds.exists())
        return -1;
    // Sockets are links to nothing on the file system: System lists them.
    return int(fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size());
}

// One answer as it came, and whether the service closed the connection after it.
struct GuardAnswer {
    QByteArray statusLine;
    QByteArray head;
    QByteArray body;
    bool closed = false;
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.sliced(colon + 1).trimmed();
        }
        return {};
    }
};

class GuardClient
{
public:
    // from: the loopback address the client connects from (another one
    // than 127.0.0.1 is another client).
    explicit GuardClient(quint16 port, const QHostAddress &from = {})
    {
        if (!from.isNull())
            m_socket.bind(from);
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        m_connected = m_socket.waitForConnected(kPatienceMs);
    }
    bool connected() const { return m_connected; }
    QTcpSocket &socket() { return m_socket; }

    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(kPatienceMs)) {
        }
    }

    // The next answer, within timeoutMs; nullopt when none came.
    std::optional<GuardAnswer> answer(int timeoutMs = kPatienceMs, bool head = false)
    {
        QDeadlineTimer deadline(timeoutMs);
        qsizetype end;
        while ((end = m_pending.indexOf("\r\n\r\n")) < 0) {
            if (!fill(deadline))
                return std::nullopt;
        }
        GuardAnswer a;
        a.head = m_pending.first(end);
        a.statusLine = a.head.first(a.head.indexOf("\r\n") < 0 ? a.head.size() : a.head.indexOf("\r\n"));
        m_pending.remove(0, end + 4);
        const qsizetype length = head ? 0 : a.header("Content-Length").toLongLong();
        while (m_pending.size() < length) {
            if (!fill(deadline))
                return std::nullopt;
        }
        a.body = m_pending.first(length);
        m_pending.remove(0, length);
        return a;
    }

    // True when the service closes the connection within timeoutMs.
    bool closedWithin(int timeoutMs = kPatienceMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            m_socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            m_pending += m_socket.readAll();
        }
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }

private:
    bool fill(const QDeadlineTimer &deadline)
    {
        if (m_socket.bytesAvailable() == 0
            && (deadline.hasExpired() || !m_socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))))
            return false;
        m_pending += m_socket.readAll();
        return true;
    }

    QTcpSocket m_socket;
    QByteArray m_pending;
    bool m_connected = false;
};

inline QByteArray GetRequest(const QByteArray &target, const QByteArray &extraHeaders = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

inline QByteArray ManyHeaders(int count, int valueSize)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(valueSize, 'v') + "\r\n";
    return out;
}

const QByteArray kRanking = "/soft/hvx/rank300sec/ranking.cgi";
// Starts a service process in a private environment with its folders in
// folder, and waits for its "listening on" line: the port it listens on, 0
// when none came.
inline quint16 StartGuardedProcess(QProcess &p, const QString &program, const QStringList &args,
                                   const QString &folder)
{
    p.setProcessEnvironment(PrivateServiceEnvironment(folder));
    p.start(program, args);
    if (!p.waitForStarted(kPatienceMs))
        return 0;
    QByteArray out;
    QDeadlineTimer deadline(kPatienceMs);
    while (!out.contains("listening on") && !deadline.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    const auto m = QRegularExpression(QStringLiteral("listening on \\S+ port (\\d+)")).match(QString::fromLatin1(out));
    return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
}

} // namespace guardtest
