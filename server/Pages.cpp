#include "server/Pages.h"

#include "common/Formats.h"
#include "common/RankingContract.h"

#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace server::pages {

namespace {

QString Path(const char *path)
{
    return QString::fromLatin1(path);
}

} // namespace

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

QString Layout(const QString &title, const QString &body)
{
    QString html;
    html.reserve(body.size() + 1200);
    html += u"<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
            u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            u"<title>";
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

QString Row(const QString &head, const QString &value)
{
    return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(head, value);
}

QString NameCell(const QString &name, const QString &url)
{
    const QString link = SafeLink(url);
    if (link.isEmpty())
        return Escape(name);
    return QStringLiteral("<a href=\"%1\" rel=\"nofollow ugc noopener noreferrer\">%2</a>")
        .arg(Escape(link), Escape(name));
}

QString Registered(const QDateTime &utc, const QTimeZone &zone)
{
    return utc.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString InterferenceCell(const server::Entry &e)
{
    return e.Verified ? common::SignedMsText(e.Interference) : QStringLiteral("—");
}

const QString kVerifiedMark = QStringLiteral(
    " <span class=\"ok\" title=\"答えから再生して確認済み\">✓</span>");

// The rank, linking to the entry's own page (with the figures a phone's
// table leaves out), except on that page itself.
QString RankCell(const Store::Ranked &row, qint64 highlight)
{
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
    if (rows.isEmpty())
        return QStringLiteral("<p class=\"empty\">まだ登録がありません。</p>\n");
    QString t;
    t.reserve(rows.size() * 520 + 600);
    t += u"<table class=\"rank\">\n"
         u"<thead><tr><th class=\"n c-rank\">順位</th><th class=\"c-name\">名前</th><th class=\"n c-num\">得点</th>"
         u"<th class=\"n c-num more\" title=\"反応時間の中央値の差（不一致 − 一致）\">干渉 ms</th>"
         u"<th class=\"n c-num more\">平均速度</th><th class=\"n c-num more\">正答</th><th class=\"n c-num more\">誤答</th>"
         u"<th class=\"n c-num more\">正答率</th><th class=\"c-date more\">登録日時</th></tr></thead>\n<tbody>\n";
    for (const Store::Ranked &row : rows) {
        const auto &e = row.entry;
        t += e.Id == highlight ? u"<tr class=\"mine\">" : u"<tr>";
        t += QStringLiteral("<td class=\"n\">%1</td><td class=\"name\">%2</td><td class=\"n\">%3</td>"
                            "<td class=\"n more\">%4</td><td class=\"n more\">%5</td><td class=\"n more\">%6</td>"
                            "<td class=\"n more\">%7</td><td class=\"n more\">%8</td><td class=\"date more\">%9</td></tr>\n")
                 .arg(RankCell(row, highlight),
                      NameCell(e.Name, e.Url) + (e.Verified ? kVerifiedMark : QString()),
                      QString::number(e.Score), InterferenceCell(e), Escape(e.Speed),
                      QString::number(e.Success), QString::number(e.Failer),
                      Accuracy(e.Success, e.Failer), Registered(e.Registered, zone));
    }
    t += u"</tbody>\n</table>\n";
    return t;
}

QString RankingHref(int mode, const BoardChoice &board, int page)
{
    QString h = Path(common::RankingPagePath);
    QStringList items;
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
    const auto item = [&](const QString &label, const BoardChoice &b) {
        if (b == shown)
            h += u"<strong>"_s + label + u"</strong>"_s;
        else
            h += QStringLiteral("<a href=\"%1\">%2</a>").arg(RankingHref(mode, b, 1), label);
    };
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
    const int pages = std::max(1, (s.total + kPageSize - 1) / kPageSize);
    QString h = QStringLiteral("<section id=\"mode%1\">\n<h2>%2 <small>全 %3 件</small></h2>\n")
                    .arg(s.kind)
                    .arg(ModeName(s.kind))
                    .arg(s.total);
    h += RankTable(s.rows, s.highlight, s.zone);
    QString nav;
    if (singleMode) {
        if (s.page > 1)
            nav += QStringLiteral("<a href=\"%1\">← 前の%2件</a>")
                       .arg(RankingHref(s.kind, s.board, s.page - 1)).arg(kPageSize);
        nav += QStringLiteral("<span>%1 / %2 ページ</span>").arg(s.page).arg(pages);
        if (s.page < pages)
            nav += QStringLiteral("<a href=\"%1\">次の%2件 →</a>")
                       .arg(RankingHref(s.kind, s.board, s.page + 1)).arg(kPageSize);
    } else if (s.total > kPageSize) {
        nav += QStringLiteral("<a href=\"%1\">%2位から先を見る →</a>")
                   .arg(RankingHref(s.kind, s.board, 2)).arg(kPageSize + 1);
    }
    if (!nav.isEmpty())
        h += u"<p class=\"pager\">"_s + nav + u"</p>\n"_s;
    h += u"</section>\n";
    return h;
}

} // namespace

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

QString SafeLink(const QString &url)
{
    if (url.isEmpty())
        return {};
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return {};
    const QString scheme = parsed.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return {};
    return QString::fromLatin1(parsed.toEncoded(QUrl::FullyEncoded));
}

QString ModeName(int kind)
{
    return kind == 3 ? QStringLiteral("3文字3色モード") : QStringLiteral("4文字4色モード");
}

BoardChoice BoardOf(const QString &period, const QString &view)
{
    BoardChoice b;
    if (period == u"month")
        b.period = Period::Month;
    else if (period == u"today")
        b.period = Period::Today;
    b.bestPerPlayer = view != u"every";
    return b;
}

QString BoardQuery(const BoardChoice &board)
{
    QStringList items;
    if (board.period == Period::Month)
        items << QStringLiteral("period=month");
    else if (board.period == Period::Today)
        items << QStringLiteral("period=today");
    if (!board.bestPerPlayer)
        items << QStringLiteral("view=every");
    return items.join(u"&amp;"_s);
}

QString BoardName(const BoardChoice &board)
{
    const QString period = board.period == Period::Month   ? QStringLiteral("今月")
                           : board.period == Period::Today ? QStringLiteral("今日")
                                                           : QStringLiteral("全期間");
    return period + (board.bestPerPlayer ? QStringLiteral("・名前ごとのベスト") : QStringLiteral("・すべての記録"));
}

QString Accuracy(int success, int failer)
{
    return common::FormatPercent(success, failer);
}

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
    body += u"</table>\n<form method=\"post\" action=\""_s + Path(common::RecordScriptPath)
            + u"\">\n<input type=\"hidden\" name=\"q\" value=\""_s
            + Escape(QString::fromLatin1(rawQuery))
            + u"\">\n<button type=\"submit\">登録</button>\n</form>\n"
              u"<p class=\"note\">登録をやめるときは、このページを閉じてください。</p>\n"_s;
    return Layout(QStringLiteral("スコア登録の確認"), body).toUtf8();
}

QByteArray Refused(const Verdict &v)
{
    QString body = QStringLiteral("<h1>登録できません</h1>\n<p class=\"error\">");
    body += Escape(QString::fromUtf16(RowOf(v.failed).message));
    body += u"</p>\n";
    if (!v.detail.isEmpty())
        body += u"<p class=\"note\">（"_s + Escape(v.detail) + u"）</p>\n"_s;
    body += u"<p>何も登録されていません。<a href=\""_s + Path(common::RankingPagePath) + u"\">スコアランキングを見る</a></p>\n"_s;
    return Layout(QStringLiteral("登録できません"), body).toUtf8();
}

QByteArray Ranking(const QList<Section> &sections, bool singleMode)
{
    const BoardChoice board = sections.isEmpty() ? BoardChoice{} : sections.first().board;
    QString body = QStringLiteral("<h1>スコアランキング</h1>\n");
    body += QStringLiteral("<p class=\"board\">%1</p>\n").arg(BoardName(board));
    body += BoardLinks(singleMode && !sections.isEmpty() ? sections.first().kind : 0, board);
    if (!singleMode) {
        body += u"<p class=\"modes\">";
        for (const Section &s : sections)
            body += QStringLiteral("<a href=\"#mode%1\">%2</a>").arg(s.kind).arg(ModeName(s.kind));
        body += u"</p>\n";
    }
    for (const Section &s : sections)
        body += SectionHtml(s, singleMode);
    return Layout(QStringLiteral("スコアランキング"), body).toUtf8();
}

namespace {

QString ProfileHtml(const std::optional<common::StroopProfile> &profile)
{
    QString h = QStringLiteral("<section class=\"profile\" id=\"profile\">\n<h2>一致・不一致の成績</h2>\n");
    if (!profile) {
        h += u"<p class=\"empty\">この記録には回答の記録が添えられていないため、一問ごとの成績は表示できません。</p>\n"
             u"</section>\n";
        return h;
    }
    const auto row = [](const QString &head, const common::ConditionFigures &c) {
        return QStringLiteral("<tr><th>%1</th><td class=\"n\">%2</td><td class=\"n\">%3</td><td class=\"n\">%4</td></tr>\n")
            .arg(head)
            .arg(c.trials)
            .arg(Accuracy(c.right, c.trials - c.right), common::FormatMs(c.medianMs));
    };
    h += u"<table class=\"stroop\">\n<thead><tr><th>条件</th><th class=\"n\">回答数</th><th class=\"n\">正答率</th>"
         u"<th class=\"n\">反応時間の中央値</th></tr></thead>\n<tbody>\n"_s;
    h += row(QStringLiteral("一致"), profile->congruent);
    h += row(QStringLiteral("不一致"), profile->incongruent);
    h += u"</tbody>\n</table>\n"_s;
    if (profile->interferenceMs)
        h += QStringLiteral("<p class=\"interference\">干渉: <strong>%1 ms</strong>"
                            "（不一致の問題で反応時間の中央値がどれだけ長くなったか。小さいほど色と文字の食い違いに惑わされていません）</p>\n")
                 .arg(common::SignedMsText(profile->interferenceMs));
    else
        h += QStringLiteral("<p class=\"interference\">干渉: 求められません（一致・不一致のどちらにも%1問以上の正答が必要です）</p>\n")
                 .arg(common::kMinimumPerGroup);
    h += StroopChart(*profile);
    h += u"</section>\n"_s;
    return h;
}

} // namespace

QByteArray Entry(const EntryPage &page)
{
    const server::Entry &e = page.entry.entry;
    QString body = page.created ? QStringLiteral("<h1>登録しました</h1>\n")
                                : QStringLiteral("<h1>この記録は登録済みです</h1>\n");
    if (e.Held) {
        body += u"<p class=\"rankline\">確認待ち</p>\n"
                u"<p class=\"held\">この記録は確認待ちです。確認が済むまでランキングには載りません。</p>\n"_s;
    } else if (page.entry.rank > 0) {
        body += QStringLiteral("<p class=\"rankline\">%1 第%2位 / %3件</p>\n")
                    .arg(ModeName(e.Kind)).arg(page.entry.rank).arg(page.total);
        body += QStringLiteral("<p class=\"board\">%1</p>\n").arg(BoardName(page.around.board));
    } else {
        body += QStringLiteral("<p class=\"board\">%1 — この記録は%2には載っていません。</p>\n")
                    .arg(ModeName(e.Kind), BoardName(page.around.board));
    }
    body += RankTable(page.around.rows, e.Id, page.around.zone);
    if (e.Verified)
        body += u"<p class=\"note\"><span class=\"ok\">✓</span> この記録は、添えられた回答からゲームを再生して確認済みです。</p>\n"_s;
    if (!e.Held && page.entry.rank > 0) {
        body += QStringLiteral("<p><a href=\"%1\">この順位のページを見る</a>"
                               " ・ <a href=\"%2\">スコアランキングの先頭へ</a></p>\n")
                    .arg(RankingHref(e.Kind, page.around.board, (page.entry.rank - 1) / kPageSize + 1),
                         Path(common::RankingPagePath));
    } else {
        body += QStringLiteral("<p><a href=\"%1\">スコアランキングの先頭へ</a></p>\n").arg(Path(common::RankingPagePath));
    }
    body += ProfileHtml(page.profile);
    return Layout(page.created ? QStringLiteral("登録しました") : QStringLiteral("登録済み"), body).toUtf8();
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
    for (const common::HelpPage &p : common::HelpPages)
        body += QStringLiteral("<li><a href=\"%1%2\">%3</a></li>\n")
                    .arg(help, Path(p.file), QString::fromUtf16(p.title));
    body += u"</ul>\n";
    return Layout(QStringLiteral("Huevex!"), body).toUtf8();
}

QByteArray Message(int status, const QString &title, const QString &text)
{
    Q_UNUSED(status);
    QString body = u"<h1>"_s + Escape(title) + u"</h1>\n<p>"_s + Escape(text) + u"</p>\n<p><a href=\""_s
                   + Path(common::SiteAddress) + u"\">トップページへ</a></p>\n"_s;
    return Layout(title, body).toUtf8();
}

QByteArray TooManyRegistrations()
{
    return Message(429, QStringLiteral("登録が多すぎます"),
                   QStringLiteral("短い間に多くの登録がありました。1分ほど待ってから、もう一度お試しください。"));
}

void AppendJsonString(QByteArray &out, QStringView text)
{
    const auto hex = [](uint v) { return char(v < 10 ? '0' + v : 'a' + v - 10); };
    const auto escaped = [&out, &hex](char16_t u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex((u >> shift) & 0xf);
    };
    out += '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            switch (u) {
            case u'"': out += "\\\""; break;
            case u'\\': out += "\\\\"; break;
            case u'\b': out += "\\b"; break;
            case u'\f': out += "\\f"; break;
            case u'\n': out += "\\n"; break;
            case u'\r': out += "\\r"; break;
            case u'\t': out += "\\t"; break;
            default:
                if (u < 0x20)
                    escaped(u);
                else
                    out += char(u);
            }
        } else if (u < 0x800) {
            out += char(0xc0 | (u >> 6));
            out += char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            out += char(0xe0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3f));
            out += char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t c = QChar::surrogateToUcs4(u, text[++i].unicode());
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else {
            escaped(u);
        }
    }
    out += '"';
}

namespace {

// One member after the object's opening "{" or a ","; key holds both the
// punctuation and the quoted name: ",\"id\":".
void Member(QByteArray &out, const char *key, QStringView text)
{
    out += key;
    AppendJsonString(out, text);
}

void Member(QByteArray &out, const char *key, qint64 number)
{
    out += key;
    out += QByteArray::number(number);
}

// A number as QJsonDocument writes it: the shortest text that reads back
// the same; null for none.
void NumberMember(QByteArray &out, const char *key, const std::optional<double> &number)
{
    out += key;
    out += number && std::isfinite(*number) ? QByteArray::number(*number, 'g', QLocale::FloatingPointShortest)
                                            : QByteArrayLiteral("null");
}

void FlagMember(QByteArray &out, const char *key, bool flag)
{
    out += key;
    out += flag ? "true" : "false";
}

// An entry's members; rank only when it is on the board (rank > 0), held
// only for the entry's own page.
void AppendEntryJson(QByteArray &out, const Store::Ranked &row, bool withHeld = false)
{
    const auto &e = row.entry;
    Member(out, "{\"accuracy\":", Accuracy(e.Success, e.Failer));
    if (withHeld)
        FlagMember(out, ",\"held\":", e.Held);
    Member(out, ",\"id\":", e.Id);
    NumberMember(out, ",\"interference\":", e.Verified ? e.Interference : std::nullopt);
    Member(out, ",\"mode\":", e.Kind);
    Member(out, ",\"name\":", e.Name);
    if (row.rank > 0)
        Member(out, ",\"rank\":", row.rank);
    Member(out, ",\"record_time\":", e.RecordTime);
    Member(out, ",\"registered\":", e.Registered.toUTC().toString(Qt::ISODateWithMs));
    Member(out, ",\"right\":", e.Success);
    Member(out, ",\"score\":", e.Score);
    Member(out, ",\"speed\":", e.Speed);
    Member(out, ",\"url\":", e.Url);
    FlagMember(out, ",\"verified\":", e.Verified);
    Member(out, ",\"wrong\":", e.Failer);
    out += '}';
}

void AppendSectionJson(QByteArray &out, const Section &section)
{
    out += "{\"entries\":[";
    for (qsizetype i = 0; i < section.rows.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendEntryJson(out, section.rows[i]);
    }
    out += ']';
    if (section.highlight)
        Member(out, ",\"entry\":", section.highlight);
    Member(out, ",\"mode\":", section.kind);
    Member(out, ",\"page\":", section.page);
    Member(out, ",\"total\":", section.total);
    if (section.board != BoardChoice{}) {
        FlagMember(out, ",\"view\":{\"best_per_player\":", section.board.bestPerPlayer);
        Member(out, ",\"period\":", section.board.period == Period::Month   ? u"month"
                                      : section.board.period == Period::Today ? u"today"
                                                                               : u"all");
        out += '}';
    }
    out += '}';
}

// Room for one entry's JSON, so that a page is written without growing.
constexpr qsizetype kEntryJsonBytes = 300;

} // namespace

QByteArray SectionJson(const Section &section)
{
    QByteArray out;
    out.reserve(100 + section.rows.size() * kEntryJsonBytes);
    AppendSectionJson(out, section);
    return out;
}

QByteArray ModesJson(const QList<Section> &sections)
{
    qsizetype rows = 0;
    for (const Section &s : sections)
        rows += s.rows.size();
    QByteArray out;
    out.reserve(100 * (sections.size() + 1) + rows * kEntryJsonBytes);
    out += "{\"modes\":[";
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendSectionJson(out, sections[i]);
    }
    out += "]}";
    return out;
}

QByteArray Stylesheet()
{
    return QByteArrayLiteral(
        "body{margin:0;background:#F4F7FB;color:#1A1A2E;font-family:\"IPAPGothic\",\"Noto Sans CJK JP\",\"Hiragino Kaku Gothic ProN\",\"Meiryo\",sans-serif;line-height:1.6}\n"
        "header{display:flex;align-items:center;gap:24px;padding:10px 24px;background:#0000C8;color:#fff}\n"
        "header .brand{font:bold 24px \"Liberation Sans\",Arial,sans-serif;color:#FFE600;text-decoration:none;letter-spacing:1px}\n"
        "header nav a{color:#fff;margin-right:18px;text-decoration:none}header nav a:hover{text-decoration:underline}\n"
        "main{max-width:1040px;margin:24px auto;padding:0 16px}\n"
        "h1{margin:0 0 16px;padding:4px 12px;border-left:8px solid #0000FF;border-bottom:2px solid #8DCFF4;color:#0000C8;font-size:24px}\n"
        "h2{font-size:19px;color:#0000C8;margin:28px 0 8px}h2 small{font-size:13px;color:#555;font-weight:normal;margin-left:8px}\n"
        "table{border-collapse:collapse;background:#fff;box-shadow:0 1px 3px rgba(0,0,40,.12)}\n"
        "th,td{padding:6px 12px;border-bottom:1px solid #E2E8F0;text-align:left}\n"
        "table.rank{width:100%;table-layout:fixed}table.rank th,table.rank td{padding:6px 8px}th.c-rank{width:3em}th.c-num{width:4.5em}th.c-date{width:9.5em}\n"
        "table.rank th.n{text-align:right}table.rank thead th{background:#8DCFF4;color:#00205B;white-space:nowrap}\n"
        "table.rank tbody tr:nth-child(even){background:#F7FAFD}table.rank tr.mine{background:#FFF4B8!important;font-weight:bold}\n"
        "td.n{text-align:right;font-variant-numeric:tabular-nums}td.name{overflow-wrap:anywhere}table.rank td.date{white-space:nowrap}\n"
        ".ok{color:#00802B;font-weight:bold;cursor:help}.board{color:#00205B;font-weight:bold;margin:0 0 6px}\n"
        "nav.boards p{margin:4px 0}nav.boards a,nav.boards strong{display:inline-block;margin-right:14px}\n"
        ".held{padding:10px 14px;background:#FFF4D6;border-left:6px solid #E6A100}\n"
        "table.stroop th,table.stroop td{padding:6px 14px}table.stroop td.n{min-width:5em}table.stroop tbody th{background:#EEF4FB}\n"
        ".interference{font-size:15px}svg.chart{display:block;width:100%;max-width:720px;height:auto;margin:12px 0}\n"
        "table.facts th{background:#EEF4FB;color:#00205B;width:9em;white-space:nowrap}table.facts td{overflow-wrap:anywhere}\n"
        "button,.button{display:inline-block;margin:18px 0 6px;padding:10px 40px;font-size:18px;font-weight:bold;color:#fff;background:#0000E0;border:0;border-radius:6px;cursor:pointer;text-decoration:none}\n"
        "button:hover,.button:hover{background:#0000A0}\n"
        ".error{padding:12px 16px;background:#FFECEC;border-left:6px solid #FF0000;color:#8B0000;font-weight:bold}\n"
        ".note{color:#555;font-size:14px}.rankline{font-size:22px;font-weight:bold;color:#FF0000}\n"
        ".pager a,.pager span,.modes a{margin-right:18px}.empty{color:#666}\n"
        ".demo{font-size:56px;font-weight:bold;letter-spacing:18px;margin:8px 0 12px;font-family:\"IPAPGothic\",sans-serif}\n"
        ".demo .red{color:#FF0000}.demo .blue{color:#0000FF}.demo .yellow{color:#E6B800}.demo .green{color:#008000}\n"
        "kbd{border:1px solid #99A;border-radius:3px;padding:0 4px;background:#fff;font-size:90%}\n"
        "footer{max-width:1040px;margin:32px auto;padding:12px 16px;color:#778;font-size:13px;border-top:1px solid #D5DCE6}\n"
        // The help's pages: the site's header over the help's own look, in
        // a column of about forty characters of Japanese text.
        "body.help{padding:0}main.help{max-width:46em;margin:20px auto;padding:0 16px}\n"
        "body.help h1{font-size:21px}body.help h2{border-left:5px solid #FF0000;color:#000;background:#FFFFDF;padding:2px 6px;font-size:16px}\n"
        "body.help .note{color:inherit;font-size:inherit}body.help table{box-shadow:none}\n"
        // Phones: the boards keep rank, name (with its mark) and score; the
        // other figures are on each entry's page.
        "@media (max-width:600px){header{gap:12px;padding:8px 12px;flex-wrap:wrap}header nav a{margin-right:12px}\n"
        "main{margin:12px auto;padding:0 8px}h1{font-size:20px}.rankline{font-size:18px}\n"
        "table.rank .more{display:none}th.c-rank{width:3em}th.c-num{width:4em}th,td{padding:6px 8px}\n"
        "table.facts th{width:auto;white-space:normal}button,.button{padding:10px 24px}.demo{font-size:44px;letter-spacing:10px}\n"
        "table.stroop th,table.stroop td{padding:6px 8px}table.stroop{width:100%}}\n");
}

namespace {

// The chart's colours: the same as the game's statistics window.
constexpr const char *kCongruentColour = "#2F6FD0";
constexpr const char *kIncongruentColour = "#E8841A";

// An upper end for the reaction-time axis from the bulk of the answers:
// a quarter above the 95th percentile, in whole steps, so that one long
// pause does not squash every other answer to the bottom.
struct RtAxis {
    double top = 1000;
    double step = 250;
};

RtAxis AxisFor(const std::vector<common::StroopAnswer> &answers)
{
    std::vector<double> rts;
    rts.reserve(answers.size());
    for (const auto &a : answers)
        rts.push_back(double(a.intervalMs));
    RtAxis axis;
    if (rts.empty())
        return axis;
    const std::size_t at = std::min(rts.size() - 1, std::size_t(double(rts.size()) * 0.95));
    std::nth_element(rts.begin(), rts.begin() + qsizetype(at), rts.end());
    const double wanted = std::max(800.0, rts[at] * 1.25);
    for (double step : {100.0, 250.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 30000.0}) {
        axis.step = step;
        if (wanted / step <= 6)
            break;
    }
    axis.top = std::ceil(wanted / axis.step) * axis.step;
    return axis;
}

QString Num(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

QString StroopChart(const common::StroopProfile &profile)
{
    constexpr double width = 720, height = 300;
    constexpr double left = 58, right = 20, top = 28, bottom = 40;
    constexpr double plotW = width - left - right, plotH = height - top - bottom;
    const RtAxis axis = AxisFor(profile.answers);
    qint64 gameMs = qint64(common::kGameLength) * common::kTickMs;
    if (!profile.answers.empty())
        gameMs = std::max(gameMs, profile.answers.back().sinceStartMs);
    const auto x = [&](qint64 ms) { return left + plotW * double(ms) / double(gameMs); };
    const auto y = [&](double rt) { return top + plotH * (1.0 - std::min(rt, axis.top) / axis.top); };

    int beyond = 0;
    for (const auto &a : profile.answers)
        beyond += double(a.intervalMs) > axis.top ? 1 : 0;
    QString desc = QStringLiteral("%1回の回答それぞれの反応時間を、ゲーム開始からの時刻に沿って示します。")
                       .arg(profile.answers.size());
    desc += QStringLiteral("一致の中央値 %1、不一致の中央値 %2。")
                .arg(common::FormatMs(profile.congruent.medianMs), common::FormatMs(profile.incongruent.medianMs));
    if (beyond > 0)
        desc += QStringLiteral("%1 msを超えた%2回の回答は上端に▲で示しています。").arg(axis.top).arg(beyond);

    QString svg;
    svg.reserve(4000 + qsizetype(profile.answers.size()) * 56);
    svg += QStringLiteral("<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\""
                          " role=\"img\" aria-labelledby=\"chart-title chart-desc\" font-size=\"12\">\n"
                          "<title id=\"chart-title\">回答ごとの反応時間</title>\n<desc id=\"chart-desc\">%3</desc>\n")
               .arg(width).arg(height).arg(Escape(desc));
    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#FFFFFF\" stroke=\"#C8D2E0\"/>\n")
               .arg(left).arg(top).arg(plotW).arg(plotH);
    // Grid and axis labels: reaction time up the side, minutes along the bottom.
    svg += u"<g stroke=\"#E6ECF3\">"_s;
    for (double v = axis.step; v < axis.top; v += axis.step)
        svg += QStringLiteral("<line x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\"/>").arg(left).arg(left + plotW).arg(Num(y(v)));
    svg += u"</g>\n<g fill=\"#445\" text-anchor=\"end\">"_s;
    for (double v = 0; v <= axis.top; v += axis.step)
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\">%3</text>").arg(left - 6).arg(Num(y(v) + 4)).arg(v);
    svg += u"</g>\n<g fill=\"#445\" text-anchor=\"middle\">"_s;
    for (qint64 m = 0; m * 60000 <= gameMs; ++m)
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\">%3分</text>").arg(Num(x(m * 60000))).arg(top + plotH + 16).arg(m);
    svg += QStringLiteral("</g>\n<text x=\"%1\" y=\"%2\" fill=\"#445\" text-anchor=\"middle\">ゲーム開始からの時間</text>\n"
                          "<text x=\"14\" y=\"%3\" fill=\"#445\" text-anchor=\"middle\" transform=\"rotate(-90 14 %3)\">反応時間 (ms)</text>\n")
               .arg(Num(left + plotW / 2)).arg(height - 6).arg(Num(top + plotH / 2));

    // The answers: right ones as dots, wrong ones as crosses, long pauses
    // as triangles on the top edge, each in its condition's colour.
    for (const bool congruent : {true, false}) {
        const char *colour = congruent ? kCongruentColour : kIncongruentColour;
        QString dots, crosses, pauses;
        for (const auto &a : profile.answers) {
            if (a.question.congruent() != congruent)
                continue;
            const QString cx = Num(x(a.sinceStartMs));
            const bool over = double(a.intervalMs) > axis.top;
            if (over) {
                pauses += QStringLiteral("<path d=\"M%1 %2l-5 9h10z\"><title>%3問目: %4 ms%5</title></path>")
                              .arg(cx, Num(top), QString::number(a.n), QString::number(a.intervalMs),
                                   a.right ? QString() : QStringLiteral("（誤答）"));
            } else if (a.right) {
                dots += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"2.6\"/>").arg(cx, Num(y(double(a.intervalMs))));
            } else {
                crosses += QStringLiteral("M%1 %2m-4-4l8 8m0-8l-8 8").arg(cx, Num(y(double(a.intervalMs))));
            }
        }
        svg += QStringLiteral("<g fill=\"%1\">%2%3</g>\n").arg(QLatin1StringView(colour), dots, pauses);
        if (!crosses.isEmpty())
            svg += QStringLiteral("<path d=\"%1\" stroke=\"%2\" stroke-width=\"1.8\" fill=\"none\"/>\n")
                       .arg(crosses, QLatin1StringView(colour));
        const auto &median = congruent ? profile.congruent.medianMs : profile.incongruent.medianMs;
        if (median && *median <= axis.top)
            svg += QStringLiteral("<line x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\" stroke=\"%4\" stroke-width=\"2\""
                                  " stroke-dasharray=\"8 5\"><title>%5の中央値 %6</title></line>\n")
                       .arg(left).arg(left + plotW).arg(Num(y(*median)))
                       .arg(QLatin1StringView(colour), congruent ? QStringLiteral("一致") : QStringLiteral("不一致"),
                            common::FormatMs(median));
    }
    // The legend along the top.
    svg += QStringLiteral("<g font-size=\"12\" fill=\"#223\">"
                          "<circle cx=\"%1\" cy=\"14\" r=\"4\" fill=\"%2\"/><text x=\"%3\" y=\"18\">一致（正答）</text>"
                          "<circle cx=\"%4\" cy=\"14\" r=\"4\" fill=\"%5\"/><text x=\"%6\" y=\"18\">不一致（正答）</text>"
                          "<path d=\"M%7 10l8 8m0-8l-8 8\" stroke=\"#223\" stroke-width=\"1.8\"/><text x=\"%8\" y=\"18\">誤答</text>"
                          "<line x1=\"%9\" x2=\"%10\" y1=\"14\" y2=\"14\" stroke=\"#223\" stroke-width=\"2\" stroke-dasharray=\"8 5\"/>"
                          "<text x=\"%11\" y=\"18\">中央値</text>"
                          "<path d=\"M%12 10l-5 9h10z\"/><text x=\"%13\" y=\"18\">上端を超えた回答</text></g>\n</svg>\n")
               .arg(left + 6).arg(QLatin1StringView(kCongruentColour)).arg(left + 14)
               .arg(left + 110).arg(QLatin1StringView(kIncongruentColour)).arg(left + 118)
               .arg(left + 226).arg(left + 240)
               .arg(left + 290).arg(left + 314).arg(left + 320)
               .arg(left + 384).arg(left + 394);
    return svg;
}

QByteArray EntryJson(const server::Entry &entry, const std::optional<common::StroopProfile> &profile)
{
    QByteArray out;
    out.reserve(600 + (profile ? qsizetype(profile->answers.size()) * 170 : 0));
    out += '{';
    if (profile) {
        out += "\"answers\":[";
        bool first = true;
        for (const common::StroopAnswer &a : profile->answers) {
            if (!first)
                out += ',';
            first = false;
            FlagMember(out, "{\"congruent\":", a.question.congruent());
            Member(out, ",\"ink\":", common::ColourWord(a.question.ink));
            Member(out, ",\"interval_ms\":", a.intervalMs);
            Member(out, ",\"key\":", a.enterKey ? u"Enter" : u"Space");
            Member(out, ",\"n\":", a.n);
            FlagMember(out, ",\"right\":", a.right);
            Member(out, ",\"since_start_ms\":", a.sinceStartMs);
            NumberMember(out, ",\"value\":", a.value);
            Member(out, ",\"word\":", common::ColourWord(a.question.word));
            out += '}';
        }
        out += "],";
    }
    out += "\"entry\":";
    AppendEntryJson(out, Store::Ranked{entry, 0}, true);
    if (profile) {
        const auto condition = [&out](const char *key, const common::ConditionFigures &c) {
            Member(out, key, c.trials);
            NumberMember(out, ",\"median_ms\":", c.medianMs);
            Member(out, ",\"right\":", c.right);
            out += '}';
        };
        condition(",\"profile\":{\"congruent\":{\"answers\":", profile->congruent);
        condition(",\"incongruent\":{\"answers\":", profile->incongruent);
        NumberMember(out, ",\"interference_ms\":", profile->interferenceMs);
        out += '}';
    }
    out += '}';
    return out;
}

QByteArray HelpPage(const QByteArray &html)
{
    // The help's own pages are ours and plain: one <head> and one <body>.
    const qsizetype headEnd = html.indexOf("</head>");
    const qsizetype bodyStart = headEnd < 0 ? -1 : html.indexOf("<body>", headEnd);
    const qsizetype bodyEnd = html.lastIndexOf("</body>");
    if (bodyStart < 0 || bodyEnd < bodyStart)
        return html;
    QByteArray out;
    out.reserve(html.size() + 800);
    out += html.first(headEnd);
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<link rel=\"stylesheet\" href=\"";
    out += common::StylesheetPath;
    out += "\">\n";
    out += html.sliced(headEnd, bodyStart - headEnd);
    out += "<body class=\"help\">\n";
    out += SiteHeader().toUtf8();
    out += "<main class=\"help\">";
    out += html.sliced(bodyStart + 6, bodyEnd - bodyStart - 6);
    out += "</main>\n";
    out += html.sliced(bodyEnd);
    return out;
}

} // namespace server::pages
