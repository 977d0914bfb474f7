#pragma once

#include "common/ScoreRecord.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// What the game and the ranking service agree on: the addresses of the
// service's pages and scripts below the web host, the help pages it serves
// (the sources of the game's help file, in resources/help/), and how a
// scrambled score record is read back, with the check that refused it.
namespace common {

// The service's pages and scripts, as paths on the web host.
inline constexpr char RankingBasePath[] = "/soft/hvx/rank300sec/";
inline constexpr char RankingPagePath[] = "/soft/hvx/rank300sec/ranking.cgi";
inline constexpr char RankingJsonPath[] = "/soft/hvx/rank300sec/ranking.json";
inline constexpr char RecordScriptPath[] = "/soft/hvx/rank300sec/record.cgi";
inline constexpr char EntryPagePath[] = "/soft/hvx/rank300sec/entry.cgi";
inline constexpr char EntryJsonPath[] = "/soft/hvx/rank300sec/entry.json";
inline constexpr char HelpBasePath[] = "/soft/hvx/help/";
inline constexpr char StylesheetPath[] = "/soft/hvx/style.css";
inline constexpr char HealthPath[] = "/healthz";
// The site's front page is "/"; the game and the pages link it with this query.
inline constexpr char SitePath[] = "/";
inline constexpr char SiteAddress[] = "/?hvx";

// One help page: its file name below HelpBasePath and its title.
struct HelpPage {
    const char *file;
    const char16_t *title;
};

// The help pages in reading order; the first is the help's front page.
inline constexpr std::array<HelpPage, 9> HelpPages{{
    {"index.html", u"はじめに"},
    {"howto.html", u"遊び方"},
    {"keys.html", u"キー操作"},
    {"modes.html", u"モード"},
    {"scoring.html", u"得点の計算"},
    {"results.html", u"結果画面"},
    {"stats.html", u"成績と統計"},
    {"ranking.html", u"Webランキング"},
    {"scorefile.html", u"スコアファイル"},
}};
// The stylesheet the help pages link.
inline constexpr char HelpStylesheet[] = "help.css";

// True for the file names served below HelpBasePath: the pages and their
// stylesheet.
bool IsHelpFile(QStringView name);

// The first check a scrambled record fails, in the order they run.
enum class RecordFault {
    None,
    Letters,     // a character other than the twelve record letters and "-"
    Shape,       // not five fields separated by "/"
    Numbers,     // score, right or wrong is not a whole number within the int range
    SpeedFormat, // the speed is not as the speed rule asks
    TimeStamp,   // not a valid time of day "hhmmss"
};

enum class SpeedRule {
    TwoDecimals, // "0.00", "1.27", "12.34", as the game prints it
    NotEmpty,    // any text but an empty one
};

struct RecordReading {
    std::optional<DecodedRecord> record; // set exactly when fault is None
    RecordFault fault = RecordFault::None;
};

RecordReading ReadScoreRecord(const QString &scrambled, SpeedRule speed = SpeedRule::TwoDecimals);

// A speed in hundredths when it is digits without a leading zero (but "0"),
// a point and exactly two digits, at most 9 digits before the point.
std::optional<qint64> SpeedHundredths(const QString &speed);

} // namespace common
