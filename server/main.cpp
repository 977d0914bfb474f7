// huevex-ranking: the game's web ranking service, and its moderation commands.
//
//   huevex-ranking [--listen HOST:PORT]... [--db FILE | --db postgresql://...]
//                  [--rate-limit N] [--trusted-proxy ADDRESS]... [limits, see --help]
//   huevex-ranking list   [--db ...] [--mode 4|3] [--offset N] [--limit N]
//   huevex-ranking held   [--db ...] [--offset N] [--limit N]
//   huevex-ranking approve [--db ...] ID...
//   huevex-ranking delete [--db ...] ID...
//   huevex-ranking export [--db ...] [--mode 4|3] [--raw] [--answers]
// Every command also takes --env-file FILE (see DatabaseTarget below).
#include "server/EnvFile.h"
#include "server/KeyBackfill.h"
#include "server/Moderation.h"
#include "server/PostgresTarget.h"
#include "server/Pages.h"
#include "server/Service.h"
#include "server/Store.h"
#include "server/SystemdNotify.h"
#include "server/http/HttpGuard.h"
#include "server/http/Log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSocketNotifier>
#include <QTcpServer>

#include <cstdio>
#include <functional>

#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace server;
using namespace server::http;

namespace {

QString DefaultDatabase()
{
    // systemd's StateDirectory= names the service's own folder.
    const QString state = qEnvironmentVariable("STATE_DIRECTORY");
    if (!state.isEmpty())
        return QDir(state.split(u':').first()).filePath(QStringLiteral("ranking.sqlite"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("huevex-ranking/ranking.sqlite"));
}

// "127.0.0.1:8080", "[::1]:8080", "localhost:8080" (both loopbacks), ":8080" (every address).
bool ParseListen(const QString &text, QList<QPair<QHostAddress, quint16>> &out)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return false;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty()) {
        out.append({QHostAddress::Any, quint16(port)});
        return true;
    }
    if (host == u"localhost") {
        out.append({QHostAddress::LocalHost, quint16(port)});
        out.append({QHostAddress::LocalHostIPv6, quint16(port)});
        return true;
    }
    QHostAddress address(host);
    if (address.isNull())
        return false;
    out.append({address, quint16(port)});
    return true;
}

// The options that decide what a registration must show: its answers, a
// recent start, a person's envelope, and the margin over the best shown
// that waits for a moderator.
struct VerificationOptions {
    QCommandLineOption unverified{QStringLiteral("unverified"),
        QStringLiteral("Registrations without the game's answers: hold (default; a moderator approves them), show, or refuse."),
        QStringLiteral("hold|show|refuse"), QStringLiteral("hold")};
    QCommandLineOption maxAge{QStringLiteral("max-game-age-days"),
        QStringLiteral("Refuse games started longer ago than this (default 7)."), QStringLiteral("DAYS"), QStringLiteral("7")};

    // A number of the envelope (or of the top's rules), where it goes and
    // the values it may take.
    struct Figure {
        const char *name;
        const char *help;
        const char *valueName;
        double EnvelopeRules::*figure; // null: one of the top's rules
        double min;
        double max;
        bool minExclusive;
        double TopRules::*top; // set where figure is null
    };
    static constexpr Figure kDoubles[] = {
        {"fast-alpha", "Hold a game whose answers faster than --fast-ms are right with a chance below this for a guesser (default 1e-6).", "P", &EnvelopeRules::fastAlpha, 0.0, 1.0, true},
        {"max-fast-share", "Hold a game with more than this share of its answers faster than --fast-ms (default 0.25).", "SHARE", &EnvelopeRules::maxFastShare, 0.0, 1.0, false},
        {"max-fast-value-share", "Hold a game whose answers faster than --fast-ms add more than this share of its score and more than --fast-value-points (default 0.15).", "SHARE", &EnvelopeRules::maxFastValueShare, 0.0, 1.0, false},
        {"fast-value-points", "See --max-fast-value-share (default 100).", "POINTS", &EnvelopeRules::fastValuePoints, 0.0, 1e9, false},
        {"speed-alpha", "Hold a game whose right answers are faster than the fastest trained person's with a chance below this (default 1e-4).", "P", &EnvelopeRules::speedAlpha, 0.0, 1.0, true},
        {"min-spread", "Hold a game whose right answers' interquartile range is below this share of their median (default 0.10).", "SHARE", &EnvelopeRules::minSpread, 0.0, 10.0, false},
        {"interference-z", "Hold a game whose differing questions are answered faster than the agreeing ones with a rank-sum z below this (default -3.1).", "Z", &EnvelopeRules::interferenceZ, -100.0, 0.0, false},
        {"max-score-factor", "Hold a game scoring above this many times a fast, trained person's score (default 2).", "FACTOR", &EnvelopeRules::maxScoreFactor, 0.0, 1e6, true},
        {"record-margin", "Hold a game scoring above the reference of its mode (its best entry approved or shown unchallenged for a day) by more than this share (default 0.10).", "SHARE", nullptr, 0.0, 1e6, false, &TopRules::recordMargin},
        {"near-top", "Hold a player's first game, or one above --jump-factor times their own best, when it scores at least this share of the reference (default 0.9; above 1 only a record breaker is near the top).", "SHARE", nullptr, 0.0, 1e6, true, &TopRules::nearTop},
        {"jump-factor", "Hold a game near the top (--near-top) scoring more than this many times the player's own best (default 3).", "FACTOR", nullptr, 1.0, 1e6, true, &TopRules::jumpFactor},
    };
    struct WholeFigure {
        const char *name;
        const char *help;
        int EnvelopeRules::*figure;
        int max;
    };
    static constexpr WholeFigure kInts[] = {
        {"fast-ms", "Answers faster than this many ms are anticipations (default 150).", &EnvelopeRules::fastMs, 2000},
        {"chord-ms", "The one anticipation the rest of a game outscores is let off for at most what an answer this many ms after the last earns (default 5).", &EnvelopeRules::chordMs, 2000},
        {"min-median-ms", "Hold a game whose right answers' median is below this many ms (default 250).", &EnvelopeRules::minMedianMs, 5000},
        {"error-pace-ms", "Faster than this median, a game needs 1 % wrong answers for every 20 ms faster (default 450).", &EnvelopeRules::errorPaceMs, 5000},
    };

    static QString Default(double v) { return QString::number(v, 'g', 6); }

    QList<QCommandLineOption> all() const
    {
        const EnvelopeRules defaults;
        const RegistrationRules registration;
        QList<QCommandLineOption> options{unverified, maxAge};
        for (const WholeFigure &f : kInts)
            options.append(QCommandLineOption(QString::fromLatin1(f.name), QString::fromLatin1(f.help),
                                              QStringLiteral("MS"), QString::number(defaults.*f.figure)));
        for (const Figure &f : kDoubles)
            options.append(QCommandLineOption(QString::fromLatin1(f.name), QString::fromLatin1(f.help),
                                              QString::fromLatin1(f.valueName),
                                              Default(f.figure ? defaults.*f.figure : registration.top.*f.top)));
        return options;
    }

    // Reads them into options; an error message for a bad value.
    QString read(const QCommandLineParser &parser, RegistrationRules &options) const
    {
        const QString u = parser.value(unverified);
        if (u == u"hold")
            options.unverified = Unverified::Hold;
        else if (u == u"show")
            options.unverified = Unverified::Show;
        else if (u == u"refuse")
            options.unverified = Unverified::Refuse;
        else
            return QStringLiteral("--unverified takes hold, show or refuse");
        bool ok = false;
        options.maxGameAgeDays = parser.value(maxAge).toInt(&ok);
        if (!ok || options.maxGameAgeDays < 1 || options.maxGameAgeDays > 36500)
            return QStringLiteral("--max-game-age-days takes a whole number from 1 to 36500");
        for (const WholeFigure &f : kInts) {
            const int v = parser.value(QString::fromLatin1(f.name)).toInt(&ok);
            if (!ok || v < 0 || v > f.max)
                return QStringLiteral("--%1 takes a whole number from 0 to %2").arg(QLatin1String(f.name)).arg(f.max);
            options.envelope.*f.figure = v;
        }
        for (const Figure &f : kDoubles) {
            const double v = parser.value(QString::fromLatin1(f.name)).toDouble(&ok);
            if (!ok || v > f.max || v < f.min || (f.minExclusive && v == f.min) || (f.max == 1.0 && f.minExclusive && v == 1.0))
                return QStringLiteral("--%1 takes a number from %2 to %3").arg(QLatin1String(f.name)).arg(f.min).arg(f.max);
            (f.figure ? options.envelope.*f.figure : options.top.*f.top) = v;
        }
        return {};
    }
};

// SIGTERM (systemd's stop, a package upgrade's restart) and SIGINT end the
// service without dropping an answer: the handler only writes a byte to a
// pipe that the event loop watches.
int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Calls stop once, from the event loop, when SIGTERM or SIGINT comes.
bool WatchStopSignals(QObject *owner, std::function<void()> stop)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier, stop = std::move(stop)] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        stop();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

int Fail(const QString &message)
{
    std::fprintf(stderr, "huevex-ranking: %s\n", qPrintable(message));
    return 1;
}

// The database a command uses: --db; else $HVX_RANKING_DB; else the env
// file's HVX_RANKING_DB. The env file is --env-file, or for the moderation
// commands the installed one when it exists and can be read, so that they
// use the units' database without a shell sourcing the file. With an env
// file that names no database, that is the units' SQLite file. Without
// any of these, DefaultDatabase(). nullopt with *error set when a named env
// file cannot be read.
std::optional<QString> DatabaseTarget(const QString &dbOption, const QString &envFileOption, bool moderation,
                                      QString *error)
{
    if (!dbOption.isEmpty())
        return dbOption;
    const QString fromEnvironment = qEnvironmentVariable("HVX_RANKING_DB");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QString envFile = envFileOption;
    if (envFile.isEmpty() && moderation && QFileInfo(QString::fromLatin1(InstalledEnvFile)).isReadable())
        envFile = QString::fromLatin1(InstalledEnvFile);
    if (envFile.isEmpty())
        return DefaultDatabase();
    const auto values = ReadEnvFile(envFile, error);
    if (!values)
        return std::nullopt;
    const QString fromFile = values->value(QStringLiteral("HVX_RANKING_DB"));
    if (!fromFile.isEmpty())
        return fromFile;
    if (!qEnvironmentVariableIsEmpty("STATE_DIRECTORY"))
        return DefaultDatabase();
    return QStringLiteral("/var/lib/huevex-ranking/ranking.sqlite");
}

// A value on the command line that cannot be used: exit status 2.
int Usage(const QString &message)
{
    std::fprintf(stderr, "huevex-ranking: %s\n", qPrintable(message));
    return 2;
}

// The values of the options that every command reads, checked before
// anything is opened; a message for the first that is wrong.
std::optional<QString> BadOptionValue(const QCommandLineParser &parser, const QCommandLineOption &db,
                                      const QCommandLineOption &mode, const QCommandLineOption &offset,
                                      const QCommandLineOption &limit)
{
    if (parser.isSet(db) && parser.value(db).trimmed().isEmpty())
        return QStringLiteral("--db takes a file or a postgresql:// address, not an empty text");
    if (parser.isSet(mode) && parser.value(mode) != u"4" && parser.value(mode) != u"3")
        return QStringLiteral("--mode takes 4 or 3");
    const struct {
        const QCommandLineOption &option;
        int min;
    } counts[] = {{offset, 0}, {limit, 1}};
    for (const auto &c : counts) {
        bool ok = false;
        const int v = parser.value(c.option).toInt(&ok);
        if (!ok || v < c.min)
            return QStringLiteral("--%1 takes a whole number of %2 or more, not \"%3\"")
                .arg(c.option.names().first())
                .arg(c.min)
                .arg(parser.value(c.option));
    }
    return std::nullopt;
}

// Listens on each address through the guard; a warning for each one that
// other machines can reach. The number of addresses it listens on.
int ListenAll(HttpGuard &guard, const QList<QPair<QHostAddress, quint16>> &addresses)
{
    int bound = 0;
    for (const auto &[address, port] : addresses) {
        QString why;
        QTcpServer *tcp = guard.listen(address, port, &why);
        if (!tcp) {
            std::fprintf(stderr, "huevex-ranking: cannot listen on %s port %u: %s\n",
                         qPrintable(address.toString()), unsigned(port), qPrintable(why));
            continue;
        }
        ++bound;
        if (!address.isLoopback()) {
            // The any-address of both kinds takes IPv4 and IPv6 clients alike.
            const QString where = address == QHostAddress::Any
                                      ? QStringLiteral("every IPv4 and IPv6 address (0.0.0.0 and ::)")
                                      : address.toString();
            std::fprintf(stderr,
                         "huevex-ranking: warning: listening on %s port %u, which other machines can reach;"
                         " the service is meant to run behind a proxy on 127.0.0.1 or ::1\n",
                         qPrintable(where), unsigned(tcp->serverPort()));
        }
        std::printf("listening on %s port %u\n", qPrintable(address.toString()), unsigned(tcp->serverPort()));
    }
    std::fflush(stdout);
    return bound;
}

QString IdList(const QList<qint64> &ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts.append(QString::number(id));
    return texts.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's own poll()-based event loop rather than GLib's: GLib wakes its
    // loop through an eventfd each time a socket starts or stops waiting to
    // write, two system calls more for every answer sent.
    qputenv("QT_NO_GLIB", "1");
    // Each registration's insert frees SQLite's statement journal at the
    // top of the heap and allocates it again for the next: with glibc's
    // default trim threshold the heap shrinks and grows on every one, each
    // time a system call and fresh zeroed pages. A few megabytes of freed
    // memory are kept for reuse instead.
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("huevex-ranking"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HVX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The game's web ranking service. Without a command it serves; the commands list, "
        "held, approve, delete and export moderate the entries."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("serve (default), list, held, approve, delete or export"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address and port to serve on (repeatable; default localhost:8080, both loopbacks; :PORT is every address, with a warning)."), QStringLiteral("HOST:PORT"));
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("SQLite file, or postgresql://user@host:port/database (default: $HVX_RANKING_DB, else the env file's, else the data folder)."), QStringLiteral("TARGET"));
    const QCommandLineOption rate(QStringLiteral("rate-limit"), QStringLiteral("Registrations a minute from one client address (0: no limit; default 6)."), QStringLiteral("N"), QStringLiteral("6"));
    const QCommandLineOption proxy(QStringLiteral("trusted-proxy"), QStringLiteral("Proxy whose X-Real-IP / X-Forwarded-For header names the client (repeatable)."), QStringLiteral("ADDRESS"));
    const QCommandLineOption mode(QStringLiteral("mode"), QStringLiteral("list/export: only this mode (4 or 3)."), QStringLiteral("MODE"));
    const QCommandLineOption offset(QStringLiteral("offset"), QStringLiteral("list: skip this many entries."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption limit(QStringLiteral("limit"), QStringLiteral("list: at most this many entries (1 or more)."), QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption answers(QStringLiteral("answers"), QStringLiteral("export: every answer of every verified game, one row each, instead of the entries."));
    const QCommandLineOption timeZone(QStringLiteral("time-zone"), QStringLiteral("Time zone of the boards of today and this month, and of the times shown (IANA name, e.g. Asia/Tokyo; default the system's)."), QStringLiteral("ZONE"));
    const QCommandLineOption envFile(QStringLiteral("env-file"), QStringLiteral("Read HVX_RANKING_DB from this file of NAME=value lines (list, held, approve, delete and export read /etc/huevex-ranking.env without it when it can be read)."), QStringLiteral("FILE"));
    const QCommandLineOption raw(QStringLiteral("raw"), QStringLiteral("export: text cells as stored, even those a spreadsheet would run as formulas."));
    parser.addOptions({listen, db, rate, proxy, mode, offset, limit, envFile, raw, answers, timeZone});
    AddLimitOptions(parser);
    const VerificationOptions verification;
    parser.addOptions(verification.all());
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const QString command = args.isEmpty() ? QStringLiteral("serve") : args.first();

    // An unknown command is refused before anything is opened or made.
    if (command != u"serve" && !IsModerationCommand(command))
        return Usage(QStringLiteral("unknown command \"%1\" (serve, list, held, approve, delete or export)").arg(command));
    if (const auto bad = BadOptionValue(parser, db, mode, offset, limit))
        return Usage(*bad);
    HttpLimits limits;
    QString badLimit;
    if (!ReadLimitOptions(parser, limits, &badLimit))
        return Usage(badLimit);
    ServiceOptions options;
    if (const QString bad = verification.read(parser, options.registration); !bad.isEmpty())
        return Usage(bad);
    // The serving options too are checked before the database is opened (or
    // made): a value that cannot be used leaves nothing behind.
    bool ok = false;
    options.registrationsPerMinute = parser.value(rate).toInt(&ok);
    if (!ok || options.registrationsPerMinute < 0)
        return Usage(QStringLiteral("--rate-limit takes a whole number of 0 or more"));
    for (const QString &p : parser.values(proxy)) {
        QHostAddress a(p);
        if (a.isNull())
            return Usage(QStringLiteral("--trusted-proxy takes an IP address, not \"%1\"").arg(p));
        options.trustedProxies.append(a);
    }
    if (parser.isSet(timeZone)) {
        options.timeZone = QTimeZone(parser.value(timeZone).toUtf8());
        if (!options.timeZone.isValid())
            return Usage(QStringLiteral("--time-zone takes a time zone name such as Asia/Tokyo, not \"%1\"").arg(parser.value(timeZone)));
    }
    QList<QPair<QHostAddress, quint16>> addresses;
    const QStringList listens = parser.isSet(listen) ? parser.values(listen) : QStringList{QStringLiteral("localhost:8080")};
    for (const QString &l : listens) {
        if (!ParseListen(l, addresses))
            return Usage(QStringLiteral("--listen takes HOST:PORT, not \"%1\"").arg(l));
    }
    QString envError;
    const std::optional<QString> chosen = DatabaseTarget(parser.value(db), parser.value(envFile),
                                                         command != u"serve", &envError);
    if (!chosen)
        return Fail(envError);
    const QString target = *chosen;
    // An address that cannot be one (a mistyped scheme, a blank, a bad
    // port, an unescaped "@") is a value the service cannot use, wherever
    // it was written: exit 2, which the units do not restart after.
    if (const QString shape = TargetShapeProblem(target); !shape.isEmpty())
        return Usage(shape);
    if (IsPostgresTarget(target)) {
        QString why;
        if (!ParsePostgresTarget(target, &why))
            return Usage(why);
    }

    Store store;
    if (!store.open(target, AccessFor(command)))
        return Fail(QStringLiteral("cannot open the database: %1").arg(store.lastError()));

    if (IsModerationCommand(command)) {
        ModerationRequest request;
        request.command = command;
        request.ids = args.mid(1);
        if (parser.isSet(mode))
            request.mode = parser.value(mode).toInt();
        request.offset = parser.value(offset).toInt();
        request.limit = parser.value(limit).toInt();
        request.raw = parser.isSet(raw);
        request.answers = parser.isSet(answers);
        return Moderate(store, request);
    }

    if (const int fits = ConnectionsTheDescriptorsAllow(limits.maxConnections); fits < limits.maxConnections) {
        std::fprintf(stderr, "huevex-ranking: warning: the open-files limit allows %d connections, not %d\n",
                     fits, limits.maxConnections);
        limits.maxConnections = fits;
    }

    // Entries stored before the ranking kept game keys get them now, so
    // that a game taken from one of them is refused like any other.
    const BackfillOutcome keys = BackfillGameKeys(store);
    if (keys.keyed > 0)
        qCInfo(lcRanking, "gave game keys to %d entries stored without them", keys.keyed);
    if (!keys.sameGame.isEmpty())
        qCWarning(lcRanking, "entries registered again under another name before game keys were kept"
                             " (the earlier entry keeps the game; see `huevex-ranking list`): %s",
                  qPrintable(IdList(keys.sameGame)));
    if (!keys.unreadable.isEmpty())
        qCWarning(lcRanking, "entries whose stored answers no longer read, left without game keys: %s",
                  qPrintable(IdList(keys.unreadable)));
    if (!keys.error.isEmpty())
        qCWarning(lcRanking, "game keys not given (tried again at the next start): %s", qPrintable(keys.error));

    Service service(&store, options);
    // A client past its cap of connections gets the page nginx shows for
    // too many requests from one address.
    HttpGuard guard(&service, limits, [](int status) {
        return status == 429 ? pages::TooManyRequests() : pages::StatusPage(status);
    });
    guard.setTrustedProxies(options.trustedProxies);
    const int bound = ListenAll(guard, addresses);
    if (bound == 0)
        return Fail(QStringLiteral("could not listen on any address"));
    if (!WatchStopSignals(&guard, [&guard, grace = limits.stopGraceMs] {
            qCInfo(lcRanking, "stopping: no new connections; finishing the requests begun");
            NotifyServiceManager("STOPPING=1");
            guard.drain(grace, [&guard, grace] {
                // Called once no connection is left, or when the grace runs
                // out: the connections still open then are cut off.
                if (const int open = guard.connections(); open > 0)
                    qCWarning(lcRanking, "stopped after the grace of %s s; connections cut off: %d",
                              qPrintable(QString::number(grace / 1000.0)), open);
                QCoreApplication::quit();
            });
        }))
        std::fprintf(stderr, "huevex-ranking: warning: cannot watch for SIGTERM; a stop may cut an answer short\n");
    // systemd (Type=notify) counts the service as started only now.
    if (!NotifyServiceManager("READY=1"))
        std::fprintf(stderr, "huevex-ranking: warning: cannot tell the service manager that it is ready\n");
    return app.exec();
}
