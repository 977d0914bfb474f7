/*
 * Builds the HTML pages of the ranking service as strings and returns them as UTF-8 bytes. A page
 * function puts a body together from small helpers for rows, cells, tables and links, and Layout
 * wraps it in the head, the site's header and the footer. Text that comes from a player must pass
 * through Escape, and a player's address through SafeLink as well, before it joins a body, because
 * Layout inserts the body as it stands. Ranking and Entry share the table and the address builder,
 * so ranks and page links agree between them. HelpPage works the other way round: it cuts a
 * finished page open and inserts the same header and stylesheet.
 */
#include "server/Pages.h"

#include "common/Formats.h"
#include "common/RankingContract.h"
#include "server/ProfileSection.h"

#include <QFile>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace server::pages {

namespace {

// Widens an address constant byte for byte. The callers put the result into attributes without
// escaping, so the constants must hold nothing that HTML treats specially.
QString Path(const char *path)
{
    return QString::fromLatin1(path);
}

} // namespace

// Used by Layout and by HelpPage, so the help carries the same bar as the service's own pages. The
// help link leads to the first page of common::HelpPages, which therefore must not be empty.
QString SiteHeader()
{
    QString h = u"<header><a class=\"brand\" href=\""_s;
    h += Path(common::SiteAddress);
    h += u"\">Huevex!</a><nav><a href=\"";
    h += Path(common::RankingPagePath);
    h += u"\">スコアランキング</a><a href=\"";
    h += Path(common::HelpBasePath);
    h += Path(common::HelpPages.front().file);
    h += u"\">ヘルプ</a></nav></header>\n";
    return h;
}

namespace {

// noindex: search engines are asked to leave the page out (a held entry's,
// which nobody has checked yet).
QString Layout(const QString &title, const QString &body, bool noindex = false)
{
    // The title is escaped in here and the body is not: callers pass the title as raw text and the
    // body as finished markup. A title escaped beforehand would show its entities to the reader.
    QString html;
    html.reserve(body.size() + 1200);
    html += u"<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
            u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"_s;
    if (noindex)
        html += u"<meta name=\"robots\" content=\"noindex, nofollow\">\n"_s;
    html += u"<title>";
    html += Escape(title);
    html += u" - Huevex!</title>\n<link rel=\"stylesheet\" href=\"";
    html += Path(common::StylesheetPath);
    html += u"\">\n</head>\n<body>\n";
    html += SiteHeader();
    html += u"<main>\n";
    html += body;
    html += u"</main>\n<footer>Huevex! 認知力チェックゲーム — Webスコアランキング</footer>\n"
            u"</body>\n</html>\n";
    return html;
}

// Both cells are inserted as markup, so the caller escapes what needs it. The two-argument arg()
// fills both places in one pass, so a "%1" or "%2" inside a value stays as text.
QString Row(const QString &head, const QString &value)
{
    return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(head, value);
}

// A name whose address SafeLink turns down, or that has none, is shown as plain text.
QString NameCell(const QString &name, const QString &url)
{
    const QString link = SafeLink(url);
    if (link.isEmpty())
        return Escape(name);
    // The encoded address can still contain "&", so it is escaped for the attribute. The rel
    // values tell search engines that the link is a visitor's, and keep the linked site from
    // getting a handle on this page or its address as referrer.
    return QStringLiteral("<a href=\"%1\" rel=\"nofollow ugc noopener noreferrer\">%2</a>")
        .arg(Escape(link), Escape(name));
}

// The date can change with the zone: 20:30 UTC is 05:30 of the next day in a zone nine hours
// ahead.
QString Registered(const QDateTime &utc, const QTimeZone &zone)
{
    return utc.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Only a verified entry shows its figure; otherwise a dash stands in, where the JSON writes null.
QString InterferenceCell(const server::Entry &e)
{
    return e.Verified ? common::SignedMsText(e.Interference) : QStringLiteral("—");
}

// Markup, appended after the escaped name; it must not go through Escape itself.
const QString kVerifiedMark = QStringLiteral(
    " <span class=\"ok\" title=\"答えから再生して確認済み\">✓</span>");

// The rank, linking to the entry's own page (with the figures a phone's
// table leaves out), except on that page itself.
QString RankCell(const Store::Ranked &row, qint64 highlight)
{
    // A rank of 0 means that the entry is not on the board, as with a held one, so there is no
    // place to show or link.
    if (row.rank <= 0)
        return QStringLiteral("—");
    if (row.entry.Id == highlight)
        return QString::number(row.rank);
    return QStringLiteral("<a href=\"%1?id=%2\">%3</a>")
        .arg(Path(common::EntryPagePath)).arg(row.entry.Id).arg(row.rank);
}

// The board's table. On a narrow screen only rank, name (with its mark)
// and score stay; the cells of class "more" are for wide screens and the
// entry page.
QString RankTable(const QList<Store::Ranked> &rows, qint64 highlight, const QTimeZone &zone)
{
    // An empty board gets a sentence in place of a table with headings alone.
    if (rows.isEmpty())
        return QStringLiteral("<p class=\"empty\">まだ登録がありません。</p>\n");
    QString t;
    // Room estimated at 520 characters a row and 600 for the headings, so that a full page is
    // mostly written without moving the string.
    t.reserve(rows.size() * 520 + 600);
    t += u"<table class=\"rank\">\n"
         u"<thead><tr><th class=\"n c-rank\">順位</th><th class=\"c-name\">名前</th><th class=\"n c-num\">得点</th>"
         u"<th class=\"n c-num more\" title=\"反応時間の中央値の差（不一致 − 一致）\">干渉 ms</th>"
         u"<th class=\"n c-num more\">平均速度</th><th class=\"n c-num more\">正答</th><th class=\"n c-num more\">誤答</th>"
         u"<th class=\"n c-num more\">正答率</th><th class=\"c-date more\">登録日時</th></tr></thead>\n<tbody>\n";
    for (const Store::Ranked &row : rows) {
        const auto &e = row.entry;
        t += e.Id == highlight ? u"<tr class=\"mine\">" : u"<tr>";
        // All nine values go into one arg() call, which replaces the places in a single pass. A
        // name may contain "%", and with chained calls a name such as "a%3" would have its "%3"
        // filled with the score. The order of the values must follow the headings above.
        t += QStringLiteral("<td class=\"n\">%1</td><td class=\"name\">%2</td><td class=\"n\">%3</td>"
                            "<td class=\"n more\">%4</td><td class=\"n more\">%5</td><td class=\"n more\">%6</td>"
                            "<td class=\"n more\">%7</td><td class=\"n more\">%8</td><td class=\"date more\">%9</td></tr>\n")
                 .arg(RankCell(row, highlight),
                      // A held entry (shown only on its own page) links nowhere
                      // and claims nothing until a moderator approves it.
                      NameCell(e.Name, e.Held ? QString() : e.Url) + (e.Verified && !e.Held ? kVerifiedMark : QString()),
                      QString::number(e.Score), InterferenceCell(e), Escape(e.Speed),
                      QString::number(e.Success), QString::number(e.Failer),
                      Accuracy(e.Success, e.Failer), Registered(e.Registered, zone));
    }
    t += u"</tbody>\n</table>\n";
    return t;
}

// Builds the address of a ranking page and leaves out what is at its default, so page 1 gets no
// page item. The separator is already the HTML form of "&": the result goes straight into an
// attribute and must not be escaped again.
QString RankingHref(int mode, const BoardChoice &board, int page)
{
    QString h = Path(common::RankingPagePath);
    QStringList items;
    // Mode 0 stands for the page that shows the modes together.
    if (mode)
        items << QStringLiteral("mode=%1").arg(mode);
    if (const QString b = BoardQuery(board); !b.isEmpty())
        items << b;
    if (page > 1)
        items << QStringLiteral("page=%1").arg(page);
    if (!items.isEmpty())
        h += u'?' + items.join(u"&amp;"_s);
    return h;
}

// Links to the other boards of the same mode(s); the one shown is not a link.
QString BoardLinks(int mode, const BoardChoice &shown)
{
    struct Choice {
        const char16_t *label;
        BoardChoice board;
    };
    QString h = QStringLiteral("<nav class=\"boards\" aria-label=\"ランキングの種類\">\n<p>");
    // Each link leads to page 1, since a page number of one board says nothing about another. The
    // label goes in as markup, which suits the fixed labels below.
    const auto item = [&](const QString &label, const BoardChoice &b) {
        if (b == shown)
            h += u"<strong>"_s + label + u"</strong>"_s;
        else
            h += QStringLiteral("<a href=\"%1\">%2</a>").arg(RankingHref(mode, b, 1), label);
    };
    // The period links keep the present choice between best and all records, and the two links
    // after them keep the present period, so the reader changes one choice at a time.
    for (const Choice &c : {Choice{u"全期間", {Period::AllTime, shown.bestPerPlayer}},
                            Choice{u"今月", {Period::Month, shown.bestPerPlayer}},
                            Choice{u"今日", {Period::Today, shown.bestPerPlayer}}})
        item(QString::fromUtf16(c.label), c.board);
    h += u"</p>\n<p>";
    item(QStringLiteral("名前ごとのベスト"), {shown.period, true});
    item(QStringLiteral("すべての記録"), {shown.period, false});
    h += u"</p>\n</nav>\n";
    return h;
}

QString SectionHtml(const Section &s, bool singleMode)
{
    // Rounds up: with a page size of 50, 101 entries give (101 + 49) / 50 = 3 pages. An empty
    // board still counts as one page, so the pager reads "1 / 1" and not "1 / 0".
    const int pages = std::max(1, (s.total + kPageSize - 1) / kPageSize);
    QString h = QStringLiteral("<section id=\"mode%1\">\n<h2>%2 <small>全 %3 件</small></h2>\n")
                    .arg(s.kind)
                    .arg(ModeName(s.kind))
                    .arg(s.total);
    h += RankTable(s.rows, s.highlight, s.zone);
    QString nav;
    // On a single mode's page the pager goes both ways. On the joint page it is one link, and only
    // when there is more than one page: it leads to page 2 of that mode alone.
    if (singleMode) {
        if (s.page > 1)
            nav += QStringLiteral("<a href=\"%1\">← 前の%2件</a>")
                       .arg(RankingHref(s.kind, s.board, s.page - 1)).arg(kPageSize);
        nav += QStringLiteral("<span>%1 / %2 ページ</span>").arg(s.page).arg(pages);
        if (s.page < pages)
            nav += QStringLiteral("<a href=\"%1\">次の%2件 →</a>")
                       .arg(RankingHref(s.kind, s.board, s.page + 1)).arg(kPageSize);
    } else if (s.total > kPageSize) {
        // Page 2 starts right after the first kPageSize entries, so its first place is kPageSize +
        // 1.
        nav += QStringLiteral("<a href=\"%1\">%2位から先を見る →</a>")
                   .arg(RankingHref(s.kind, s.board, 2)).arg(kPageSize + 1);
    }
    if (!nav.isEmpty())
        h += u"<p class=\"pager\">"_s + nav + u"</p>\n"_s;
    h += u"</section>\n";
    return h;
}

} // namespace

// Covers element text as well as attribute values in either kind of quote. Every character is
// looked at once, so the "&" of an entity just written is not escaped again; a second call on the
// result would do that, so text is escaped once, where it enters the markup.
QString Escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Returns the address in encoded form when it may become a link, or an empty string. The result
// still needs Escape before it goes into an attribute.
QString SafeLink(const QString &url)
{
    if (url.isEmpty())
        return {};
    // Strict mode rejects a malformed address where the tolerant mode would try to repair it. The
    // host is required too, so "http:abc" gives no link.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return {};
    const QString scheme = parsed.scheme().toLower();
    // A list of what is allowed: "javascript:", "data:" and any other scheme give no link.
    if (scheme != u"http" && scheme != u"https")
        return {};
    // Fully encoded means ASCII only, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(parsed.toEncoded(QUrl::FullyEncoded));
}

// Every kind other than 3 gets the name of the four-character mode.
QString ModeName(int kind)
{
    return kind == 3 ? QStringLiteral("3文字3色モード") : QStringLiteral("4文字4色モード");
}

// PageJson uses this too, so the page and the JSON show the same text.
QString Accuracy(int success, int failer)
{
    return common::FormatPercent(success, failer);
}

// Shows what would be registered and registers nothing itself: the figures come from the decoded
// submission, and the button posts the query on.
QByteArray Confirm(const Submission &s, const QByteArray &rawQuery)
{
    const auto &d = s.Decoded;
    QString body = QStringLiteral("<h1>スコア登録の確認</h1>\n"
                                  "<p>次の内容でスコアランキングに登録します。よろしければ「登録」を押してください。</p>\n"
                                  "<table class=\"facts\">\n");
    body += Row(QStringLiteral("モード"), ModeName(s.Kind));
    body += Row(QStringLiteral("名前"), Escape(s.Name));
    body += Row(QStringLiteral("URL"), s.Url.isEmpty() ? QStringLiteral("（なし）") : Escape(s.Url));
    body += Row(QStringLiteral("得点"), QString::number(d.Score));
    body += Row(QStringLiteral("平均回答速度"), Escape(d.Speed) + QStringLiteral(" 回/秒"));
    body += Row(QStringLiteral("正答数"), QString::number(d.Success));
    body += Row(QStringLiteral("誤答数"), QString::number(d.Failer));
    body += Row(QStringLiteral("正答率"), Accuracy(d.Success, d.Failer));
    body += Row(QStringLiteral("記録時刻"), d.Time.toString(QStringLiteral("HH:mm:ss")));
    // The query goes along whole in the hidden field "q", not as the separate values shown above,
    // so the POST carries the same game. Escape keeps its "&" and quotes inside the attribute, and
    // the browser undoes the entities before it sends the form.
    body += u"</table>\n<form method=\"post\" action=\""_s + Path(common::RecordScriptPath)
            + u"\">\n<input type=\"hidden\" name=\"q\" value=\""_s
            + Escape(QString::fromLatin1(rawQuery))
            + u"\">\n<button type=\"submit\">登録</button>\n</form>\n"
              u"<p class=\"note\">登録をやめるときは、このページを閉じてください。</p>\n"_s;
    // Its address carries a whole game: not a page for search engines.
    return Layout(QStringLiteral("スコア登録の確認"), body, true).toUtf8();
}

// Shows the message that belongs to the failed check. The verdict's detail text is not put on the
// page.
QByteArray Refused(const Verdict &v)
{
    QString body = QStringLiteral("<h1>登録できません</h1>\n<p class=\"error\">");
    body += Escape(QString::fromUtf16(RowOf(v.failed).message));
    body += u"</p>\n";
    body += u"<p>何も登録されていません。<a href=\""_s + Path(common::RankingPagePath) + u"\">スコアランキングを見る</a></p>\n"_s;
    return Layout(QStringLiteral("登録できません"), body).toUtf8();
}

QByteArray Ranking(const QList<Section> &sections, bool singleMode)
{
    // One board is taken to hold for all the sections, so the first one speaks for them; with no
    // sections the default board is named.
    const BoardChoice board = sections.isEmpty() ? BoardChoice{} : sections.first().board;
    QString body = QStringLiteral("<h1>スコアランキング</h1>\n");
    body += QStringLiteral("<p class=\"board\">%1</p>\n").arg(BoardName(board));
    // Mode 0 makes the board links lead back to the joint page; a single mode's page keeps its
    // mode in them.
    body += BoardLinks(singleMode && !sections.isEmpty() ? sections.first().kind : 0, board);
    if (!singleMode) {
        // Jump links within the page: the targets are the section ids "mode3" and the like, which
        // SectionHtml writes.
        body += u"<p class=\"modes\">";
        for (const Section &s : sections)
            body += QStringLiteral("<a href=\"#mode%1\">%2</a>").arg(s.kind).arg(ModeName(s.kind));
        body += u"</p>\n";
    }
    for (const Section &s : sections)
        body += SectionHtml(s, singleMode);
    return Layout(QStringLiteral("スコアランキング"), body).toUtf8();
}

// The same page answers a new registration and a later visit. An entry that was not just created
// gets the "already registered" heading even when it is held; the text below still tells that it
// waits.
QByteArray Entry(const EntryPage &page)
{
    const server::Entry &e = page.entry.entry;
    QString body = !page.created ? QStringLiteral("<h1>この記録は登録済みです</h1>\n")
                   : e.Held      ? QStringLiteral("<h1>登録を受け付けました</h1>\n")
                                 : QStringLiteral("<h1>登録しました</h1>\n");
    // Three cases: held, placed on the board shown, or approved but absent from that board. Held
    // is tested first, so no place is claimed for an entry that waits.
    if (e.Held) {
        body += u"<p class=\"rankline\">確認待ち</p>\n"
                u"<p class=\"held\">この記録は確認待ちです。人の反応としては速すぎる、正確すぎるなど、"
                u"遊んだ人の記録かどうかを確かめる必要がある記録や、ランキングの1位を大きく上回る記録は、"
                u"管理者が確認するまでランキングに載りません。確認が済むと、ランキングに載ります。</p>\n"
                u"<p class=\"note\">確認が済むまで、このページは検索エンジンに載せず、名前もURLにリンクしません。</p>\n"_s;
        // The address of a held entry is shown as escaped text only, never as a link.
        if (!e.Url.isEmpty())
            body += u"<p class=\"note\">URL（リンクしていません）: <code>"_s + Escape(e.Url) + u"</code></p>\n"_s;
    } else if (page.entry.rank > 0) {
        body += QStringLiteral("<p class=\"rankline\">%1 第%2位 / %3件</p>\n")
                    .arg(ModeName(e.Kind)).arg(page.entry.rank).arg(page.total);
        body += QStringLiteral("<p class=\"board\">%1</p>\n").arg(BoardName(page.around.board));
    } else {
        // For example, an entry of an earlier month has no place on this month's board.
        body += QStringLiteral("<p class=\"board\">%1 — この記録は%2には載っていません。</p>\n")
                    .arg(ModeName(e.Kind), BoardName(page.around.board));
    }
    // The entry's own id is passed as the highlight, so its row is marked and its rank does not
    // link back to this page.
    body += RankTable(page.around.rows, e.Id, page.around.zone);
    if (e.Verified && !e.Held)
        body += u"<p class=\"note\"><span class=\"ok\">✓</span> この記録は、添えられた回答からゲームを再生して確認済みです。</p>\n"_s;
    if (!e.Held && page.entry.rank > 0) {
        // Ranks start at 1, hence the - 1: with a page size of 50, rank 50 gives 49 / 50 + 1 =
        // page 1 and rank 51 gives 50 / 50 + 1 = page 2. The board is passed on because the rank
        // holds for that board only.
        body += QStringLiteral("<p><a href=\"%1\">この順位のページを見る</a>"
                               " ・ <a href=\"%2\">スコアランキングの先頭へ</a></p>\n")
                    .arg(RankingHref(e.Kind, page.around.board, (page.entry.rank - 1) / kPageSize + 1),
                         Path(common::RankingPagePath));
    } else {
        body += QStringLiteral("<p><a href=\"%1\">スコアランキングの先頭へ</a></p>\n").arg(Path(common::RankingPagePath));
    }
    body += ProfileHtml(page.profile);
    // The last argument to Layout asks search engines to leave a held entry's page out.
    return Layout(e.Held ? QStringLiteral("確認待ち") : page.created ? QStringLiteral("登録しました") : QStringLiteral("登録済み"),
                  body, e.Held)
        .toUtf8();
}

QByteArray Site()
{
    const QString help = Path(common::HelpBasePath);
    QString body = QStringLiteral(
        "<h1>Huevex! 認知力チェックゲーム</h1>\n"
        "<p class=\"lead\">赤・青・黄・緑の漢字が、いずれかの色で表示されます。文字と色が合っていれば"
        "<kbd>Enter</kbd>、違っていれば<kbd>Space</kbd>。速く正しく答えるほど得点が上がります。</p>\n"
        "<div class=\"demo\"><span class=\"blue\">赤</span><span class=\"red\">赤</span>"
        "<span class=\"yellow\">黄</span><span class=\"green\">青</span></div>\n"
        "<ul class=\"facts\">\n"
        "<li>1回の回答の値は、前の回答からの秒数の逆数です。間違えるとその5倍が引かれます。</li>\n"
        "<li>1ゲームは5分間。4文字4色モードと3文字3色モードに、それぞれハイスコアがあります。</li>\n"
        "<li>ゲームが終わったら、結果画面からこのサイトのランキングに登録できます。</li>\n"
        "</ul>\n");
    body += QStringLiteral("<p class=\"go\"><a class=\"button\" href=\"%1\">スコアランキングを見る</a></p>\n")
                .arg(Path(common::RankingPagePath));
    body += QStringLiteral("<h2>ヘルプ</h2>\n<ul>\n");
    // The help's list comes from the same table that gives the header its help link, so a page
    // added there shows up here without further work.
    for (const common::HelpPage &p : common::HelpPages)
        body += QStringLiteral("<li><a href=\"%1%2\">%3</a></li>\n")
                    .arg(help, Path(p.file), QString::fromUtf16(p.title));
    body += u"</ul>\n";
    return Layout(QStringLiteral("Huevex!"), body).toUtf8();
}

namespace {

// The title and text of each status's page.
struct StatusText {
    int status;
    const char16_t *title;
    const char16_t *text;
};
// The first row is also the fallback of StatusPage for a status that is not listed, so 400 has to
// stay first.
const StatusText kStatusTexts[] = {
    {400, u"リクエストが正しくありません", u"送られたリクエストを読み取れませんでした。"},
    {404, u"ページが見つかりません", u"お探しのページはありません。アドレスを確かめてください。"},
    {405, u"この操作はできません", u"このアドレスでは、その方法のリクエストを受け付けていません。"},
    {408, u"時間切れです", u"リクエストが時間内に届きませんでした。もう一度お試しください。"},
    {413, u"送信内容が大きすぎます", u"送られたデータが大きすぎるため、受け付けられません。"},
    {414, u"アドレスが長すぎます", u"アドレスが長すぎるため、受け付けられません。"},
    {429, u"登録が多すぎます", u"短い間に多くの登録がありました。1分ほど待ってから、もう一度お試しください。"},
    {431, u"ヘッダーが大きすぎます", u"リクエストのヘッダーが大きすぎるため、受け付けられません。"},
    {501, u"この送り方には対応していません", u"この形式で送られたリクエストは受け付けていません。"},
    {503, u"ただいま利用できません", u"データベースに接続できません。しばらくしてからもう一度お試しください。"},
    {505, u"このHTTPバージョンには対応していません", u"HTTP/1.1 または HTTP/1.0 でお試しください。"},
};

// A page of a heading, one sentence and the way back to the top page.
QByteArray ShortPage(const QString &title, const QString &text)
{
    // The heading needs its own Escape; Layout gets the raw title and escapes it for the head.
    const QString body = u"<h1>"_s + Escape(title) + u"</h1>\n<p>"_s + Escape(text)
                         + u"</p>\n<p><a href=\""_s + Path(common::SiteAddress) + u"\">トップページへ</a></p>\n"_s;
    return Layout(title, body).toUtf8();
}

} // namespace

// Gives only the page's text. An unlisted status, say 418, gets the wording of 400, and nothing
// here tells the caller so.
QByteArray StatusPage(int status)
{
    const StatusText *page = std::find_if(std::begin(kStatusTexts), std::end(kStatusTexts),
                                          [status](const StatusText &t) { return t.status == status; });
    if (page == std::end(kStatusTexts))
        page = &kStatusTexts[0];
    return ShortPage(QString::fromUtf16(page->title), QString::fromUtf16(page->text));
}

QByteArray TooManyRegistrations()
{
    return StatusPage(429);
}

// Needs words of its own, because the table's row for 429 speaks of registrations and this page is
// about opening too many pages.
QByteArray TooManyRequests()
{
    return ShortPage(QStringLiteral("アクセスが多すぎます"),
                   QStringLiteral("短い間に多くのページを開きました。少し待ってから、もう一度お試しください。"));
}

// Has the title of the 503 page but another reason: there the database cannot be reached, here the
// ranking service does not answer.
QByteArray NoInstanceAnswers()
{
    return ShortPage(QStringLiteral("ただいま利用できません"),
                   QStringLiteral("ランキングのサービスが応答しません。しばらくしてからもう一度お試しください。"));
}

QByteArray Stylesheet()
{
    // Read from the program's resources at the first call and kept for the life of the process. If
    // the file cannot be opened, the empty result is kept as well.
    static const QByteArray css = [] {
        QFile file(QStringLiteral(":/ranking/ranking.css"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return css;
}

QByteArray HelpPage(const QByteArray &html)
{
    // The help's own pages are ours and plain: one <head> and one <body>.
    const qsizetype headEnd = html.indexOf("</head>");
    // The search for the body starts behind the head, and a missing head counts as a missing body,
    // so the one test below covers both.
    const qsizetype bodyStart = headEnd < 0 ? -1 : html.indexOf("<body>", headEnd);
    const qsizetype bodyEnd = html.lastIndexOf("</body>");
    // A page without the expected tags, or with them out of order, is returned unchanged, since
    // the cuts below rely on headEnd <= bodyStart < bodyEnd.
    if (bodyStart < 0 || bodyEnd < bodyStart)
        return html;
    QByteArray out;
    out.reserve(html.size() + 800);
    out += html.first(headEnd);
    // Inserted at the end of the head, after the page's own styles, so that where rules are of
    // equal weight the site's stylesheet wins.
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<link rel=\"stylesheet\" href=\"";
    out += common::StylesheetPath;
    out += "\">\n";
    // This piece begins with the head's closing tag and stops just before the body tag, which is
    // written anew with a class.
    out += html.sliced(headEnd, bodyStart - headEnd);
    out += "<body class=\"help\">\n";
    out += SiteHeader().toUtf8();
    out += "<main class=\"help\">";
    // The 6 is the length of the plain body tag, which is skipped here because its replacement is
    // already written.
    out += html.sliced(bodyStart + 6, bodyEnd - bodyStart - 6);
    out += "</main>\n";
    // The rest starts with the body's closing tag, so that tag is copied and not written
    // separately.
    out += html.sliced(bodyEnd);
    return out;
}

} // namespace server::pages
