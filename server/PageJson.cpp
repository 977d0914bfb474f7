/*
 * Builds the ranking and entry answers by appending bytes to one QByteArray, with no document tree
 * in between. The public builders reserve room, then go down through the section, entry and member
 * helpers, which append to the same buffer. Commas and braces travel inside the key literals, so
 * the order of the calls is the order of the keys, and a new member has to be put in its sorted
 * place by hand. Text values go through AppendJsonString, which does the escaping.
 */
#include "server/PageJson.h"

#include "common/GameRules.h"

#include <QLocale>

#include <cmath>

namespace server::pages {

void AppendJsonString(QByteArray &out, QStringView text)
{
    // v is one hex digit, 0 to 15: 9 gives '9', 10 gives 'a'.
    const auto hex = [](uint v) { return char(v < 10 ? '0' + v : 'a' + v - 10); };
    const auto escaped = [&out, &hex](char16_t u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex((u >> shift) & 0xf);
    };
    out += '"';
    // The text is UTF-16; each unit is sorted by the number of UTF-8 bytes it needs, and only a
    // surrogate pair takes two units in one step.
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
            // Two bytes, with 5 and 6 bits: U+00E9 becomes c3 a9.
            out += char(0xc0 | (u >> 6));
            out += char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            // Three bytes, with 4, 6 and 6 bits: U+8D64 becomes e8 b5 a4.
            out += char(0xe0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3f));
            out += char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // The ++i consumes the low half of the pair; without it the next round would meet that
            // half alone and escape it as well. U+1F600 becomes f0 9f 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, text[++i].unicode());
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else {
            // Half a pair has no UTF-8 form, so it is escaped to keep the output valid UTF-8.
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
    // JSON has no NaN or infinity, so a value that is not finite is written as null too.
    out += key;
    out += number && std::isfinite(*number) ? QByteArray::number(*number, 'g', QLocale::FloatingPointShortest)
                                            : QByteArrayLiteral("null");
}

// Flags need their own function: a bool passed to Member would convert to qint64 and come out as 1
// or 0.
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
    // This member is always written and brings the opening brace, so each later one can start with
    // a comma and the optional ones can drop out freely.
    Member(out, "{\"accuracy\":", Accuracy(e.Success, e.Failer));
    if (withHeld)
        FlagMember(out, ",\"held\":", e.Held);
    Member(out, ",\"id\":", e.Id);
    // The interference of an unverified entry is written as null even when the entry holds a
    // figure.
    NumberMember(out, ",\"interference\":", e.Verified ? e.Interference : std::nullopt);
    Member(out, ",\"mode\":", e.Kind);
    Member(out, ",\"name\":", e.Name);
    if (row.rank > 0)
        Member(out, ",\"rank\":", row.rank);
    Member(out, ",\"record_time\":", e.RecordTime);
    // Converted to UTC first, so that the text ends in "Z" whatever time zone the value carries.
    Member(out, ",\"registered\":", e.Registered.toUTC().toString(Qt::ISODateWithMs));
    Member(out, ",\"right\":", e.Success);
    Member(out, ",\"score\":", e.Score);
    Member(out, ",\"speed\":", e.Speed);
    // A held entry's URL is nobody's link until a moderator approves it.
    if (!e.Held)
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
    // A highlight of 0 means that no entry is marked, and the key is left out.
    if (section.highlight)
        Member(out, ",\"entry\":", section.highlight);
    Member(out, ",\"mode\":", section.kind);
    Member(out, ",\"page\":", section.page);
    Member(out, ",\"total\":", section.total);
    // The "view" object appears only when the board differs from the default choice; the default
    // board's answer has no such key.
    if (section.board != BoardChoice{}) {
        FlagMember(out, ",\"view\":{\"best_per_player\":", section.board.bestPerPlayer);
        Member(out, ",\"period\":", section.board.period == Period::Month   ? u"month"
                                      : section.board.period == Period::Today ? u"today"
                                                                               : u"all");
        // Closes "view", which the key literal of "best_per_player" opened.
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
    // An estimate, not a limit: 20 rows reserve 100 + 20 * 300 = 6100 bytes, and longer text just
    // makes the buffer grow.
    out.reserve(100 + section.rows.size() * kEntryJsonBytes);
    AppendSectionJson(out, section);
    return out;
}

QByteArray ModesJson(const QList<Section> &sections)
{
    // The rows are counted first so that one reservation covers all the sections.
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
        // The comma can be written here because "entry" always follows; without a profile the
        // object starts with "entry" directly.
        out += "],";
    }
    out += "\"entry\":";
    // Rank 0 keeps "rank" out of the entry, and the last argument adds "held".
    AppendEntryJson(out, Store::Ranked{entry, 0}, true);
    if (profile) {
        // The key passed in also opens the condition's object, and the lambda closes it.
        const auto condition = [&out](const char *key, const common::ConditionFigures &c) {
            Member(out, key, c.trials);
            NumberMember(out, ",\"median_ms\":", c.medianMs);
            Member(out, ",\"right\":", c.right);
            out += '}';
        };
        // This first key opens "profile" as well; the brace after "interference_ms" closes it.
        condition(",\"profile\":{\"congruent\":{\"answers\":", profile->congruent);
        condition(",\"incongruent\":{\"answers\":", profile->incongruent);
        NumberMember(out, ",\"interference_ms\":", profile->interferenceMs);
        out += '}';
    }
    out += '}';
    return out;
}

} // namespace server::pages
