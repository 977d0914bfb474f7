#include "ServiceProcess.h"

#include "common/Formats.h"
#include "common/ScoreRecord.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

QProcessEnvironment PrivateServiceEnvironment(const QString &folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt reads logging rules from the settings folders (QtProject/qtlogging.ini)
    // as well as from QT_LOGGING_RULES and QT_LOGGING_CONF: a rule of the
    // runner's such as *.info=false would hide the lines the tests read.
    // XDG_CONFIG_DIRS is set, not removed: empty, it means /etc/xdg.
    const struct {
        const char *name;
        const char *folder;
    } own[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_CONFIG_DIRS", "xdg"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
    };
    const QDir dir(folder);
    for (const auto &o : own) {
        dir.mkpath(QLatin1String(o.folder));
        env.insert(QLatin1String(o.name), dir.filePath(QLatin1String(o.folder)));
    }
    // The database and folder systemd or an operator would give it, the
    // socket it would report to, and the form of its log lines.
    for (const char *name : {"HVX_RANKING_DB", "STATE_DIRECTORY", "NOTIFY_SOCKET", "QT_LOGGING_RULES",
                             "QT_LOGGING_CONF", "QT_MESSAGE_PATTERN"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    return env;
}

RankingRun RunRanking(const QStringList &args)
{
    QTemporaryDir folder;
    QProcess p;
    p.setProcessEnvironment(PrivateServiceEnvironment(folder.path()));
    p.start(ServiceProcess::binary(), args);
    RankingRun r;
    if (!p.waitForFinished(kPatienceMs)) {
        p.kill();
        p.waitForFinished(kPatienceMs);
        return r;
    }
    if (p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

ServiceProcess::ServiceProcess(QStringList extraArgs, QString db)
    : m_dir(std::make_unique<QTemporaryDir>())
{
    m_db = db.isEmpty() ? m_dir->filePath(QStringLiteral("ranking.sqlite")) : db;
    QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"), m_db};
    // Most tests register hand-made records without the game's answers and
    // look for them on the boards; those about verification say what they want.
    if (!extraArgs.contains(QStringLiteral("--unverified")))
        args += {QStringLiteral("--unverified"), QStringLiteral("show")};
    // Tests of the boards register made-up scores in any order, under
    // names new and old; those of the rules of the top of a board (the
    // margin over the reference, first games and jumps near the top) ask
    // for them.
    if (!extraArgs.contains(QStringLiteral("--record-margin")))
        args += {QStringLiteral("--record-margin"), QStringLiteral("1000000")};
    if (!extraArgs.contains(QStringLiteral("--near-top")))
        args += {QStringLiteral("--near-top"), QStringLiteral("1000000")};
    args += extraArgs;
    m_process.setProcessEnvironment(PrivateServiceEnvironment(m_dir->filePath(QStringLiteral("env"))));
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // The log goes to a file, which the service can write however long a
    // test leaves it unread; a pipe would fill and stop the service.
    m_process.setStandardErrorFile(m_dir->filePath(QStringLiteral("service.log")));
    m_process.start(binary(), args);
    if (!m_process.waitForStarted(kPatienceMs))
        return;
    // The service prints its port once it listens; a bounded wait for it.
    const QRegularExpression re(QStringLiteral("listening on \\S+ port (\\d+)"));
    QDeadlineTimer deadline(kPatienceMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        const auto m = re.match(m_output);
        if (m.hasMatch()) {
            m_port = quint16(m.captured(1).toUInt());
            break;
        }
    }
    if (!m_port)
        m_output += log(QString(), 0);
}

ServiceProcess::~ServiceProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(kPatienceMs)) {
            m_process.kill();
            m_process.waitForFinished(kPatienceMs);
        }
    }
}

QString ServiceProcess::log(const QString &until, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    QFile file(m_dir->filePath(QStringLiteral("service.log")));
    for (;;) {
        QString text;
        if (file.open(QIODevice::ReadOnly)) {
            text = QString::fromUtf8(file.readAll());
            file.close();
        }
        if (text.contains(until) || deadline.hasExpired())
            return text;
        QThread::msleep(10); // the file is read again until the line is in it
    }
}

QString ServiceProcess::binary()
{
    return QStringLiteral(HVX_RANKING_BINARY);
}

QString ServiceProcess::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void ServiceProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(kPatienceMs);
    m_port = 0;
}

std::optional<int> ServiceProcess::waitForExit(int waitMs)
{
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(waitMs))
        return std::nullopt;
    m_port = 0;
    if (m_process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process.exitCode();
}

QByteArray ServiceProcess::Response::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

ServiceProcess::Response ServiceProcess::run(const QByteArray &method, const QByteArray &pathAndQuery,
                                             const QByteArray &body,
                                             const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(QUrl::fromEncoded(base().toLatin1() + pathAndQuery, QUrl::StrictMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    if (method == "POST")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = method == "HEAD" ? m_net.head(request)
                                            : m_net.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kPatienceMs, &loop, &QEventLoop::quit); // a hung service fails the test, not the run
    loop.exec();
    Response r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return r;
}

ServiceProcess::Response ServiceProcess::get(const QByteArray &pathAndQuery,
                                             const QList<QPair<QByteArray, QByteArray>> &headers)
{
    return run("GET", pathAndQuery, {}, headers);
}

ServiceProcess::Response ServiceProcess::post(const QByteArray &path, const QByteArray &formBody,
                                              const QList<QPair<QByteArray, QByteArray>> &headers)
{
    return run("POST", path, formBody, headers);
}

ServiceProcess::Response ServiceProcess::send(const QByteArray &method, const QByteArray &pathAndQuery)
{
    return run(method, pathAndQuery, {}, {});
}

ServiceProcess::Response ServiceProcess::registerQuery(const QByteArray &rawQuery,
                                                       const QList<QPair<QByteArray, QByteArray>> &headers)
{
    // What the confirmation page's form sends: its hidden field, form-encoded.
    return post("/soft/hvx/rank300sec/record.cgi", "q=" + rawQuery.toPercentEncoding(), headers);
}

QString GameRecord(int score, int right, int wrong)
{
    const double speed = double(right + wrong) / 299.0;
    return common::BuildScoreRecord(QString::number(score), common::FormatSpeed(speed),
                                     QString::number(right), QString::number(wrong), QTime(20, 15, 0));
}
