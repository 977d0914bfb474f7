// The service's routes and the JSON it writes, in process.
#include "server/PageJson.h"
#include "server/Pages.h"
#include "server/Service.h"
#include "server/Store.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>

using namespace server;
using server::http::Reply;

namespace {

// Which paths the service knows and which methods each takes.
TEST(ServiceRoutes, UnknownPathsAreNotFoundAndOtherMethodsNotAllowed)
{
    // The database lives in a directory that is deleted when the test ends, so each run starts
    // with no entries and leaves nothing behind.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Store store;
    ASSERT_TRUE(store.open(dir.filePath(QStringLiteral("r.sqlite")))) << store.lastError().toStdString();
    ServiceOptions options;
    options.registrationsPerMinute = 0;
    server::Service service(&store, options);

    // An empty allow means that no Allow header is expected: the loop below leaves its own
    // variable empty when the answer has none.
    struct Case {
        QByteArray method;
        const char *path;
        int status;
        QByteArray allow;
    };
    // The table also fixes the order of the checks. Under rank300sec/ an unknown name takes GET as
    // 404 but POST as 405, so the method is judged before the name there; outside the known
    // directories even PUT gets 404. The 400 rows are record.cgi asked with an empty query: path
    // and method are accepted and the content is refused.
    const Case cases[] = {
        {"GET", "/", 200, ""},
        {"OPTIONS", "/", 405, "GET, HEAD"},
        {"POST", "/healthz", 405, "GET, HEAD"},
        {"DELETE", "/soft/hvx/style.css", 405, "GET, HEAD"},
        {"GET", "/soft/hvx/rank300sec/record.cgi", 400, ""},
        {"POST", "/soft/hvx/rank300sec/record.cgi", 400, ""},
        {"PATCH", "/soft/hvx/rank300sec/record.cgi", 405, "GET, HEAD, POST"},
        {"GET", "/soft/hvx/rank300sec/entry.cgi", 404, ""},
        {"POST", "/soft/hvx/rank300sec/entry.cgi", 405, "GET, HEAD"},
        {"POST", "/soft/hvx/rank300sec/ranking.json", 405, "GET, HEAD"},
        {"GET", "/soft/hvx/rank300sec/other.cgi", 404, ""},
        {"POST", "/soft/hvx/rank300sec/other.cgi", 405, "GET, HEAD"},
        {"GET", "/soft/hvx/rank300sec", 404, ""},
        {"POST", "/soft/hvx/rank300sec", 404, ""},
        {"GET", "/soft/hvx/help/keys.html", 200, ""},
        {"GET", "/soft/hvx/help/stats.html", 200, ""},
        {"GET", "/soft/hvx/help/HVX.hhp", 404, ""},
        {"POST", "/soft/hvx/help/nothere.html", 405, "GET, HEAD"},
        {"PUT", "/nothing", 404, ""},
        {"GET", "/soft/hvx/", 404, ""},
    };
    for (const Case &c : cases) {
        // The call goes straight to the service with an empty query, so neither a socket nor a
        // running server takes part.
        const Reply r = service.handle(c.method, QString::fromLatin1(c.path), {}, {}, QHostAddress::LocalHost);
        const std::string label = c.method.toStdString() + ' ' + c.path;
        EXPECT_EQ(r.status, c.status) << label;
        QByteArray allow;
        for (const auto &[name, value] : r.headers) {
            if (name == "Allow")
                allow = value;
        }
        EXPECT_EQ(allow, c.allow) << label;
    }
}

// The JSON is written by hand; QJsonDocument must read it and write the very
// same bytes back.
TEST(ServiceJson, IsWhatQJsonDocumentWrites)
{
    // In the fourth text the blank after \x7f matters: without it the e of "end" would be read as
    // one more hex digit of the escape.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("quote \" backslash \\ slash / amp & lt <"),
        QStringLiteral("\b\f\n\r\t\x01\x1f\x7f end"),
        QStringLiteral("表ソ ü € 𝄞"),
        QString(QChar(0xd834)) + u'x',   // a high surrogate without its pair
        QString(QChar(0xdd1e)),          // a low surrogate alone
        QStringLiteral("x") + QChar(0xd834), // a high surrogate at the end
    };
    for (const QString &text : texts) {
        // AppendJsonString writes the quotes itself; only the brackets are added here, because the
        // comparison is with an array of one string.
        QByteArray mine = "[";
        pages::AppendJsonString(mine, text);
        mine += ']';
        EXPECT_EQ(mine, QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
            << text.toStdString();
    }

    // The first section gets no rows and no highlight, the second keeps its default total and
    // page, so both set and unset fields are written.
    QList<pages::Section> sections(2);
    sections[0].kind = 4;
    sections[0].total = 1234567;
    sections[0].page = 3;
    sections[1].kind = 3;
    // This is 2^53 + 1. A number that passed through a double would come out ending in 992.
    sections[1].highlight = 9007199254740993; // beyond a double's exact integers
    // The rows take texts[2] to texts[4] as URLs, so escapes, control characters and non-ASCII
    // text also pass through the section writer. Scores cover both ends of int and zero, and the
    // two answer counts run 0/2, 1/1, 2/0.
    for (int i = 0; i < 3; ++i) {
        Store::Ranked row;
        row.rank = i + 1;
        row.entry.Id = 9007199254740993 + i;
        row.entry.Kind = 3;
        row.entry.Name = QStringLiteral("N%1-%").arg(i);
        row.entry.Url = texts[i + 2];
        row.entry.Score = i == 0 ? INT_MIN : i == 1 ? INT_MAX : 0;
        row.entry.Speed = QStringLiteral("1.27");
        row.entry.Success = i;
        row.entry.Failer = 2 - i;
        row.entry.RecordTime = QStringLiteral("12:34:56");
        row.entry.Registered = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 7), Qt::UTC);
        sections[1].rows.append(row);
    }
    // QJsonDocument writes an object's members sorted by name, so equal bytes also require the
    // handwritten members to be in that order: entries, mode, page, total. A new member must go in
    // at its sorted place.
    for (const QByteArray &json : {pages::SectionJson(sections[0]), pages::SectionJson(sections[1]),
                                   pages::ModesJson(sections)}) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
        EXPECT_EQ(doc.toJson(QJsonDocument::Compact), json);
    }
    // The round trip would accept any member names. This prefix pins them, and shows that a
    // section without a highlight writes no member for it.
    EXPECT_TRUE(pages::ModesJson(sections).startsWith(R"({"modes":[{"entries":[],"mode":4,"page":3,"total":1234567},)"));
}

} // namespace

namespace {

struct LogLine {
    QString category;
    QtMsgType type;
    QString text;
};
// A Qt message handler is a plain function and can capture nothing, so Collect passes its lines to
// the test through this global list.
QList<LogLine> g_lines;

void Collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_lines.append({QString::fromLatin1(context.category), type, text});
}

// A failed request and the database error behind it each leave one line in
// the service's category, which the logging rules can switch off.
TEST(ServiceLog, OneLinePerFailedRequestAndPerDatabaseError)
{
    Store store; // never opened: every operation fails
    server::Service service(&store, ServiceOptions{});
    // The handler goes in after the service is built, so messages from its construction aren't
    // counted.
    const QtMessageHandler previous = qInstallMessageHandler(Collect);
    g_lines.clear();
    const Reply r = service.handle("GET", QStringLiteral("/soft/hvx/rank300sec/entry.cgi"), "id=1", {},
                                   QHostAddress::LocalHost);
    // This request succeeds although the store is closed, and must add no line to the two expected
    // from the first.
    const Reply ok = service.handle("GET", QStringLiteral("/"), {}, {}, QHostAddress::LocalHost);
    const QList<LogLine> lines = g_lines;
    QLoggingCategory::setFilterRules(QStringLiteral("huevex.ranking=false"));
    g_lines.clear();
    service.handle("GET", QStringLiteral("/healthz"), {}, {}, QHostAddress::LocalHost);
    const qsizetype silenced = g_lines.size();
    // Filter rules and handler belong to the whole process. Both are put back before the first
    // check, because a failing ASSERT returns at once and would leave them to later tests.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(ok.status, 200);
    // Must be fatal, since the checks below index both lines: the database error comes first, the
    // request it failed second.
    ASSERT_EQ(lines.size(), 2);
    for (const LogLine &line : lines) {
        EXPECT_EQ(line.category, QStringLiteral("huevex.ranking"));
        EXPECT_EQ(line.type, QtWarningMsg);
    }
    EXPECT_TRUE(lines[0].text.contains(QStringLiteral("database error: the database is not open")))
        << lines[0].text.toStdString();
    EXPECT_EQ(lines[1].text, QStringLiteral("GET /soft/hvx/rank300sec/entry.cgi: 503"));
    EXPECT_EQ(silenced, 0);
}

} // namespace
