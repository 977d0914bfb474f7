/*
 * Pins down which check a bad score record fails first under two speed rules, and which help file
 * names are accepted. Records are written as plain text, scrambled, and read by ReadScoreRecord,
 * whose NotEmpty verdict must agree with DecodeScoreRecord. The help test compares the page list
 * with the directory named by HVX_HELP_SOURCE_DIR, which the build must define as a string
 * literal.
 */
#include "common/RankingContract.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace common;

namespace {

QString Scrambled(const char *plain)
{
    return ScrambleRecord(QString::fromLatin1(plain));
}

// The first failed check under each speed rule; a record with several
// faults names the one checked first.
TEST(ReadScoreRecord, NamesTheFirstCheckThatFails)
{
    struct Case {
        const char *label;
        QString record;
        RecordFault twoDecimals;
        RecordFault notEmpty;
    };
    using F = RecordFault;
    // Rows with two faults fix the order of the checks: Letters comes before Shape, Shape before
    // SpeedFormat, and both Numbers and SpeedFormat before TimeStamp. Reordering the checks
    // changes the fault reported even where the record is still refused.
    const Case cases[] = {
        {"a good record", Scrambled("49943/0.33/49910/49990/123456"), F::None, F::None},
        {"empty", QString(), F::Shape, F::Shape},
        {"a digit among the letters", QStringLiteral("1") + Scrambled("49943/0.33/49910/49990/123456"), F::Letters, F::Letters},
        {"lower case and four fields", Scrambled("49943/0.33/49910/49990").toLower(), F::Letters, F::Letters},
        {"four fields and a bad speed", Scrambled("49943/0.3/49910/49990"), F::Shape, F::Shape},
        {"six fields", Scrambled("49943/0.33/49910/49990/123456/1"), F::Shape, F::Shape},
        {"empty wrong count and a bad time", Scrambled("49943/0.33/49910//999999"), F::Numbers, F::Numbers},
        {"a count past 32 bits", Scrambled("49943/0.33/-99999999999/49990/123456"), F::Numbers, F::Numbers},
        {"empty speed", Scrambled("49943//49910/49990/123456"), F::SpeedFormat, F::SpeedFormat},
        {"speed with two points", Scrambled("49943/1.2.3/49910/49990/123456"), F::SpeedFormat, F::None},
        {"speed of one decimal and a bad time", Scrambled("49943/0.3/49910/49990/246000"), F::SpeedFormat, F::TimeStamp},
        {"hour 24", Scrambled("49943/0.33/49910/49990/240000"), F::TimeStamp, F::TimeStamp},
        {"seven-digit time", Scrambled("49943/0.33/49910/49990/1234560"), F::TimeStamp, F::TimeStamp},
    };
    for (const Case &c : cases) {
        // Each record is read under both rules. With speed 0.3 and time 246000, TwoDecimals stops
        // at the speed, while NotEmpty lets it pass and reports the time.
        for (const auto &[rule, expected] : {std::pair{SpeedRule::TwoDecimals, c.twoDecimals},
                                             std::pair{SpeedRule::NotEmpty, c.notEmpty}}) {
            const RecordReading r = ReadScoreRecord(c.record, rule);
            EXPECT_EQ(int(r.fault), int(expected)) << c.label << " (rule " << int(rule) << ")";
            EXPECT_EQ(r.record.has_value(), expected == RecordFault::None) << c.label;
        }
        // The game's own decoder accepts exactly what the lenient rule accepts.
        EXPECT_EQ(DecodeScoreRecord(c.record).has_value(), c.notEmpty == RecordFault::None) << c.label;
    }

    // Counts are stored as 50000 minus the value: 49943 gives 57, 49910 gives 90, and -10 gives
    // 50010. The time keeps its leading zeros, so 000001 is one second past midnight.
    const auto good = ReadScoreRecord(Scrambled("49943/0.33/49910/-10/000001")).record;
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->Score, 57);
    EXPECT_EQ(good->Speed, QStringLiteral("0.33"));
    EXPECT_EQ(good->Success, 90);
    EXPECT_EQ(good->Failer, 50010);
    EXPECT_EQ(good->Time, QTime(0, 0, 1));
}

TEST(HelpPages, AreTheHelpSourcesAndTheOnlyFilesServed)
{
    for (const HelpPage &page : HelpPages) {
        EXPECT_TRUE(IsHelpFile(QString::fromLatin1(page.file))) << page.file;
        EXPECT_TRUE(QFile::exists(QStringLiteral(HVX_HELP_SOURCE_DIR "/") + QString::fromLatin1(page.file)))
            << page.file;
    }
    // The directory listing below matches only *.html, so the stylesheet is checked by itself.
    EXPECT_TRUE(QFile::exists(QStringLiteral(HVX_HELP_SOURCE_DIR "/") + QString::fromLatin1(HelpStylesheet)));
    for (const char *name : {"help.css", "index.html"})
        EXPECT_TRUE(IsHelpFile(QString::fromLatin1(name))) << name;
    // Names must match exactly: a different case, a path in front, a trailing slash or a shortened
    // suffix is refused.
    for (const char *name : {"", "HVX.hhp", "../index.html", "index.html/", "INDEX.HTML", "index.htm"})
        EXPECT_FALSE(IsHelpFile(QString::fromLatin1(name))) << name;

    // Every page of the help file is served on the web too: a page added to
    // the help sources without a place in the list fails here.
    const QStringList sources = QDir(QStringLiteral(HVX_HELP_SOURCE_DIR))
                                    .entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    // A wrong directory gives an empty list, and the loop below would then pass without checking
    // anything.
    EXPECT_FALSE(sources.isEmpty());
    for (const QString &name : sources)
        EXPECT_TRUE(IsHelpFile(name)) << name.toStdString();
}

} // namespace
