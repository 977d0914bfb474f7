#include "server/Pages.h"

#include "common/Formats.h"
#include "common/RankingContract.h"

#include <QTimeZone>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace server::pages {

namespace {

QString Path(const char *path)
{
    return QString::fromLatin1(path);
}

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
    html += u"\">\n</head>\n<body>\n<header><a class=\"brand\" href=\"";
    html += Path(common::SiteAddress);
    html += u"\">Huevex!</a><nav><a href=\"";
    html += Path(common::RankingPagePath);
    html += u"\">スコアランキング</a><a href=\"";
    html += Path(common::HelpBasePath);
    html += Path(common::HelpPages.front().file);
    html += u"\">ヘルプ</a></nav></header>\n<main>\n";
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

QString Registered(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString RankTable(const QList<Store::Ranked> &rows, qint64 highlight)
{
    if (rows.isEmpty())
        return QStringLiteral("<p class=\"empty\">まだ登録がありません。</p>\n");
    QString t;
    t.reserve(rows.size() * 420 + 400);
    t += u"<table class=\"rank\">\n<colgroup><col class=\"c-rank\"><col><col class=\"c-num\">"
         u"<col class=\"c-num\"><col class=\"c-num\"><col class=\"c-num\"><col class=\"c-num\">"
         u"<col class=\"c-date\"></colgroup>\n"
         u"<thead><tr><th class=\"n\">順位</th><th>名前</th><th class=\"n\">得点</th>"
         u"<th class=\"n\">平均速度</th><th class=\"n\">正答</th><th class=\"n\">誤答</th>"
         u"<th class=\"n\">正答率</th><th>登録日時</th></tr></thead>\n<tbody>\n";
    for (const Store::Ranked &r : rows) {
        const Store::Ranked &row = r;
        const auto &e = row.entry;
        t += row.entry.Id == highlight ? u"<tr class=\"mine\">" : u"<tr>";
        t += QStringLiteral("<td class=\"n\">%1</td><td class=\"name\">%2</td><td class=\"n\">%3</td>"
                            "<td class=\"n\">%4</td><td class=\"n\">%5</td><td class=\"n\">%6</td>"
                            "<td class=\"n\">%7</td><td>%8</td></tr>\n")
                 .arg(row.rank)
                 .arg(NameCell(e.Name, e.Url))
                 .arg(e.Score)
                 .arg(Escape(e.Speed))
                 .arg(e.Success)
                 .arg(e.Failer)
                 .arg(Accuracy(e.Success, e.Failer), Registered(e.Registered));
    }
    t += u"</tbody>\n</table>\n";
    return t;
}

QString SectionHtml(const Section &s, bool singleMode)
{
    const int pages = std::max(1, (s.total + kPageSize - 1) / kPageSize);
    QString h = QStringLiteral("<section id=\"mode%1\">\n<h2>%2 <small>全 %3 件</small></h2>\n")
                    .arg(s.kind)
                    .arg(ModeName(s.kind))
                    .arg(s.total);
    h += RankTable(s.rows, s.highlight);
    QString nav;
    if (singleMode) {
        if (s.page > 1)
            nav += QStringLiteral("<a href=\"%1?mode=%2&amp;page=%3\">← 前の%4件</a>")
                       .arg(Path(common::RankingPagePath)).arg(s.kind).arg(s.page - 1).arg(kPageSize);
        nav += QStringLiteral("<span>%1 / %2 ページ</span>").arg(s.page).arg(pages);
        if (s.page < pages)
            nav += QStringLiteral("<a href=\"%1?mode=%2&amp;page=%3\">次の%4件 →</a>")
                       .arg(Path(common::RankingPagePath)).arg(s.kind).arg(s.page + 1).arg(kPageSize);
    } else if (s.total > kPageSize) {
        nav += QStringLiteral("<a href=\"%1?mode=%2&amp;page=2\">%3位から先を見る →</a>")
                   .arg(Path(common::RankingPagePath)).arg(s.kind).arg(kPageSize + 1);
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
    QString body = QStringLiteral("<h1>スコアランキング</h1>\n");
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

QByteArray Entry(const Store::Ranked &entry, int total, bool created, const Section &around)
{
    const QString headline = QStringLiteral("%1 第%2位 / %3件").arg(ModeName(entry.entry.Kind)).arg(entry.rank).arg(total);
    QString body = created ? QStringLiteral("<h1>登録しました</h1>\n")
                           : QStringLiteral("<h1>この記録は登録済みです</h1>\n");
    body += u"<p class=\"rankline\">"_s + headline + u"</p>\n"_s;
    body += RankTable(around.rows, entry.entry.Id);
    body += QStringLiteral("<p><a href=\"%1?mode=%2&amp;page=%3\">この順位のページを見る</a>"
                           " ・ <a href=\"%1\">スコアランキングの先頭へ</a></p>\n")
                .arg(Path(common::RankingPagePath))
                .arg(entry.entry.Kind)
                .arg((entry.rank - 1) / kPageSize + 1);
    return Layout(created ? QStringLiteral("登録しました") : QStringLiteral("登録済み"), body).toUtf8();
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

void AppendEntryJson(QByteArray &out, const Store::Ranked &row)
{
    const auto &e = row.entry;
    Member(out, "{\"accuracy\":", Accuracy(e.Success, e.Failer));
    Member(out, ",\"id\":", e.Id);
    Member(out, ",\"mode\":", e.Kind);
    Member(out, ",\"name\":", e.Name);
    Member(out, ",\"rank\":", row.rank);
    Member(out, ",\"record_time\":", e.RecordTime);
    Member(out, ",\"registered\":", e.Registered.toUTC().toString(Qt::ISODateWithMs));
    Member(out, ",\"right\":", e.Success);
    Member(out, ",\"score\":", e.Score);
    Member(out, ",\"speed\":", e.Speed);
    Member(out, ",\"url\":", e.Url);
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
        "main{max-width:960px;margin:24px auto;padding:0 16px}\n"
        "h1{margin:0 0 16px;padding:4px 12px;border-left:8px solid #0000FF;border-bottom:2px solid #8DCFF4;color:#0000C8;font-size:24px}\n"
        "h2{font-size:19px;color:#0000C8;margin:28px 0 8px}h2 small{font-size:13px;color:#555;font-weight:normal;margin-left:8px}\n"
        "table{border-collapse:collapse;background:#fff;box-shadow:0 1px 3px rgba(0,0,40,.12)}\n"
        "th,td{padding:6px 12px;border-bottom:1px solid #E2E8F0;text-align:left}\n"
        "table.rank{width:100%;table-layout:fixed}col.c-rank{width:4.5em}col.c-num{width:6.5em}col.c-date{width:10.5em}\n"
        "table.rank th.n{text-align:right}table.rank thead th{background:#8DCFF4;color:#00205B;white-space:nowrap}\n"
        "table.rank tbody tr:nth-child(even){background:#F7FAFD}table.rank tr.mine{background:#FFF4B8!important;font-weight:bold}\n"
        "td.n{text-align:right;font-variant-numeric:tabular-nums}td.name{word-break:break-all}\n"
        "table.facts th{background:#EEF4FB;color:#00205B;width:9em;white-space:nowrap}table.facts td{overflow-wrap:anywhere}\n"
        "button,.button{display:inline-block;margin:18px 0 6px;padding:10px 40px;font-size:18px;font-weight:bold;color:#fff;background:#0000E0;border:0;border-radius:6px;cursor:pointer;text-decoration:none}\n"
        "button:hover,.button:hover{background:#0000A0}\n"
        ".error{padding:12px 16px;background:#FFECEC;border-left:6px solid #FF0000;color:#8B0000;font-weight:bold}\n"
        ".note{color:#555;font-size:14px}.rankline{font-size:22px;font-weight:bold;color:#FF0000}\n"
        ".pager a,.pager span,.modes a{margin-right:18px}.empty{color:#666}\n"
        ".demo{font-size:56px;font-weight:bold;letter-spacing:18px;margin:8px 0 12px;font-family:\"IPAPGothic\",sans-serif}\n"
        ".demo .red{color:#FF0000}.demo .blue{color:#0000FF}.demo .yellow{color:#E6B800}.demo .green{color:#008000}\n"
        "kbd{border:1px solid #99A;border-radius:3px;padding:0 4px;background:#fff;font-size:90%}\n"
        "footer{max-width:960px;margin:32px auto;padding:12px 16px;color:#778;font-size:13px;border-top:1px solid #D5DCE6}\n");
}

} // namespace server::pages
