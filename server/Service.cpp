/*
 * Answers the ranking's web requests: handle() finds a route and its handler builds a page, JSON
 * or a redirect. A registration passes through record() twice, as a GET that shows a confirmation
 * and as a POST that stores, both judged by checkRegistration(). Accepted POSTs wait in m_waiting
 * until a timer has storeWaiting() write them in batches, and registered() turns each result into
 * a reply. The board and entry reads go through m_cache, which is cleared after a batch that got a
 * result and when the store reports a change made elsewhere. All clocks come from the options,
 * with defaults filled in by the constructor.
 */
#include "server/Service.h"

#include "common/NameRule.h"
#include "common/RankingContract.h"
#include "common/StroopProfile.h"
#include "server/NameOwners.h"
#include "server/PageJson.h"
#include "server/Pages.h"
#include "server/Submission.h"
#include "server/http/Log.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace server {

using http::HtmlReply;
using http::Reply;
using http::Request;
using http::RouteTable;

namespace {

// helpFile() also compares a reply's type with this value to decide whether to wrap the file in a
// page.
const QByteArray kHtml = QByteArrayLiteral("text/html; charset=utf-8");
const QByteArray kJson = QByteArrayLiteral("application/json");

Reply Json(int status, const QByteArray &json)
{
    Reply r;
    r.status = status;
    r.contentType = kJson;
    r.body = json;
    return r;
}

// HTTP wants a 405 to name the methods that would work, so the route's list goes into Allow.
Reply MethodNotAllowed(const QByteArray &allow)
{
    Reply r = HtmlReply(405, pages::StatusPage(405));
    r.headers.append({QByteArrayLiteral("Allow"), allow});
    return r;
}

Reply NotFound()
{
    return HtmlReply(404, pages::StatusPage(404));
}

Reply Unavailable()
{
    return HtmlReply(503, pages::StatusPage(503));
}

// A whole number from 1 to max from a query item; fallback otherwise.
int IntItem(const QUrlQuery &q, const char *key, int fallback, int max)
{
    bool ok = false;
    const int v = q.queryItemValue(QString::fromLatin1(key)).toInt(&ok);
    // A number out of range is not clamped but replaced: with a fallback of 5 and a max of 50,
    // "50" gives 50, while "51", "0" and "abc" give 5.
    return ok && v >= 1 && v <= max ? v : fallback;
}

// The value of one field of an application/x-www-form-urlencoded body.
std::optional<QByteArray> FormField(const QByteArray &body, QByteArrayView name)
{
    // The first pair with this name wins. Names are compared as sent, without decoding, and a pair
    // without "=" is skipped.
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0 || QByteArrayView(pair).first(eq) != name)
            continue;
        QByteArray value = pair.sliced(eq + 1);
        // Plus signs must become spaces before the percent decoding, or an encoded plus would turn
        // into a space as well: "a%2Bb+c" gives "a+b c".
        value.replace('+', ' ');
        return QByteArray::fromPercentEncoding(value);
    }
    // No value means the field is absent; "q=" gives an empty value instead.
    return std::nullopt;
}

} // namespace

// The base class is initialized first, so it reads trustedProxies before options is moved into
// m_options. m_rateLimit reads m_options, which therefore has to be declared ahead of it in the
// class.
Service::Service(Store *store, ServiceOptions options, QObject *parent)
    : http::Server(options.trustedProxies, parent), m_store(store), m_options(std::move(options)),
      m_rateLimit(m_options.registrationsPerMinute), m_storeTimer(new QTimer(this))
{
    // Fires once the event loop has handled what this turn brought in.
    m_storeTimer->setSingleShot(true);
    m_storeTimer->setInterval(0);
    connect(m_storeTimer, &QTimer::timeout, this, &Service::storeWaiting);
    // Clocks given in the options are kept. The default one counts from the service's start and
    // does not jump when the system time is set; the lambda shares ownership of the timer, so
    // copies of the function stay valid.
    if (!m_options.monotonicMs) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_options.monotonicMs = [timer] { return timer->elapsed(); };
    }
    // The wall clock serves boardRange(), which turns it into a date in the ranking's time zone.
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_options.timeZone.isValid())
        m_options.timeZone = QTimeZone::systemTimeZone();
    // Cached replies hold ranks and totals, which a change by another writer can alter; this
    // service's own writes clear the cache in storeTogether().
    connect(m_store, &Store::changedElsewhere, this, [this] { m_cache.clear(); });
    addRoutes();
}

// Maps paths to handlers. A handler sees only the methods listed with its path, which record()
// relies on when it takes whatever is not GET or HEAD for a POST.
void Service::addRoutes()
{
    using Match = RouteTable::Match;
    const auto path = [](const char *p) { return QString::fromLatin1(p); };
    // HEAD shares the handler of GET, so its reply is built in full, body included.
    const QList<QByteArray> reads{"GET", "HEAD"};
    m_routes.add(Match::Exact, path(common::RecordScriptPath), {"GET", "HEAD", "POST"},
                 [this](const Request &r) { return record(r); });
    m_routes.add(Match::Exact, path(common::SitePath), reads,
                 [](const Request &) { return HtmlReply(200, pages::Site()); });
    m_routes.add(Match::Exact, path(common::HealthPath), reads,
                 [this](const Request &) { return health(); });
    m_routes.add(Match::Exact, path(common::StylesheetPath), reads, [](const Request &) {
        Reply r;
        r.contentType = "text/css; charset=utf-8";
        r.body = pages::Stylesheet();
        // Browsers may reuse the stylesheet for an hour, so a changed one can take that long to
        // reach them.
        r.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=3600")});
        return r;
    });
    m_routes.add(Match::Exact, path(common::RankingPagePath), reads,
                 [this](const Request &r) { return ranking(r.rawQuery, false); });
    m_routes.add(Match::Exact, path(common::RankingJsonPath), reads,
                 [this](const Request &r) { return ranking(r.rawQuery, true); });
    m_routes.add(Match::Exact, path(common::EntryPagePath), reads,
                 [this](const Request &r) { return entry(r.rawQuery); });
    m_routes.add(Match::Exact, path(common::EntryJsonPath), reads,
                 [this](const Request &r) { return entryJson(r.rawQuery); });
    m_routes.add(Match::Below, path(common::HelpBasePath), reads,
                 [this](const Request &r) { return helpFile(r.path); });
    // The rest of the ranking's folder: read-only, and nothing there.
    m_routes.add(Match::Below, path(common::RankingBasePath), reads,
                 [](const Request &) { return NotFound(); });
}

// Logs the store's last error and returns true, or returns false when there is none. Call it right
// after the read in question, before another store call can replace the error.
bool Service::noteStoreError()
{
    const QString error = m_store->lastError();
    if (error.isEmpty())
        return false;
    qCWarning(lcRanking, "database error: %s", qPrintable(error));
    return true;
}

// For a read that came back empty: true leads the callers to a 503, false to a 404. The ping is
// made only when an error was noted, so a plain unknown id costs no extra query.
bool Service::storeMiss()
{
    // An unknown entry leaves no error; a failed read does. The database
    // counts as unavailable unless it answers again at once.
    return noteStoreError() && !m_store->ping();
}

Reply Service::handle(const QByteArray &method, const QString &path, const QByteArray &rawQuery,
                      const QByteArray &body, const QHostAddress &client)
{
    return handle(Request{method, path, rawQuery, body, client, {}});
}

// A known path with the wrong method gives 405 and an unknown path 404. The handler's reply is
// returned as it is.
Reply Service::handle(const Request &request)
{
    const RouteTable::Found found = m_routes.find(request.method, request.path);
    Reply r = found.handler ? (*found.handler)(request)
              : found.pathKnown ? MethodNotAllowed(found.allow)
                                : NotFound();
    // Failures of the server are warnings, those of the request only debug output. A registration
    // answered later does not pass here with its final status: storeWaiting() sends that reply
    // itself, and registered() does the logging.
    if (r.status >= 500)
        qCWarning(lcRanking, "%s %s: %d", request.method.constData(), qPrintable(request.path), r.status);
    else if (r.status >= 400)
        qCDebug(lcRanking, "%s %s: %d", request.method.constData(), qPrintable(request.path), r.status);
    return r;
}

Reply Service::health()
{
    Reply r;
    r.contentType = "text/plain; charset=utf-8";
    // Unhealthy while the database does not answer, its file is gone,
    // replaced or read-only, or since the last registration could not be
    // stored (a full disk, say) until one is stored again.
    QString problem;
    // The ping comes first, and the file is checked only if the database answered, so lastError()
    // belongs to the check that failed.
    if (!m_store->ping() || !m_store->fileIntact())
        problem = m_store->lastError();
    else if (!m_writeFailure.isEmpty())
        problem = QStringLiteral("the last registration could not be stored: ") + m_writeFailure;
    if (problem.isEmpty()) {
        r.body = "ok\n";
    } else {
        // The cause goes to the log; the client gets only a fixed text.
        qCWarning(lcRanking, "unhealthy: %s", qPrintable(problem));
        r.status = 503;
        r.body = "database unavailable\n";
    }
    return r;
}

Reply Service::helpFile(const QString &path)
{
    const QString name = path.mid(qsizetype(std::strlen(common::HelpBasePath)));
    // The name must pass this check before it becomes part of a resource path.
    if (!common::IsHelpFile(name))
        return NotFound();
    // The help files are read from the program's Qt resources, not from a folder on disk.
    QFile file(u":/help/"_s + name);
    if (!file.open(QIODevice::ReadOnly))
        return NotFound();
    Reply r;
    r.contentType = name.endsWith(u".css") ? "text/css; charset=utf-8" : kHtml;
    // Style sheets go out as they are; any other help file is taken as HTML and wrapped by
    // HelpPage().
    r.body = r.contentType == kHtml ? pages::HelpPage(file.readAll()) : file.readAll();
    r.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=3600")});
    return r;
}

// Shows (GET, HEAD) or stores (POST) a registration. The checks for a taken game and an owned name
// made for the GET are only a preview: things can change before the POST, so the store's own
// result decides in registered().
Reply Service::record(const Request &request)
{
    const QByteArray &method = request.method;
    const QByteArray &rawQuery = request.rawQuery;
    const QHostAddress &client = request.client;
    if (method == "GET" || method == "HEAD") {
        // Only shows what would be registered: browsers reload, prefetch and
        // preview links, so a GET never stores anything.
        const Verdict v = checkRegistration(rawQuery);
        if (!v.accepted)
            return HtmlReply(400, pages::Refused(v));
        // A game stored under another name is refused before the player
        // confirms it, as its registration would be.
        if (const Submission &s = *v.accepted; s.Keys) {
            const auto owner = m_store->ownerOf(QString::fromLatin1(s.Keys->game), QString::fromLatin1(s.Keys->timing));
            if (owner && owner->takenFrom(s.Name))
                return HtmlReply(409, pages::Refused(RefuseTaken(owner->Id)));
        }
        // And so is a name that is another player's.
        const auto nameOwner = m_store->nameOwner(common::NameKey(v.accepted->Name));
        if (JudgeName(nameOwner, v.accepted->PlayerKey) == NameUse::Refused)
            return HtmlReply(409, pages::Refused(RefuseOwnedName()));
        return HtmlReply(200, pages::Confirm(*v.accepted, rawQuery));
    }
    // The route takes GET, HEAD and POST only: this is a POST.
    if (!m_rateLimit.allow(client, m_options.monotonicMs())) {
        qCInfo(lcRanking, "registration from %s refused: more than %d a minute", qPrintable(client.toString()),
               m_options.registrationsPerMinute);
        Reply r = HtmlReply(429, pages::TooManyRegistrations());
        r.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("60")});
        return r;
    }
    // Decoded, the field is the text the GET had as its raw query, so checkRegistration() can find
    // the verdict kept for it. A body without the field leaves the verdict without a submission
    // and is refused below.
    const auto q = FormField(request.body, "q");
    Verdict v;
    if (q)
        v = checkRegistration(*q);
    if (!v.accepted) {
        // The rule that failed and its figures, never the text that failed it.
        qCInfo(lcRanking, "registration from %s refused: %s%s%s", qPrintable(client.toString()), RowOf(v.failed).rule,
               v.detail.isEmpty() ? "" : ": ", qPrintable(v.detail));
        return HtmlReply(400, pages::Refused(v));
    }

    // The top's rules are judged where the entry is stored, against what
    // stands at that moment.
    const RegistrationRules &rules = m_options.registration;
    // The callback may run after this function has returned. It refers to the rules inside
    // m_options, a member, so the reference still holds then; one to a local copy would not.
    Store::Addition addition{EntryOf(*v.accepted, rules), [&rules](NewEntry &entry, const RecordContext &context) {
                                 HoldRecordBreaker(entry, context, rules);
                             }};
    if (request.canAnswerLater()) {
        m_waiting.push_back({std::move(addition), client, request.answerLater()});
        // The first registration to wait starts the timer, and those that arrive before it fires
        // join the same list.
        if (!m_storeTimer->isActive())
            m_storeTimer->start();
        return http::LaterReply();
    }
    // Without a way to answer later, the registration is stored at once, as a batch of one through
    // the same code.
    std::vector<Waiting> one;
    one.push_back({std::move(addition), client, {}});
    return storeTogether(one).front();
}

void Service::storeWaiting()
{
    // At most this many in one transaction, so that none holds the
    // database's write lock for long.
    constexpr std::size_t kTogether = 64;
    // The list is emptied before the work starts, so a registration added meanwhile goes into a
    // new list and not into the one being walked.
    std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    for (std::size_t from = 0; from < waiting.size(); from += kTogether) {
        // With 150 waiting, the batches hold 64, 64 and 22; min() keeps the last one within the
        // list.
        std::vector<Waiting> together(std::make_move_iterator(waiting.begin() + from),
                                      std::make_move_iterator(waiting.begin() + std::min(waiting.size(), from + kTogether)));
        // Players are answered only after their batch has been through the store, so no one is
        // told of success too early. Replies match registrations by index.
        const std::vector<Reply> replies = storeTogether(together);
        for (std::size_t i = 0; i < together.size(); ++i)
            together[i].answer.answer(replies[i]);
    }
}

// Stores a batch and returns one reply for each registration, in the same order. Only the addition
// is moved out of each; the client stays for the log and the answer for storeWaiting().
std::vector<Reply> Service::storeTogether(std::vector<Waiting> &registrations)
{
    std::vector<Store::Addition> additions;
    additions.reserve(registrations.size());
    for (Waiting &w : registrations)
        additions.push_back(std::move(w.addition));
    const auto added = m_store->addAll(additions);
    qCDebug(lcRanking, "%zu registrations stored together", additions.size());
    // Copied now, because the file check below may set another error.
    const QString addError = m_store->lastError();
    const bool any = std::any_of(added.begin(), added.end(), [](const auto &a) { return a.has_value(); });
    // Must come before the replies go out: a stored registration redirects to its entry's page,
    // which has to be built from the new state.
    if (any)
        m_cache.clear();
    // One look at the file serves the whole batch. When no addition got a result there is nothing
    // to check, and registered() leaves before it reads this flag.
    const bool intact = !any || m_store->fileIntact();
    const QString intactError = m_store->lastError();
    std::vector<Reply> replies;
    replies.reserve(added.size());
    for (std::size_t i = 0; i < added.size(); ++i)
        replies.push_back(registered(added[i], addError, intact, intactError, registrations[i].client));
    return replies;
}

// Turns one result into a reply, and the order of the tests matters: no result is a 503, a taken
// game or owned name a 409, a lost file a 503, and only what is left counts as stored.
Reply Service::registered(const std::optional<AddResult> &added, const QString &addError, bool intact,
                          const QString &intactError, const QHostAddress &client)
{
    if (!added) {
        // health() reports this until a later registration clears it. A batch is gone through in
        // order, so its last failure or success stands.
        m_writeFailure = addError;
        qCWarning(lcRanking, "registration not stored: %s", qPrintable(m_writeFailure));
        return Unavailable();
    }
    // An owned name is reported ahead of a taken game if both are set. Such a refusal says nothing
    // about the database's health, so m_writeFailure stays as it was.
    if (added->taken || added->nameOwned) {
        const Verdict taken = added->nameOwned ? RefuseOwnedName() : RefuseTaken(added->entry.Id);
        qCInfo(lcRanking, "registration from %s refused: %s: %s", qPrintable(client.toString()), RowOf(taken.failed).rule,
               qPrintable(taken.detail));
        return HtmlReply(409, pages::Refused(taken));
    }
    const Entry &e = added->entry;
    // A connection writes on into a file that was deleted or replaced under
    // it, and what it wrote is lost: the player is told it was not stored.
    if (!intact) {
        m_writeFailure = intactError;
        qCWarning(lcRanking, "registration not stored: %s", qPrintable(m_writeFailure));
        return Unavailable();
    }
    m_writeFailure.clear();
    // The name has passed the name rule: at most 15 letters, digits, "%" and "-".
    qCInfo(lcRanking, "registration from %s %s (%s): entry %lld, mode %d, score %d, name \"%s\"%s%s",
           qPrintable(client.toString()), added->created ? "stored" : "already stored",
           e.Held ? "held" : e.Verified ? "verified" : "unverified", qint64(added->entry.Id), e.Kind, e.Score,
           qPrintable(e.Name), e.Held ? ": " : "", qPrintable(e.HeldReason));
    Reply r;
    // A 303 makes the browser fetch the entry's page with GET, so reloading that page does not
    // post again. Entry 42 leads to "?id=42&new=1" when just created and to "new=0" when it was
    // stored before.
    r.status = 303;
    r.contentType = "text/plain; charset=utf-8";
    r.headers.append({QByteArrayLiteral("Location"), QStringLiteral("%1?id=%2&new=%3")
                                      .arg(QString::fromLatin1(common::EntryPagePath))
                                      .arg(added->entry.Id)
                                      .arg(added->created ? 1 : 0)
                                      .toLatin1()});
    return r;
}

// Gives the time range of a board as UTC texts, from the start of the period to the start of the
// next. The board of all time leaves both empty.
Store::Board Service::boardRange(const pages::BoardChoice &choice) const
{
    Store::Board b;
    b.bestPerPlayer = choice.bestPerPlayer;
    if (choice.period == pages::Period::AllTime)
        return b;
    // The day is that of the ranking's zone, not of UTC. Nine hours ahead of UTC, 16:30 UTC on the
    // 9th is already the 10th, so today's board runs from 15:00 UTC on the 9th to 15:00 UTC on the
    // 10th.
    const QDate today = m_options.now().toTimeZone(m_options.timeZone).date();
    const QDate first = choice.period == pages::Period::Today ? today : QDate(today.year(), today.month(), 1);
    const QDate next = choice.period == pages::Period::Today ? today.addDays(1) : first.addMonths(1);
    const auto utcText = [this](QDate d) {
        // Each midnight is converted by itself, so a day on which the clocks change comes out
        // shorter or longer than 24 hours. Texts in this one format sort as their times do.
        return QDateTime(d, QTime(0, 0), m_options.timeZone).toUTC().toString(Qt::ISODateWithMs);
    };
    b.from = utcText(first);
    b.to = utcText(next);
    return b;
}

namespace {

// Returns 0 for an id that is missing, not a number, zero or negative; the callers answer 404 to
// that without asking the store.
qint64 EntryId(const QUrlQuery &q)
{
    bool ok = false;
    const qint64 id = q.queryItemValue(QStringLiteral("id")).toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

pages::BoardChoice BoardFromQuery(const QUrlQuery &q)
{
    return pages::BoardOf(q.queryItemValue(QStringLiteral("period")), q.queryItemValue(QStringLiteral("view")));
}

// The start of the period is part of the key, so today's board gets a new key at midnight and
// yesterday's cached page is no longer found. The end follows from the period and its start and is
// left out.
QByteArray BoardKey(const pages::BoardChoice &choice, const Store::Board &range)
{
    return QByteArray::number(int(choice.period)) + (choice.bestPerPlayer ? "b" : "e") + range.from.toLatin1();
}

} // namespace

// Judges a registration's text for both the GET and the POST. The replay is done once if the memo
// still holds the text; the age of the game is judged at each call.
Verdict Service::checkRegistration(QByteArrayView rawQuery)
{
    const qint64 now = m_options.calendarSeconds ? m_options.calendarSeconds() : QDateTime::currentSecsSinceEpoch();
    const EvidenceRules rules = EvidenceRulesAt(m_options.registration, now);
    // A text replayed lately gives the same replay; only the game's age
    // moves on.
    if (const Verdict *seen = m_checked.find(rawQuery)) {
        // Submission and evidence can be read without a test here, since ReplayMemo::keep() takes
        // no verdict that lacks either.
        if (auto refused = RefuseGameTime(seen->accepted->Evidence->startSeconds, rules))
            return std::move(*refused);
        return *seen;
    }
    Verdict v = CheckQuery(rawQuery);
    if (!v.accepted)
        return v;
    v = VerifyEvidence(std::move(*v.accepted), rules);
    // keep() drops a refused verdict, so a refused text is checked in full each time it comes.
    m_checked.keep(rawQuery, v);
    return v;
}

// Shows an entry among its neighbours on the chosen board, or alone when it has no place there.
Reply Service::entry(const QByteArray &rawQuery)
{
    const QUrlQuery q(QString::fromLatin1(rawQuery));
    const qint64 id = EntryId(q);
    if (!id)
        return NotFound();
    const bool created = q.queryItemValue(QStringLiteral("new")) == u"1";
    pages::BoardChoice choice = BoardFromQuery(q);
    m_cache.follow(*m_store, m_options.monotonicMs());
    Store::Board range = boardRange(choice);
    // The key is made from the board as asked for, before the fallback below may change the
    // choice, so the same request finds the page again. For id 42 just created it starts with
    // "entry|42|1|".
    const QByteArray key = "entry|" + QByteArray::number(id) + (created ? "|1|" : "|0|") + BoardKey(choice, range);
    if (const Reply *cached = m_cache.find(key))
        return *cached;
    // The entry, its rank, the total and the neighbours from one read, so
    // that they agree while others register. Today's board shows only the
    // player's own row, and so does a held entry's page.
    const int near = choice.period == pages::Period::Today ? 0 : 5;
    auto view = m_store->entryView(id, range, near, near);
    if (!view)
        return storeMiss() ? Unavailable() : NotFound();
    // Rank 0 means the entry is not on this board. Only the default board falls back to another; a
    // reader who chose a board stays on it and sees the entry's row alone.
    if (view->entry.rank == 0 && choice == pages::BoardChoice{} && !view->entry.entry.Held) {
        // Not the player's best: its place is on the board of every entry.
        choice.bestPerPlayer = false;
        range = boardRange(choice);
        view = m_store->entryView(id, range, near, near);
        if (!view)
            return storeMiss() ? Unavailable() : NotFound();
    }
    pages::EntryPage page;
    page.entry = view->entry;
    page.total = view->total;
    page.created = created;
    page.around.kind = view->entry.entry.Kind;
    page.around.board = choice;
    page.around.zone = m_options.timeZone;
    page.around.highlight = id;
    if (page.entry.rank > 0 && !page.entry.entry.Held)
        page.around.rows = view->around;
    else
        page.around.rows = {Store::Ranked{page.entry.entry, 0}};
    page.profile = common::ProfileOfEvidence(page.entry.entry.Answers.toLatin1(), page.entry.entry.Kind);
    Reply r = HtmlReply(200, pages::Entry(page));
    // The misses above return before this point, so a 404 or 503 is never cached and an entry that
    // appears later is found.
    m_cache.keep(key, r);
    return r;
}

Reply Service::entryJson(const QByteArray &rawQuery)
{
    const qint64 id = EntryId(QUrlQuery(QString::fromLatin1(rawQuery)));
    if (!id)
        return Json(404, R"({"error":"no such entry"})");
    m_cache.follow(*m_store, m_options.monotonicMs());
    // The answer is made from the entry alone, without rank or neighbours, so the board's items in
    // the query play no part in the key.
    const QByteArray key = "entry.json|" + QByteArray::number(id);
    if (const Reply *cached = m_cache.find(key))
        return *cached;
    const auto e = m_store->find(id);
    if (!e)
        return storeMiss() ? Json(503, R"({"error":"database unavailable"})") : Json(404, R"({"error":"no such entry"})");
    Reply r = Json(200, pages::EntryJson(*e, common::ProfileOfEvidence(e->Answers.toLatin1(), e->Kind)));
    m_cache.keep(key, r);
    return r;
}

// Serves the ranking as a page or as JSON. In JSON, a readable "around" gives one entry's
// neighbours and takes precedence over mode and page; the page ignores it.
Reply Service::ranking(const QByteArray &rawQuery, bool json)
{
    const QUrlQuery q(QString::fromLatin1(rawQuery));
    const QString modeText = q.queryItemValue(QStringLiteral("mode"));
    // Anything but 3 or 4 becomes 0, which stands for both modes together.
    const int mode = modeText == u"3" ? 3 : modeText == u"4" ? 4 : 0;
    // The upper bound also limits the row offset computed from the page below.
    const int page = IntItem(q, "page", 1, 1000000);
    bool aroundOk = false;
    const qint64 around = q.queryItemValue(QStringLiteral("around")).toLongLong(&aroundOk);
    const int n = IntItem(q, "n", 5, 50);
    const pages::BoardChoice choice = BoardFromQuery(q);

    m_cache.follow(*m_store, m_options.monotonicMs());
    const Store::Board range = boardRange(choice);
    // The key holds what the answer depends on, and nothing else: the page
    // number shows only with one mode, around and n only in ranking.json;
    // the board and the start of its period in both.
    const QByteArray board = BoardKey(choice, range);
    // In JSON, mode 3 with page 2 starts the key with "json|3|2|". Without a mode, page 2 is keyed
    // as page 1, "json|0|1|", because both get the same answer.
    const QByteArray key = json && aroundOk
                               ? "around|" + QByteArray::number(around) + '|' + QByteArray::number(n) + '|' + board
                               : QByteArray(json ? "json|" : "html|") + QByteArray::number(mode) + '|'
                                     + QByteArray::number(mode ? page : 1) + '|' + board;
    if (const Reply *cached = m_cache.find(key))
        return *cached;

    Reply r;
    if (json && aroundOk) {
        const auto view = m_store->entryView(around, range, n, n);
        // A held entry, or one without a rank on this board, is answered like one that does not
        // exist. storeMiss() is asked only when the read gave nothing, as a view that came back
        // rules out a failed read.
        if (!view || view->entry.entry.Held || view->entry.rank == 0)
            return view || !storeMiss() ? Json(404, R"({"error":"no such entry"})")
                                        : Json(503, R"({"error":"database unavailable"})");
        pages::Section s;
        s.kind = view->entry.entry.Kind;
        s.total = view->total;
        s.rows = view->around;
        s.highlight = around;
        s.page = 0;
        s.board = choice;
        r = Json(200, pages::SectionJson(s));
    } else {
        QList<pages::Section> sections;
        const QList<int> kinds = mode ? QList<int>{mode} : QList<int>{4, 3};
        for (int kind : kinds) {
            pages::Section s;
            s.kind = kind;
            s.page = mode ? page : 1;
            s.board = choice;
            s.zone = m_options.timeZone;
            s.total = m_store->count(kind, range);
            noteStoreError();
            // Pages count from 1, so page 3 skips two pages of rows.
            s.rows = m_store->page(kind, range, (s.page - 1) * pages::kPageSize, pages::kPageSize);
            noteStoreError();
            sections.append(s);
        }
        // If the database is gone, the sections hold no real data and would look like an empty
        // ranking, so they are dropped for a 503 that is not cached.
        if (!m_store->ping()) {
            noteStoreError();
            return json ? Json(503, R"({"error":"database unavailable"})") : Unavailable();
        }
        if (json)
            r = Json(200, mode ? pages::SectionJson(sections.first()) : pages::ModesJson(sections));
        else
            r = HtmlReply(200, pages::Ranking(sections, mode != 0));
    }
    m_cache.keep(key, r);
    return r;
}

} // namespace server
