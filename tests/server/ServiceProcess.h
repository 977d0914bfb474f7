#pragma once

#include "Patience.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// The environment of a service or command that a test starts: the runner's,
// with its home, settings and data folders inside folder (made here), and
// without what would change what it logs, pick its database or folder, or
// report to a service manager. Its times are in UTC unless the test passes
// --time-zone.
QProcessEnvironment PrivateServiceEnvironment(const QString &folder);

// A command of the service's program (list, held, export, ...) run to its
// end in a private environment.
struct RankingRun {
    int exitCode = -1; // -1 when it crashed or did not end within kPatienceMs
    QByteArray out;
    QByteArray err;
};
RankingRun RunRanking(const QStringList &args);

// The real ranking service, started as its own process on a free loopback
// port with a database in a private temporary folder, and a small blocking
// HTTP client for it. Redirects are not followed.
class ServiceProcess
{
public:
    // extraArgs: e.g. {"--rate-limit", "0"}. db: empty for a fresh SQLite
    // file in the temporary folder.
    explicit ServiceProcess(QStringList extraArgs = {}, QString db = {});
    ~ServiceProcess();

    bool started() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString base() const; // "http://127.0.0.1:PORT"
    QString dbPath() const { return m_db; }
    QString output() const { return m_output; }
    // The service's standard error (its log) so far, waiting up to waitMs
    // for it to hold until.
    QString log(const QString &until, int waitMs = kPatienceMs);
    qint64 pid() const { return m_process.processId(); }
    void kill();          // SIGKILL, and wait for it to end
    // SIGTERM, as systemd stops it; the exit code once it ended within
    // waitMs, or nullopt.
    void terminate() { m_process.terminate(); }
    std::optional<int> waitForExit(int waitMs);

    struct Response {
        int status = 0;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray header(const QByteArray &name) const;
    };
    // path holds the query as it should go on the wire (already encoded).
    Response get(const QByteArray &pathAndQuery, const QList<QPair<QByteArray, QByteArray>> &headers = {});
    Response post(const QByteArray &path, const QByteArray &formBody,
                  const QList<QPair<QByteArray, QByteArray>> &headers = {});
    Response send(const QByteArray &method, const QByteArray &pathAndQuery);

    // The registration a browser makes: the confirmation page's form, posted.
    Response registerQuery(const QByteArray &rawQuery, const QList<QPair<QByteArray, QByteArray>> &headers = {});

    static QString binary();

private:
    Response run(const QByteArray &method, const QByteArray &pathAndQuery, const QByteArray &body,
                 const QList<QPair<QByteArray, QByteArray>> &headers);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    QString m_db;
    QString m_output;
    quint16 m_port = 0;
    QNetworkAccessManager m_net;
};

// A record of the game for these counts, with the speed the game would show.
QString GameRecord(int score, int right, int wrong);
