// The table that picks a request's handler by its path and method.
#include "server/http/Routes.h"

#include <gtest/gtest.h>

using namespace server::http;

namespace {

// Builds a handler that ignores its request and returns only the given status, so the status a
// case gets back tells which route was picked: 201 the first, 202 the second.
Handler Answer(int status)
{
    return [status](const Request &) {
        Reply r;
        r.status = status;
        return r;
    };
}

TEST(ServiceRouteTable, FirstMatchingPathDecidesAndNamesItsMethods)
{
    using Match = RouteTable::Match;
    RouteTable t;
    t.add(Match::Exact, QStringLiteral("/a/x"), {"GET", "POST"}, Answer(201));
    t.add(Match::Below, QStringLiteral("/a/"), {"GET"}, Answer(202));
    t.add(Match::Exact, QStringLiteral("/a/y"), {"GET"}, Answer(203)); // behind "/a/"

    struct Case {
        QByteArray method;
        const char *path;
        int status; // 0: no handler
        bool known;
        QByteArray allow;
    };
    // A matching path ends the search even when the method does not fit: PUT /a/x gets no handler
    // and the first route's own methods, without falling through to "/a/". Below takes /a/ itself
    // but not /a, and methods compare by case, so get is not GET.
    const Case cases[] = {
        {"POST", "/a/x", 201, true, "GET, POST"},
        {"PUT", "/a/x", 0, true, "GET, POST"},
        {"GET", "/a/y", 202, true, "GET"},
        {"POST", "/a/y", 0, true, "GET"},
        {"GET", "/a/", 202, true, "GET"},
        {"GET", "/a", 0, false, ""},
        {"GET", "/a/x/", 202, true, "GET"},
        {"get", "/a/x", 0, true, "GET, POST"},
        {"GET", "/b", 0, false, ""},
    };
    for (const Case &c : cases) {
        const auto found = t.find(c.method, QString::fromLatin1(c.path));
        const std::string label = c.method.toStdString() + ' ' + c.path;
        EXPECT_EQ(found.pathKnown, c.known) << label;
        EXPECT_EQ(found.allow, c.allow) << label;
        ASSERT_EQ(found.handler != nullptr, c.status != 0) << label;
        if (found.handler)
            EXPECT_EQ((*found.handler)(Request{}).status, c.status) << label;
    }
}

} // namespace
