// The ranking service as an attacker meets it, without a proxy in front: the
// real program on a free loopback port, raw requests over TCP, and its
// memory and CPU time read from /proc.
#include "GuardClient.h"

namespace guardtest {

// Every case gets a fresh connection to one shared service, because a refusal ends its connection.
// Each must bring the status, the announcement that the connection closes, a page in Japanese and
// then the close itself.
TEST(ServiceGuard, RefusesWhatBreaksALimitOrTheProtocolAndClosesAfterwards)
{
    ServiceProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    // Ends after the Host line without the blank line, so that each case can add its own fields
    // and finish the head itself.
    const QByteArray post = "POST /soft/hvx/rank300sec/record.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    struct Case {
        const char *label;
        QByteArray request;
        QByteArray status;
    };
    // Each request is meant to break one rule. The 40 fields of 1 KiB are fewer than the 65 and
    // shorter than the 9 KiB line of the cases before them, so it is their sum that counts. With
    // two lengths, the shorter one would end the body after "q=1&" and leave a second request
    // behind it, so the server must not choose between them. Chunked alone is unsupported (501),
    // but beside a length it is contradictory (400).
    const std::vector<Case> cases = {
        {"a request line of 20 KiB", GetRequest(kRanking + "?x=" + QByteArray(20 * 1024, 'a')), "414"},
        {"65 header fields", GetRequest(kRanking, ManyHeaders(65, 4)), "431"},
        {"a header line of 9 KiB", GetRequest(kRanking, ManyHeaders(1, 9 * 1024)), "431"},
        {"40 KiB of headers in all", GetRequest(kRanking, ManyHeaders(40, 1024)), "431"},
        {"a body of 200 MB", post + "Content-Length: 200000000\r\n\r\n", "413"},
        {"two different lengths",
         post + "Content-Length: 4\r\nContent-Length: 45\r\n\r\nq=1&GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n", "400"},
        {"a length that is no number", post + "Content-Length: +4\r\n\r\nq=12", "400"},
        {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n1\r\nq\r\n0\r\n\r\n", "501"},
        {"chunked beside a length", post + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nq=1", "400"},
        {"HTTP/9.9", "GET / HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n", "505"},
        {"no version", "GET /\r\nHost: 127.0.0.1\r\n\r\n", "400"},
        {"no Host on HTTP/1.1", "GET / HTTP/1.1\r\n\r\n", "400"},
        {"two Host fields", GetRequest("/", "Host: other\r\n"), "400"},
        {"a folded header line", GetRequest("/", "X-A: 1\r\n  continued\r\n"), "400"},
        {"a bare CR in a field", GetRequest("/", "X-A: 1\rX-B: 2\r\n"), "400"},
        {"a target that is no path", "GET example.com/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "400"},
        {"an address of another scheme", "GET ftp://example.com/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "400"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        GuardClient client(service.port());
        ASSERT_TRUE(client.connected());
        client.send(c.request);
        const auto a = client.answer();
        ASSERT_TRUE(a);
        // Only the code is compared, as a prefix, so the wording after it may differ.
        EXPECT_TRUE(a->statusLine.startsWith("HTTP/1.1 " + c.status)) << a->statusLine.constData();
        EXPECT_EQ(a->header("Connection"), "close");
        EXPECT_TRUE(QString::fromUtf8(a->body).contains(QStringLiteral("lang=\"ja\"")));
        EXPECT_TRUE(client.closedWithin());
    }
    // A registration's address of 9 KiB is no refusal: the limit is above it.
    GuardClient client(service.port());
    // Together with the 20 KiB case above, this places the limit on the request line somewhere
    // between 9 and 20 KiB.
    client.send(GetRequest(kRanking + "?pad=" + QByteArray(9 * 1024, 'p')));
    const auto a = client.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->statusLine, "HTTP/1.1 200 OK");
    // The same process has now met every refusal above and must still be answering.
    EXPECT_EQ(service.get("/healthz").status, 200);
}

// A refusal closes the connection, so it must wait its turn: sent too early, it would cut off the
// answers still owed to the good requests ahead of it.
TEST(ServiceGuard, PipelinedRequestsAreAnsweredInOrderBeforeARefusal)
{
    ServiceProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    GuardClient client(service.port());
    // One write: two good requests, then one the guard refuses.
    client.send(GetRequest("/healthz") + GetRequest("/nothing") + "GET / HTTP/9.9\r\nHost: x\r\n\r\n");
    // Answers carry no mark of the request they belong to. Their order alone tells them apart,
    // which is why the three requests have three different outcomes.
    const auto first = client.answer();
    const auto second = client.answer();
    const auto third = client.answer();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(first->body, "ok\n");
    EXPECT_EQ(second->statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(third->statusLine.startsWith("HTTP/1.1 505"));
    EXPECT_TRUE(client.closedWithin());
}

// The plain form of each path is answered first and serves as the reference, so the test needs no
// fixed page text. The 404 path shows that an unknown path is treated alike in both forms.
TEST(ServiceGuard, AnAbsoluteFormTargetIsAnsweredAsItsPathAndQuery)
{
    ServiceProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    for (const QByteArray &path : {QByteArray("/healthz"), kRanking + "?mode=3", QByteArray("/nothing")}) {
        SCOPED_TRACE(path.constData());
        GuardClient client(service.port());
        // The same requests in absolute form, as a proxy may send them.
        client.send(GetRequest(path) + GetRequest("http://example.org" + path, "X-A: 1\r\n")
                    + GetRequest("HTTPS://example.org:8443" + path));
        const auto origin = client.answer();
        ASSERT_TRUE(origin);
        // The second absolute request has its scheme in capitals and names a port. Neither may
        // change which path and query are served.
        for (int i = 0; i < 2; ++i) {
            const auto absolute = client.answer();
            ASSERT_TRUE(absolute);
            EXPECT_EQ(absolute->statusLine, origin->statusLine);
            EXPECT_EQ(absolute->body, origin->body);
        }
    }
}

// HTTP/1.1 keeps a connection unless told to close it, and HTTP/1.0 closes it unless told to keep
// it. The cases cover both defaults and a header that overrides each.
TEST(ServiceGuard, ConnectionCloseAndHttp10CloseAfterTheAnswer)
{
    ServiceProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    struct Case {
        const char *label;
        QByteArray request;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"Connection: close", GetRequest(kRanking, "Connection: close\r\n"), true},
        {"HTTP/1.0", "GET " + kRanking + " HTTP/1.0\r\n\r\n", true},
        {"HTTP/1.0 with keep-alive", "GET " + kRanking + " HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false},
        {"HTTP/1.1", GetRequest(kRanking), false},
        {"HEAD with Connection: close", "HEAD /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        GuardClient client(service.port());
        // Sent twice at once: the second is answered only on a kept connection.
        client.send(c.request + c.request);
        // An answer to HEAD carries a Content-Length but no body. The reader has to be told so, or
        // it would wait for bytes that never come.
        const auto a = client.answer(kPatienceMs, c.request.startsWith("HEAD"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->statusLine, "HTTP/1.1 200 OK");
        // This works in both directions: a connection that closes must say so, and one that is
        // kept must not.
        EXPECT_EQ(a->header("Connection") == "close", c.closes);
        EXPECT_TRUE(a->head.contains("\r\nContent-Length: ")) << "the rest of the head is kept";
        if (c.closes) {
            EXPECT_TRUE(client.closedWithin());
        } else {
            // The one HEAD case closes its connection, so a second answer read here always has its
            // body.
            const auto again = client.answer();
            ASSERT_TRUE(again);
            EXPECT_EQ(again->statusLine, "HTTP/1.1 200 OK");
        }
    }
}

// A registration's body, form-encoded, for a raw POST.
QByteArray RegistrationBody(const QString &name)
{
    // The record, the mode, the name and an empty last part are joined by '&' and then
    // percent-encoded as a whole. Each '&' becomes %26, so the form parser sees a single field q.
    // The name goes through Latin-1, so it must hold no other characters.
    return "q=" + QByteArray(GameRecord(77, 30, 2).toLatin1() + "&4&" + name.toLatin1() + '&').toPercentEncoding();
}

// Begins a registration on client and returns once the service has seen it
// begin: one write asks for /healthz and sends the registration's head and
// the first `sent` bytes of its body. The service reads every byte that has
// come before its parser answers the first request, so the answer to it
// shows that the registration is under way. False when no answer came.
bool BeginRegistration(GuardClient &client, const QByteArray &body, qsizetype sent)
{
    // Content-Length announces the whole body while only the first `sent` bytes follow, so the
    // service has to wait for the rest. `sent` must lie between 0 and the size of the body, and
    // the caller sends what is left from that same offset.
    client.send(GetRequest("/healthz") + "POST /soft/hvx/rank300sec/record.cgi HTTP/1.1\r\nHost: x\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body.first(sent));
    const auto health = client.answer();
    return health && health->body == "ok\n";
}

// The order matters here: one connection is made idle and another is left halfway through a
// registration before the stop comes. The test then checks the idle one, a new one and the
// unfinished one in turn.
TEST(ServiceGuard, AStopFinishesTheRequestsBegunAndTakesNoNewOnes)
{
    // A grace as long as the test's own waits: the stop waits for the
    // registration however slowly the machine lets the test send the rest.
    ServiceProcess service({QStringLiteral("--stop-grace"), QString::number(kPatienceMs / 1000)});
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    const quint16 port = service.port();
    const QByteArray body = RegistrationBody(QStringLiteral("Stopping"));
    GuardClient registering(port);
    GuardClient idle(port);
    ASSERT_TRUE(registering.connected() && idle.connected());
    // The answer proves that the service has taken this connection and finished with its request.
    // Without it, the stop could find a connection not yet accepted instead of an idle one.
    idle.send(GetRequest("/healthz"));
    ASSERT_TRUE(idle.answer());
    // Half a registration is on its way when the stop comes.
    ASSERT_TRUE(BeginRegistration(registering, body, 10));
    service.terminate();

    // The kept-alive idle connection is closed. The service stops listening
    // before it closes any: a new connection is refused from then on.
    EXPECT_TRUE(idle.closedWithin());
    // A plain socket is used to get at the error code: the check below must tell a refused
    // connection from one that merely timed out.
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_FALSE(probe.waitForConnected(kPatienceMs));
    EXPECT_EQ(probe.error(), QAbstractSocket::ConnectionRefusedError) << probe.errorString().toStdString();

    // The registration begun is finished and answered, then the service ends.
    registering.send(body.sliced(10));
    // A stored registration is answered with a redirect, 303. The connection would normally be
    // kept, but during a stop its last answer must announce the close.
    const auto a = registering.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->statusLine, "HTTP/1.1 303 See Other");
    EXPECT_EQ(a->header("Connection"), "close");
    EXPECT_TRUE(registering.closedWithin());
    EXPECT_EQ(service.waitForExit(kPatienceMs), std::optional<int>(0));
    const QString log = service.log(QString(), 0);
    EXPECT_FALSE(log.contains(QStringLiteral("cut off"))) << log.toStdString();

    // A second process on the same database file shows that the registration was written to disk
    // and not merely acknowledged.
    ServiceProcess again({}, service.dbPath());
    ASSERT_TRUE(again.started());
    EXPECT_TRUE(again.get("/soft/hvx/rank300sec/ranking.json?mode=4").body.contains("\"Stopping\""));
}

// The counterpart of the test above: the grace is far shorter than the wait for the exit, and the
// remaining bytes are never sent.
TEST(ServiceGuard, AStopCutsOffWhatIsUnfinishedWhenItsGraceIsOver)
{
    ServiceProcess service({QStringLiteral("--stop-grace"), QStringLiteral("0.2")});
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    const QByteArray body = RegistrationBody(QStringLiteral("Unfinished"));
    GuardClient registering(service.port());
    // The registration must be under way before the stop. Otherwise the service could end with
    // nothing to cut off, and the count of 1 in the log would not be reached.
    ASSERT_TRUE(BeginRegistration(registering, body, 10));
    service.terminate();
    // The rest never comes: the service ends all the same, and says so.
    EXPECT_EQ(service.waitForExit(kPatienceMs), std::optional<int>(0));
    EXPECT_TRUE(registering.closedWithin());
    const QString log = service.log(QStringLiteral("cut off"));
    EXPECT_TRUE(log.contains(QStringLiteral("stopped after the grace of 0.2 s; connections cut off: 1")))
        << log.toStdString();
}

// Two limits are told apart. The idle time-out of 0.5 s ends connections on which no request has
// begun, and the request time-out of 0.8 s bounds a request that has begun, however steadily its
// bytes arrive.
TEST(ServiceGuard, IdleAndSlowClientsAreClosedAfterTheirTimeOuts)
{
    ServiceProcess service({QStringLiteral("--idle-timeout"), QStringLiteral("0.5"),
                            QStringLiteral("--request-timeout"), QStringLiteral("0.8")});
    ASSERT_TRUE(service.started()) << service.output().toStdString();

    GuardClient idle(service.port());
    ASSERT_TRUE(idle.connected());
    EXPECT_TRUE(idle.closedWithin()) << "a connection that never sends";

    GuardClient kept(service.port());
    kept.send(GetRequest("/healthz"));
    ASSERT_TRUE(kept.answer());
    EXPECT_TRUE(kept.closedWithin()) << "a kept-alive connection after its answer";

    // Blank lines, which start no request, do not keep it open either.
    GuardClient blank(service.port());
    QDeadlineTimer blanks(kPatienceMs);
    while (blank.socket().state() == QAbstractSocket::ConnectedState && !blanks.hasExpired()) {
        blank.send("\r\n");
        // Also paces the loop: a blank line goes out about every 100 ms, well inside the idle
        // time-out of 0.5 s. If blank lines counted as activity, the connection would stay open
        // until the deadline.
        blank.closedWithin(100);
    }
    EXPECT_NE(blank.socket().state(), QAbstractSocket::ConnectedState) << "a client sending blank lines";

    // A head sent a few bytes at a time, each before the idle time-out, is
    // still cut at the request time-out, with 408.
    GuardClient slow(service.port());
    QDeadlineTimer deadline(kPatienceMs);
    std::optional<GuardAnswer> answer;
    // The 48 bytes go out one by one with a wait of up to 100 ms after each. The limit of 0.8 s
    // thus falls after some eight bytes, long before the head could end, and no gap comes near the
    // idle time-out.
    for (char c : QByteArray("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")) {
        if (slow.socket().state() != QAbstractSocket::ConnectedState || deadline.hasExpired())
            break;
        slow.send(QByteArray(1, c));
        if ((answer = slow.answer(100)))
            break;
    }
    // Reached only if the whole text went out unanswered. It lengthens the X-Slow value and never
    // sends the end of the head, so the request stays unfinished.
    while (!answer && !deadline.hasExpired() && slow.socket().state() == QAbstractSocket::ConnectedState) {
        slow.send("x");
        answer = slow.answer(100);
    }
    ASSERT_TRUE(answer) << "no answer to a request that never ends";
    EXPECT_TRUE(answer->statusLine.startsWith("HTTP/1.1 408"));
    EXPECT_TRUE(slow.closedWithin());
}

// Measures what the refusal costs the service. Five bodies of 200 MB make 1 GB, so keeping even
// one of them would break the limit of 64 MiB on its memory.
TEST(ServiceGuard, AHugeBodyIsRefusedWithoutBeingKept)
{
    ServiceProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    // Five clients send 200 MB each, as fast as the service lets them.
    std::vector<std::unique_ptr<GuardClient>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<GuardClient>(service.port()));
        ASSERT_TRUE(clients.back()->connected());
        clients.back()->socket().write("POST /soft/hvx/rank300sec/record.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                       "Content-Type: application/x-www-form-urlencoded\r\n"
                                       "Content-Length: 200000000\r\n\r\n");
    }
    // 200 rounds of 1 MiB come to 209,715,200 bytes, enough to cover the announced 200,000,000.
    // Usually the closed connections or the ten-second deadline should end the loop sooner.
    const QByteArray chunk(1 << 20, 'q');
    QDeadlineTimer deadline(10000);
    for (int sent = 0; sent < 200 && !deadline.hasExpired(); ++sent) {
        bool anyOpen = false;
        for (auto &c : clients) {
            if (c->socket().state() != QAbstractSocket::ConnectedState)
                continue;
            anyOpen = true;
            c->socket().write(chunk);
            // No event loop runs here, so this call is what moves the bytes out and lets the
            // socket notice that the service has closed it.
            c->socket().waitForBytesWritten(200);
        }
        if (!anyOpen)
            break;
    }
    // Each is refused with 413 and closed. The answer itself may be lost
    // when the service resets a client that is still sending: then the
    // connection is closed all the same.
    for (size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(i);
        const auto a = clients[i]->answer();
        if (a)
            EXPECT_TRUE(a->statusLine.startsWith("HTTP/1.1 413")) << a->statusLine.constData();
        EXPECT_TRUE(clients[i]->closedWithin());
    }
    // VmHWM is the highest resident size the process ever had, so memory taken for the bodies and
    // freed again before this point still counts.
    const qint64 peak = GuardStatusKiB(service.pid(), "VmHWM");
    ASSERT_GT(peak, 0);
    if (kGuardMemoryMeasurable)
        EXPECT_LT(peak, 64 * 1024) << "peak resident memory in KiB";
    EXPECT_EQ(service.get("/healthz").status, 200);
}

// Fills the cap of 4, adds three more connections, and frees places step by step. The idle
// time-out of 60 s keeps the four from being closed by the service itself during the two-second
// wait.
TEST(ServiceGuard, AtTheConnectionCapAcceptingWaitsWithoutSpinning)
{
    ServiceProcess service({QStringLiteral("--max-connections"), QStringLiteral("4"),
                            QStringLiteral("--idle-timeout"), QStringLiteral("60")});
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    std::vector<std::unique_ptr<GuardClient>> open;
    for (int i = 0; i < 4; ++i) {
        open.push_back(std::make_unique<GuardClient>(service.port()));
        open.back()->send(GetRequest("/healthz"));
        // Waiting for each answer makes sure that all four places are really taken before the
        // extra connections arrive.
        ASSERT_TRUE(open.back()->answer()) << "connection " << i;
    }
    // Past the cap the kernel still completes the connection, but nothing
    // answers, and the service does not spin meanwhile.
    std::vector<std::unique_ptr<GuardClient>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(std::make_unique<GuardClient>(service.port()));
        waiting.back()->send(GetRequest("/healthz"));
    }
    // Created just before the two-second wait, so that the share covers the time spent at the cap
    // and not the start-up.
    const GuardCpuShare cpu(service.pid());
    EXPECT_FALSE(waiting[0]->answer(2000));
    // The two seconds spent on the first one have passed for these as well, so one more
    // millisecond is enough to see whether anything came.
    for (size_t i = 1; i < waiting.size(); ++i)
        EXPECT_FALSE(waiting[i]->answer(1)) << "waiting connection " << i;
    EXPECT_LT(cpu.share(), 0.25) << "share of the time at the cap spent on a CPU";
    // Once two close, two of the waiting ones are answered (whichever the
    // service takes first), and the last once another one closes.
    open[0]->socket().abort();
    open[1]->socket().abort();
    std::vector<bool> answered(waiting.size());
    int served = 0;
    const QDeadlineTimer deadline(kPatienceMs);
    // Takes turns of 20 ms over the connections still waiting, since blocking on one could mean
    // blocking on the one left without a place. Those already answered are skipped, so none is
    // counted twice.
    while (served < 2 && !deadline.hasExpired()) {
        for (size_t i = 0; i < waiting.size(); ++i) {
            if (answered[i])
                continue;
            if (const auto a = waiting[i]->answer(20)) {
                EXPECT_EQ(a->body, "ok\n");
                answered[i] = true;
                ++served;
            }
        }
    }
    ASSERT_EQ(served, 2);
    // Exactly two of the three flags are set, as asserted above, so the search always finds the
    // one left and the index stays in range.
    const size_t last = size_t(std::find(answered.begin(), answered.end(), false) - answered.begin());
    open[2]->socket().abort();
    const auto a = waiting[last]->answer();
    ASSERT_TRUE(a) << "waiting connection " << last;
    EXPECT_EQ(a->body, "ok\n");
}

// The first request is answered before memory is read, so the cost of building the page once is
// already in the figure. What is measured afterwards is the growth from the 4,000 variants alone.
TEST(ServiceGuard, AnIgnoredParameterAddsNothingToTheCache)
{
    ServiceProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    GuardClient client(service.port());
    client.send(GetRequest(kRanking));
    ASSERT_TRUE(client.answer());
    const qint64 before = GuardStatusKiB(service.pid(), "VmRSS");
    // 4,000 values of a parameter the page does not read, 100 at a time on one connection.
    for (int batch = 0; batch < 40; ++batch) {
        QByteArray requests;
        for (int i = 0; i < 100; ++i)
            requests += GetRequest(kRanking + "?around=" + QByteArray::number(batch * 100 + i + 1));
        // All hundred answers are read before the next batch goes out, so unread ones cannot pile
        // up and be mistaken for growth of the cache.
        client.send(requests);
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(client.answer()) << batch << '/' << i;
    }
    // The current size is compared here, not the peak. A growth of 4 MiB over 4,000 requests
    // allows about 1 KiB each, so a separate copy of a larger page for every value would show.
    const qint64 after = GuardStatusKiB(service.pid(), "VmRSS");
    if (kGuardMemoryMeasurable)
        EXPECT_LT(after - before, 4 * 1024) << "KiB grown: " << before << " -> " << after;
}

// An open file stays usable to its process after it is deleted or its permissions change. The
// service therefore notices neither through the handle it holds, and has to look at the file under
// its path.
TEST(ServiceGuard, HealthAndRegistrationsNoticeADatabaseFileThatIsGoneOrReadOnly)
{
    const QByteArray q = GameRecord(120, 40, 1).toLatin1() + "&4&Gone&";
    {
        ServiceProcess service({QStringLiteral("--rate-limit"), QStringLiteral("0")});
        ASSERT_TRUE(service.started()) << service.output().toStdString();
        ASSERT_EQ(service.registerQuery(q).status, 303);
        ASSERT_EQ(service.get("/healthz").status, 200);
        // SQLite in WAL mode keeps two companion files beside the database. All three are removed,
        // so nothing of it is left under its path.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(service.dbPath() + QLatin1String(suffix));
        EXPECT_EQ(service.get("/healthz").status, 503);
        // A record different from the first one, so the answer cannot come from its being a
        // repeat.
        EXPECT_EQ(service.registerQuery(GameRecord(121, 40, 1).toLatin1() + "&4&Gone&").status, 503);
    }
    {
        ServiceProcess service({QStringLiteral("--rate-limit"), QStringLiteral("0")});
        ASSERT_TRUE(service.started()) << service.output().toStdString();
        ASSERT_EQ(service.registerQuery(q).status, 303);
        QFile::setPermissions(service.dbPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        EXPECT_EQ(service.get("/healthz").status, 503);
        // Writing is allowed again while the service runs: health must recover without a restart.
        QFile::setPermissions(service.dbPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        EXPECT_EQ(service.get("/healthz").status, 200);
    }
}

// Exit code 1 stands for a command that was understood but found no database, and 2 for arguments
// that were refused.
TEST(ServiceGuard, CommandsRefuseBadValuesAndAMissingDatabase)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing/dir/x.sqlite"));
    for (const char *command : {"list", "export", "delete"}) {
        SCOPED_TRACE(command);
        QStringList args{QLatin1String(command), QStringLiteral("--db"), missing};
        // Delete is given an id as well, so that it fails over the missing database and not over a
        // missing argument.
        if (QLatin1String(command) == QLatin1String("delete"))
            args << QStringLiteral("1");
        const RankingRun r = RunRanking(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("no database file")) << r.err.constData();
        // Two levels of directory are missing from the path. Even the upper one must not appear,
        // as opening a database to read it may create nothing.
        EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("missing"))).exists());
    }
    const QString db = dir.filePath(QStringLiteral("ranking.sqlite"));
    // Each entry pairs a command line with the text its error must contain, so the user learns
    // which option was wrong and not just that one was.
    const struct {
        QStringList args;
        const char *says;
    } bad[] = {
        {{QStringLiteral("list"), QStringLiteral("--db"), db, QStringLiteral("--limit"), QStringLiteral("abc")}, "--limit"},
        {{QStringLiteral("list"), QStringLiteral("--db"), db, QStringLiteral("--limit"), QStringLiteral("-1")}, "--limit"},
        {{QStringLiteral("list"), QStringLiteral("--db"), db, QStringLiteral("--offset"), QStringLiteral("x")}, "--offset"},
        {{QStringLiteral("list"), QStringLiteral("--db"), QString()}, "--db"},
        {{QStringLiteral("--db"), db, QStringLiteral("--max-body"), QStringLiteral("lots")}, "--max-body"},
        {{QStringLiteral("--db"), db, QStringLiteral("--max-request-line"), QStringLiteral("1024")}, "--max-request-line"},
        {{QStringLiteral("--db"), db, QStringLiteral("--idle-timeout"), QStringLiteral("0")}, "--idle-timeout"},
        {{QStringLiteral("--db"), db, QStringLiteral("--stop-grace"), QStringLiteral("0")}, "--stop-grace"},
        {{QStringLiteral("--db"), db, QStringLiteral("--max-connections-per-address"), QStringLiteral("-1")},
         "--max-connections-per-address"},
        {{QStringLiteral("frobnicate"), QStringLiteral("--db"), db}, "unknown command"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const RankingRun r = RunRanking(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
    }
    EXPECT_FALSE(QFile::exists(db)) << "a refused command made the database";

    // A list reads a database that is there, and changes nothing in it.
    {
        // The service runs only to create the database, and its object is gone at the end of the
        // block, before the permissions change.
        ServiceProcess service({}, db);
        ASSERT_TRUE(service.started()) << service.output().toStdString();
    }
    // Nobody has write permission now, so a list that needed to write to the file would fail here.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::ReadGroup);
    const RankingRun list = RunRanking({QStringLiteral("list"), QStringLiteral("--db"), db});
    EXPECT_EQ(list.exitCode, 0) << list.err.constData();
}

TEST(ServiceGuard, ListeningBeyondLoopbackIsWarnedAbout)
{
    QTemporaryDir dir;
    // An empty host means every address, and port 0 lets the system pick a free one, so only the
    // first of the two may bring the warning.
    for (const char *listen : {":0", "127.0.0.1:0"}) {
        SCOPED_TRACE(listen);
        QProcess p;
        const quint16 port = StartGuardedProcess(
            p, ServiceProcess::binary(),
            {QStringLiteral("--listen"), QLatin1String(listen), QStringLiteral("--db"), dir.filePath(QStringLiteral("r.sqlite"))},
            dir.path());
        // The process is stopped before anything is checked, so its error output is complete when
        // read and a failed check leaves no service running.
        p.terminate();
        p.waitForFinished(kPatienceMs);
        const QByteArray err = p.readAllStandardError();
        EXPECT_NE(port, 0);
        const bool everywhere = QLatin1String(listen) == QLatin1String(":0");
        EXPECT_EQ(err.contains("warning: listening on"), everywhere) << err.constData();
        EXPECT_EQ(err.contains("warning: listening on every IPv4 and IPv6 address (0.0.0.0 and ::) port"), everywhere)
            << err.constData();
    }
}

} // namespace guardtest
