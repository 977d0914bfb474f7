// The scanner of request heads on plain bytes: where requests end, which
// close the connection, and which are refused, whatever pieces the bytes
// come in.
#include "server/http/RequestScanner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using server::http::HttpLimits;
using server::http::RequestScanner;

namespace {

using Request = RequestScanner::Request;
using Refusal = RequestScanner::Refusal;

// Small limits, so that the cases stay short.
HttpLimits SmallLimits()
{
    // The streams in the cases are sized against these numbers, so changing one moves the line
    // between what passes and what is refused.
    HttpLimits l;
    l.maxRequestLine = 40;
    l.maxHeaderLine = 30;
    // Host counts as a field: with it, A and B fill the three places and C is the one too many.
    l.maxHeaders = 3;
    // Low enough that lines which each pass maxHeaderLine can exceed it together: a 9-byte Host
    // line and two 27-byte lines, line ends included, come to 63, while three fields are still
    // allowed.
    l.maxHeaderBytes = 60;
    l.maxBody = 10;
    return l;
}

// What a scan leaves behind. Both parts can be set at once, since a refusal does not take back the
// complete requests that came before it.
struct Outcome {
    std::vector<Request> requests;
    std::optional<Refusal> refusal;
};

// Feeds the stream in pieces cut at the given offsets.
Outcome Scan(const QByteArray &stream, const std::vector<qsizetype> &cuts)
{
    // A fresh scanner for each feed, so no state carries over from one way of cutting to the next.
    RequestScanner scanner(SmallLimits());
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        // Cuts are offsets into the whole stream, not piece lengths, and must ascend within it,
        // because each piece runs from the previous cut to this one. The time is 0 throughout, as
        // these cases do not depend on it.
        scanner.scan(QByteArrayView(stream).sliced(from, cut - from), 0);
        from = cut;
    }
    // The rest after the last cut; with no cuts this is the whole stream in one call.
    scanner.scan(QByteArrayView(stream).sliced(from), 0);
    return {std::vector<Request>(scanner.waiting().begin(), scanner.waiting().end()), scanner.refusal()};
}

// Renders an outcome for the failure message only, for example "[end 27] refused 505 at 27", or
// "[end 46 close] " when the request closes the connection.
std::string Describe(const Outcome &o)
{
    std::string s;
    for (const Request &r : o.requests)
        s += "[end " + std::to_string(r.end) + (r.close ? " close] " : "] ");
    if (o.refusal)
        s += "refused " + std::to_string(o.refusal->status) + " at " + std::to_string(o.refusal->at);
    return s;
}

// The expected ends are worked out from these two lengths: kPost followed by kGet ends at 53 and
// 53 + 27 = 80. Changing either text shifts the offsets in the cases.
const QByteArray kGet = "GET / HTTP/1.1\r\nHost: a\r\n\r\n"; // 27 bytes
const QByteArray kPost = "POST /r HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nq=1&x"; // 53 bytes

// The request line comes without its line end, while each extra field must bring its own. This
// adds 13 bytes around them, so "GET / HTTP/1.1" gives 14 + 13 = 27, and a 19-byte "Connection:
// close" line makes it 46. Since a Host field is already included, passing another one makes a
// duplicate.
QByteArray WithHost(const QByteArray &requestLine, const QByteArray &fields = {})
{
    return requestLine + "\r\nHost: a\r\n" + fields + "\r\n";
}

TEST(RequestScanner, FindsEachRequestsEndAndItsRefusalInAnyPieces)
{
    // Ends are offsets into the whole stream just past a request's last byte, body included. A
    // refusal carries its status and the offset where the refused request starts, not where the
    // offending line is.
    struct Case {
        const char *label;
        QByteArray stream;
        std::vector<Request> requests;
        std::optional<Refusal> refusal;
    };
    // 5 + 30 + 9 = 44 bytes before the CR, over the limit of 40. The case at the limit uses 25
    // letters instead: 39 bytes plus the CR make exactly 40, which passes.
    const QByteArray longTarget = "GET /" + QByteArray(30, 'x') + " HTTP/1.1";
    // Where a closing request is followed by kGet, only the first is expected, because reading
    // stops there. A length beside chunked must give 400 although chunked alone gives 501, and the
    // length comes second, so the scanner cannot settle on 501 at the first of the two fields.
    const std::vector<Case> cases = {
        {"one request", kGet, {{27, false}}, {}},
        {"two in a row", kGet + kGet, {{27, false}, {54, false}}, {}},
        {"blank lines before a request", "\r\n\r\n" + kGet, {{31, false}}, {}},
        {"bare line feeds", "GET / HTTP/1.1\nHost: a\n\n", {{24, false}}, {}},
        {"a body by its length", kPost + kGet, {{53, false}, {80, false}}, {}},
        {"the same length twice", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab",
         {{68, false}}, {}},
        {"Connection: close ends the reading",
         WithHost("GET / HTTP/1.1", "Connection: close\r\n") + kGet, {{46, true}}, {}},
        {"any case, among other tokens",
         WithHost("GET / HTTP/1.1", "connection: Upgrade, CLOSE\r\n") + kGet, {{55, true}}, {}},
        {"HTTP/1.0 closes", "GET / HTTP/1.0\r\n\r\n" + kGet, {{18, true}}, {}},
        {"HTTP/1.0 with keep-alive stays", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n" + kGet,
         {{42, false}, {69, false}}, {}},
        {"the requests before a refused one stay", kGet + WithHost("GET / HTTP/9.9"), {{27, false}},
         Refusal{505, 27}},
        // Limits.
        {"a request line over its limit", WithHost(longTarget), {}, Refusal{414, 0}},
        {"a request line at its limit, its CR counted", WithHost("GET /" + QByteArray(25, 'x') + " HTTP/1.1"),
         {{52, false}}, {}},
        {"a header line over its limit", WithHost("GET / HTTP/1.1", "X-A: " + QByteArray(30, 'v') + "\r\n"), {},
         Refusal{431, 0}},
        {"more header fields than allowed", WithHost("GET / HTTP/1.1", "A: 1\r\nB: 2\r\nC: 3\r\n"), {},
         Refusal{431, 0}},
        {"header lines over their total",
         kGet + WithHost("GET / HTTP/1.1", "X-A: " + QByteArray(20, 'v') + "\r\nX-B: " + QByteArray(20, 'v') + "\r\n"),
         {{27, false}}, Refusal{431, 27}},
        {"a body over its limit", WithHost("POST / HTTP/1.1", "Content-Length: 11\r\n") + "01234567890", {},
         Refusal{413, 0}},
        // The protocol.
        {"no version", "GET /\r\nHost: a\r\n\r\n", {}, Refusal{400, 0}},
        {"two blanks in the request line", WithHost("GET  / HTTP/1.1"), {}, Refusal{400, 0}},
        {"a method that is no token", WithHost("G(T / HTTP/1.1"), {}, Refusal{400, 0}},
        {"a target that is no path", WithHost("GET a/b HTTP/1.1"), {}, Refusal{400, 0}},
        {"an absolute-form target", WithHost("GET http://a/b?c HTTP/1.1"), {{38, false}}, {}},
        {"an https address without a path", WithHost("GET HTTPS://a:80 HTTP/1.1"), {{38, false}}, {}},
        {"an address of another scheme", WithHost("GET ftp://a/ HTTP/1.1"), {}, Refusal{400, 0}},
        {"an address without a host", WithHost("GET http:///b HTTP/1.1"), {}, Refusal{400, 0}},
        {"an address with a user name", WithHost("GET http://u@a/ HTTP/1.1"), {}, Refusal{400, 0}},
        {"a control character in the target", WithHost("GET /\x01 HTTP/1.1"), {}, Refusal{400, 0}},
        {"a version without digits", WithHost("GET / HTTP/1.x"), {}, Refusal{400, 0}},
        {"another HTTP version", WithHost("GET / HTTP/2.0"), {}, Refusal{505, 0}},
        {"no Host on HTTP/1.1", "GET / HTTP/1.1\r\n\r\n", {}, Refusal{400, 0}},
        {"no Host on HTTP/1.0 is fine", "GET / HTTP/1.0\r\n\r\n", {{18, true}}, {}},
        {"two Host fields", WithHost("GET / HTTP/1.1", "Host: b\r\n"), {}, Refusal{400, 0}},
        {"a folded line", WithHost("GET / HTTP/1.1", "X-A: 1\r\n 2\r\n"), {}, Refusal{400, 0}},
        {"a bare CR inside a line", WithHost("GET / HTTP/1.1", "X-A: 1\rX-B: 2\r\n"), {}, Refusal{400, 0}},
        {"a field name that is no token", WithHost("GET / HTTP/1.1", "X A: 1\r\n"), {}, Refusal{400, 0}},
        {"a line without a colon", WithHost("GET / HTTP/1.1", "X-A\r\n"), {}, Refusal{400, 0}},
        {"a control character in a value", WithHost("GET / HTTP/1.1", "X-A: a\x7f\r\n"), {}, Refusal{400, 0}},
        {"two different lengths", WithHost("POST / HTTP/1.1", "Content-Length: 1\r\nContent-Length: 2\r\n") + "ab",
         {}, Refusal{400, 0}},
        {"a length with a sign", WithHost("POST / HTTP/1.1", "Content-Length: +1\r\n") + "a", {}, Refusal{400, 0}},
        {"chunked", WithHost("POST / HTTP/1.1", "Transfer-Encoding: chunked\r\n") + "1\r\na\r\n0\r\n\r\n", {},
         Refusal{501, 0}},
        {"chunked beside a length", WithHost("POST / HTTP/1.1", "Transfer-Encoding: chunked\r\nContent-Length: 1\r\n"),
         {}, Refusal{400, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome want{c.requests, c.refusal};
        // Whole, a byte at a time, and cut in two at every place.
        std::vector<std::vector<qsizetype>> feeds = {{}};
        std::vector<qsizetype> everyByte;
        // Starts at 1 and stops before the size so that no piece is empty. For the 27 bytes of
        // kGet this gives 26 cuts, and so 28 feeds: one whole, 26 in two pieces, and one in 27
        // single bytes.
        for (qsizetype i = 1; i < c.stream.size(); ++i) {
            everyByte.push_back(i);
            feeds.push_back({i});
        }
        feeds.push_back(everyByte);
        for (const auto &cuts : feeds) {
            const Outcome got = Scan(c.stream, cuts);
            // Does not stop at a mismatch, so one run shows every cut that goes wrong. A first cut
            // of 0 in the message means the stream was fed whole.
            EXPECT_TRUE(got.requests == want.requests && got.refusal == want.refusal)
                << "in " << cuts.size() + 1 << " pieces (first cut " << (cuts.empty() ? 0 : cuts.front())
                << "): " << Describe(got) << "; wanted " << Describe(want);
        }
    }
}

// The second argument of scan is the time a piece arrived. requestSince gives the time of the
// piece that brought the first byte of the request under way, or -1 when there is none.
TEST(RequestScanner, KnowsWhenARequestBeganAndRefusesOneThatTakesTooLong)
{
    RequestScanner scanner(SmallLimits());
    EXPECT_EQ(scanner.requestSince(), -1);
    scanner.scan("\r\n", 3); // blank lines start no request
    EXPECT_EQ(scanner.requestSince(), -1);
    EXPECT_TRUE(scanner.betweenRequests());
    scanner.scan(kGet.first(10), 5);
    EXPECT_EQ(scanner.requestSince(), 5);
    // One piece both completes the first request and begins the second, so the start time must
    // move from 5 to 8 instead of staying with the finished one.
    scanner.scan(kGet.sliced(10) + "GE", 8); // the next request's first bytes
    EXPECT_EQ(scanner.requestSince(), 8);
    scanner.scan("T / HT", 9);
    // Later bytes of the same request do not renew its start time; otherwise a slow sender could
    // put off the timeout with each piece.
    EXPECT_EQ(scanner.requestSince(), 8);

    scanner.timeOut();
    // The second request starts at 29: the 2 bytes of the leading blank line count in the offset,
    // plus the 27 of kGet.
    EXPECT_EQ(scanner.refusal(), (Refusal{408, 29}));
    EXPECT_TRUE(scanner.finished());
    scanner.timeOut(); // the refusal stays the first one
    EXPECT_EQ(scanner.refusal(), (Refusal{408, 29}));
    // These bytes would complete a valid request, so a second entry in waiting() would show that
    // the scanner went on after its refusal.
    scanner.scan("TP/1.1\r\nHost: a\r\n\r\n", 10); // nothing more is read
    ASSERT_EQ(scanner.waiting().size(), 1u);
    EXPECT_EQ(scanner.waiting().front(), (Request{29, false}));
}

TEST(RequestScanner, AnsweredRequestsAreForgottenAndTellWhetherTheConnectionCloses)
{
    RequestScanner scanner(SmallLimits());
    // The three requests end at 27, 54 and 100, and only the last asks to close.
    scanner.scan(kGet + kGet + "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 0);
    ASSERT_EQ(scanner.waiting().size(), 3u);
    EXPECT_FALSE(scanner.answeredUpTo(26)); // the first is not answered whole yet
    EXPECT_EQ(scanner.waiting().size(), 3u);
    // An end equal to the offset counts as answered, so this drops the first two at once. The
    // result is false because neither of them closes, even though the one still waiting does.
    EXPECT_FALSE(scanner.answeredUpTo(54));
    ASSERT_EQ(scanner.waiting().size(), 1u);
    EXPECT_TRUE(scanner.waiting().front().close);
    // An offset beyond the last end is accepted and drops what is left; true comes from the
    // closing request being among those dropped.
    EXPECT_TRUE(scanner.answeredUpTo(1000));
    EXPECT_TRUE(scanner.waiting().empty());
    EXPECT_TRUE(scanner.finished());
}

} // namespace
