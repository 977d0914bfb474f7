/*
 * Exercises the score file code from plain bytes up to a real disk. The first groups call encode,
 * decode and parseLenientInt on byte strings in memory and pin the layout, the field limits and
 * the treatment of damaged input. The later ones go through load, loadOver, save and saveBytes in
 * temporary folders, where a failed or interrupted save has to leave the previous record readable
 * in full. kOld usually plays that previous record and kNew the one being saved. The last group
 * checks which folder defaultPath picks.
 */
#include "scores/ScoreFile.h"

#include "common/ShiftJis.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <ostream>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// gtest looks this function up by the type of its argument, so it stands in the global namespace
// beside ScoreData and not in the unnamed one below. Failed comparisons and the PrintToString
// calls then show the four fields as readable text.
static void PrintTo(const ScoreData &d, std::ostream *os)
{
    *os << "{" << d.hiScore4 << ", " << d.hiScore3 << ", \"" << d.playerName.toStdString()
        << "\", \"" << d.playerUrl.toStdString() << "\"}";
}

#include "ScopedEnv.h"
#include "ScratchMount.h"
#include "Utf8.h"

namespace {

using testmount::LockableFolder;
using testmount::ScratchMount;

// Taking unsigned char lets values above 0x7F, such as 0x8B, stand in the braces without a
// narrowing error; the cast keeps their bits.
QByteArray bytesOf(std::initializer_list<unsigned char> list)
{
    QByteArray out;
    for (unsigned char b : list)
        out += static_cast<char>(b);
    return out;
}

// The marker for a file that can't be opened differs from every record the tests expect, so a lost
// file fails the comparison and isn't mistaken for an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

// ASSERT_ macros need a function returning void, and they leave only this function: after a
// failure here the calling test still runs on. Truncate matters when a test writes a second,
// different content to the same path.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every entry of the folder except the score file itself: a save must not
// leave temporary files behind.
QStringList strayFiles(const QString &folder)
{
    // Hidden is needed to see temporary files whose names start with a dot. Only files are listed,
    // so a leftover folder would not show up.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QLatin1String(scores::scorefile::kFileName));
    return names;
}


// The two records differ in all four fields, so a file mixing old and new parts equals neither.
// The bytes of kOld are also spelled out in WritesExactBytesAndReadsBack and have to change along
// with it.
const ScoreData kOld{4321, 765, u("前回"), u("http://old.example/")};
const ScoreData kNew{5000, 900, u("今回"), u("http://new.example/")};

// ---------------------------------------------------------------------------
// The bytes written

TEST(ScoreFileFormat, EncodeWritesFourFieldsEachEndedByFormFeed)
{
    // An empty text is stored as one space (0x20). The reader takes a run of form feeds as a
    // single separator, so with nothing between them the field would vanish and the URL would move
    // into the name's place. An empty text and a single space therefore give the same bytes.
    struct Case {
        ScoreData data;
        QByteArray bytes;
    };
    const Case cases[] = {
        {{}, bytesOf({0x30, 0x0C, 0x30, 0x0C, 0x20, 0x0C, 0x20, 0x0C})},
        {{123, 45, u("abc"), {}},
         bytesOf({0x31, 0x32, 0x33, 0x0C, 0x34, 0x35, 0x0C, 0x61, 0x62, 0x63, 0x0C, 0x20, 0x0C})},
        {{-7, -1234, {}, u("http://a/")}, QByteArray("-7\f-1234\f \fhttp://a/\f")},
        {{99999, 10, u(" "), u("x")}, QByteArray("99999\f10\f \fx\f")},
        // The name as Shift-JIS bytes: 記 = 8B 4C, 録 = 98 5E.
        {{1, 2, u("記録"), {}}, bytesOf({'1', 0x0C, '2', 0x0C, 0x8B, 0x4C, 0x98, 0x5E, 0x0C, 0x20, 0x0C})},
    };
    // Comparing hex strings keeps form feeds and Shift-JIS bytes legible when a case fails.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
        EXPECT_EQ(scores::scorefile::encode(c.data).toHex(' '), c.bytes.toHex(' '));
    }
}

// ---------------------------------------------------------------------------
// Reading

TEST(ScoreFileFormat, DecodeReadsTheFileLayout)
{
    // Expected values show how far each ending reaches. A form feed ends one field, while a line
    // feed or zero byte ends the whole text: "1 FF 2 FF na LF me FF url" gives the name "na" and
    // an empty URL.
    struct Case {
        const char *what;
        QByteArray bytes;
        ScoreData expected;
    };
    const QByteArray example =
        bytesOf({0x31, 0x32, 0x33, 0x0C, 0x34, 0x35, 0x0C, 0x61, 0x62, 0x63, 0x0C, 0x20, 0x0C});
    // The five bytes of a high score include its sign, so "123456" loads as 12345 but "-12345" as
    // -1234. The zero byte case passes its length explicitly because QByteArray would otherwise
    // stop at that byte when copying the literal.
    const Case cases[] = {
        {"the 13-byte example; the stored space comes back", example, {123, 45, u("abc"), u(" ")}},
        {"as written for zeros and no texts", QByteArray("0\f0\f \f \f"), {0, 0, u(" "), u(" ")}},
        {"runs of form feeds count as one",
         QByteArray("123\f\f\f45\f\fabc\f\f\f\f \f\f"), {123, 45, u("abc"), u(" ")}},
        {"leading form feeds are skipped", QByteArray("\f\f\f123\f45\fabc\f \f"), {123, 45, u("abc"), u(" ")}},
        {"no final form feed", QByteArray("1\f2\fn\furl"), {1, 2, u("n"), u("url")}},
        {"whatever follows the fourth field is ignored",
         QByteArray("1\f2\fn\furl\fmore\fand more\f"), {1, 2, u("n"), u("url")}},
        {"a line feed ends the text and is not part of the field",
         QByteArray("1\f2\fname\furl\nrest\f"), {1, 2, u("name"), u("url")}},
        {"a line feed inside the name drops the name's rest and the URL",
         QByteArray("1\f2\fna\nme\furl\f"), {1, 2, u("na"), {}}},
        {"texts are not trimmed", QByteArray("1\f2\f a b \f\turl \f"), {1, 2, u(" a b "), u("\turl ")}},
        {"lenient high scores", QByteArray("-7\f+8\fa\fb\f"), {-7, 8, u("a"), u("b")}},
        {"lenient high scores", QByteArray(" 42\fx1\fa\fb\f"), {42, 0, u("a"), u("b")}},
        {"lenient high scores", QByteArray("12ab\f\t\r\v9z\fa\fb\f"), {12, 9, u("a"), u("b")}},
        {"a high score keeps five bytes", QByteArray("123456\f-12345\fa\fb\f"), {12345, -1234, u("a"), u("b")}},
        {"a zero byte ends the text", QByteArray("1\f2\fab\0cd\furl\f", 15), {1, 2, u("ab"), {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.bytes.toHex(' ').toStdString());
        EXPECT_EQ(scores::scorefile::decode(c.bytes), c.expected);
    }
}

TEST(ScoreFileFormat, MissingFieldsLoadAsZeroAndEmpty)
{
    // A text that is absent loads as empty, unlike a stored space, which loads as a space. In the
    // third case the line feed comes first, so nothing after it is read at all.
    struct Case {
        QByteArray bytes;
        ScoreData expected;
    };
    const Case cases[] = {
        {"", {}},
        {"\f\f\f\f", {}},
        {"\n1\f2\fa\fb\f", {}},
        {"77", {77, 0, {}, {}}},
        {"77\f", {77, 0, {}, {}}},
        {"77\f88\f", {77, 88, {}, {}}},
        {"77\f88\fname", {77, 88, u("name"), {}}},
        {"77\f\f\f88\f\fname\f\f", {77, 88, u("name"), {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
        EXPECT_EQ(scores::scorefile::decode(c.bytes), c.expected);
    }
}

TEST(ScoreFileFormat, TextsAreCutToTheirBuffers)
{
    // What exceeds a field's limit is dropped and does not spill into the next field: the name
    // keeps its first 15 bytes, A to O, and "PQRST" does not turn up in the URL. The URL has 19 +
    // 101 = 120 bytes, of which 100 stay.
    const QByteArray name20 = "ABCDEFGHIJKLMNOPQRST";
    const QByteArray url120 = "http://example.com/" + QByteArray(101, 'u');
    const ScoreData d = scores::scorefile::decode("1\f2\f" + name20 + "\f" + url120 + "\f");
    EXPECT_EQ(d.playerName, u("ABCDEFGHIJKLMNO"));
    EXPECT_EQ(d.playerUrl, QString::fromLatin1(url120.left(100)));
}

TEST(ScoreFileFormat, OnlyTheFirst133BytesAreRead)
{
    // The byte counts below are written out for this value, so a changed limit fails here first.
    EXPECT_EQ(scores::scorefile::kMaxRead, 133);
    // All fields at their limits: 129 bytes, read whole.
    const QByteArray name15(15, 'n');
    const QByteArray url100(100, 'u');
    // 5+1 and 5+1 for the high scores, 15+1 for the name and 100+1 for the URL make 129. "tail"
    // fills the input to exactly 133 bytes and has no effect, since the fourth field has already
    // ended.
    const QByteArray full = "99999\f-9999\f" + name15 + "\f" + url100 + "\f";
    ASSERT_EQ(full.size(), 129);
    EXPECT_EQ(scores::scorefile::decode(full + "tail"),
              (ScoreData{99999, -9999, QString::fromLatin1(name15), QString::fromLatin1(url100)}));

    // 126 leading separators push the fields to the edge: of
    // "12 FF 34 FF abc FF def FF" only "12 FF 34 FF a" lies within the first 133 bytes.
    const QByteArray pushed = QByteArray(126, '\f') + "12\f34\fabc\fdef\f";
    EXPECT_EQ(scores::scorefile::decode(pushed), (ScoreData{12, 34, u("a"), {}}));
}

TEST(ScoreFileFormat, ParseLenientInt)
{
    // The accepted form is leading whitespace, at most one sign, then digits up to the first other
    // byte. No digits gives 0, and values beyond the range of int stop at INT_MAX or INT_MIN
    // instead of wrapping.
    struct Case {
        QByteArray text;
        int value;
    };
    // "\xA0" and "5" are separate literals because a hex escape would otherwise swallow the 5. The
    // byte 0xA0 does not count as whitespace, hence 0.
    const Case cases[] = {
        {"12ab", 12},      {"x1", 0},        {" 42", 42},          {"+8", 8},
        {"-7", -7},        {"", 0},          {"-", 0},             {"+-3", 0},
        {"- 3", 0},        {"0", 0},         {"007", 7},           {"\t\n\v\f\r5", 5},
        {"1 2", 1},        {"\xA0" "5", 0},  {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN},
        {"2147483648", INT_MAX},            {"-2147483649", INT_MIN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(scores::scorefile::parseLenientInt(c.text), c.value);
    }
}

// ---------------------------------------------------------------------------
// Shift-JIS texts

TEST(ScoreFileShiftJis, NameAndUrlAreShiftJisBytesInTheFile)
{
    // Both texts fit their limits in Shift-JIS, 10 bytes for the name and 24 for the URL, so the
    // round trip can be compared whole.
    const ScoreData d{100, 200, u("テスト太郎"), u("http://example.jp/ページ")};
    const QByteArray bytes = scores::scorefile::encode(d);
    // Looking for the encoded name together with its form feed also shows that nothing was added
    // between the two.
    EXPECT_TRUE(bytes.contains(common::sjis::encode(u("テスト太郎")) + '\f'));
    EXPECT_FALSE(bytes.contains(d.playerName.toUtf8()));
    EXPECT_EQ(scores::scorefile::decode(bytes), d);
}

// The limits of 15 and 100 count Shift-JIS bytes, not characters. Each case passes through encode
// and then decode, so the test fixes the combined result and not which of the two makes the cut.
TEST(ScoreFileShiftJis, CutNeverKeepsHalfADoubleByteCharacter)
{
    // "a" + 7 kanji = 15 bytes: fits exactly.
    EXPECT_EQ(scores::scorefile::decode(scores::scorefile::encode({1, 2, u("a一二三四五六七"), {}})).playerName,
              u("a一二三四五六七"));
    // 8 kanji = 16 bytes: the eighth does not fit, and neither does half of it.
    EXPECT_EQ(scores::scorefile::decode(scores::scorefile::encode({1, 2, u("一二三四五六七八"), {}})).playerName,
              u("一二三四五六七"));
    // A URL of 99 ASCII bytes and a kanji: the kanji would end at byte 101.
    const QString url99 = QString(99, QLatin1Char('u'));
    EXPECT_EQ(scores::scorefile::decode(scores::scorefile::encode({1, 2, {}, url99 + u("頁")})).playerUrl, url99);
}

TEST(ScoreFileShiftJis, BrokenBytesStayInTheirField)
{
    // The name's exact text is left open for broken bytes. What has to hold is that the high
    // scores before it and the URL after it come out unharmed, which requires fields to be split
    // without letting a lead byte absorb the separator.
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        // 0x82 starts a double-byte character; the form feed after it must
        // still separate the fields.
        {"lead byte just before a separator", QByteArray("1\f2\fab\x82\fhttp://x/\f")},
        {"lead byte then a run of separators", QByteArray("1\f2\f\x82\f\f\fhttp://x/\f")},
        {"bytes that are no Shift-JIS", QByteArray("1\f2\f\xFF\x80\xA0\xFD\fhttp://x/\f")},
        {"lead byte followed by an invalid trail", QByteArray("1\f2\f\x82\x20\x82\fhttp://x/\f")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ScoreData d = scores::scorefile::decode(c.bytes);
        EXPECT_EQ(d.hiScore4, 1);
        EXPECT_EQ(d.hiScore3, 2);
        EXPECT_EQ(d.playerUrl, u("http://x/"));
        EXPECT_FALSE(d.playerName.contains(QLatin1Char('\f')));
        EXPECT_FALSE(d.playerName.contains(u("http")));
    }
    // Refers to the first case by position: the "ab" before the stray lead byte has to survive. A
    // new case put in front of it would break this check.
    EXPECT_TRUE(scores::scorefile::decode(cases[0].bytes).playerName.startsWith(u("ab")));
}

TEST(ScoreFileShiftJis, RandomBytesDecodeWithinTheLimits)
{
    // Bytes drawn mostly from those that matter to the reader: separators,
    // line feeds, zeros, signs, digits, spaces and Shift-JIS lead bytes.
    const char alphabet[] = "\f\f\f\n\0+- 0123456789ab\x81\x82\x88\x9F\xE0\xFC\x40\x7F\xFF";
    // The fixed seed makes each run draw the same inputs, and the messages print them in hex so
    // that a failing one can be copied into a case of its own.
    QRandomGenerator rng(20240613);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        // Up to 299 bytes, so many inputs run past the 133 that are read.
        const int length = rng.bounded(300);
        // One draw in four takes any byte value, the others come from the alphabet, where the
        // repeated form feed makes separators more frequent. Subtracting 1 from sizeof leaves out
        // the literal's terminator but keeps the zero byte in its middle, which strlen would stop
        // at.
        for (int i = 0; i < length; ++i)
            bytes += rng.bounded(4) == 0 ? static_cast<char>(rng.bounded(256))
                                         : alphabet[rng.bounded(int(sizeof alphabet - 1))];
        const ScoreData d = scores::scorefile::decode(bytes);
        // The bounds follow from the five bytes kept: "-9999" is the lowest value they can spell
        // and "99999" the highest.
        ASSERT_GE(d.hiScore4, -9999) << bytes.toHex().toStdString();
        ASSERT_LE(d.hiScore4, 99999) << bytes.toHex().toStdString();
        ASSERT_GE(d.hiScore3, -9999) << bytes.toHex().toStdString();
        ASSERT_LE(d.hiScore3, 99999) << bytes.toHex().toStdString();
        ASSERT_LE(d.playerName.size(), 15) << bytes.toHex().toStdString();
        ASSERT_LE(d.playerUrl.size(), 100) << bytes.toHex().toStdString();
        for (const QString &text : {d.playerName, d.playerUrl}) {
            ASSERT_FALSE(text.contains(QLatin1Char('\f'))) << bytes.toHex().toStdString();
            ASSERT_FALSE(text.contains(QLatin1Char('\n'))) << bytes.toHex().toStdString();
            ASSERT_FALSE(text.contains(QChar(0))) << bytes.toHex().toStdString();
        }
        // Whatever was read saves and reads back to the same high scores.
        const ScoreData again = scores::scorefile::decode(scores::scorefile::encode(d));
        // Only the high scores are compared, because texts may change on the way: an empty one
        // comes back as a space.
        ASSERT_EQ(again.hiScore4, d.hiScore4);
        ASSERT_EQ(again.hiScore3, d.hiScore3);
    }
}

// ---------------------------------------------------------------------------
// Loading from disk

TEST(ScoreFileLoad, MissingFileKeepsNameAndUrlAndZeroesHighScores)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("HVX.dat");
    // load reports a missing file as nullopt, and loadOver turns that into zero high scores while
    // keeping the texts it was given.
    EXPECT_FALSE(scores::scorefile::load(path).has_value());
    EXPECT_FALSE(scores::scorefile::load(dir.path()).has_value()) << "a folder is no score file";
    EXPECT_EQ(scores::scorefile::loadOver(path, kOld), (ScoreData{0, 0, kOld.playerName, kOld.playerUrl}));
}

TEST(ScoreFileLoad, ExistingShortFileGivesZerosAndEmptyTexts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("HVX.dat");
    // An empty file still counts as a file, so here the texts of kOld are replaced too, unlike in
    // the test above.
    writeFile(path, "");
    EXPECT_EQ(scores::scorefile::loadOver(path, kOld), ScoreData{});
    writeFile(path, "321\f");
    EXPECT_EQ(scores::scorefile::loadOver(path, kOld), (ScoreData{321, 0, {}, {}}));
}

TEST(ScoreFileLoad, HugeFileIsReadFromItsStartOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("HVX.dat");
    // The first three fields take 11 bytes, which leaves 122 of the 200 URL bytes within the 133
    // read. The result is then cut to 100, and the 4 MiB of lead bytes behind must not alter it.
    QByteArray bytes = "123\f45\fabc\f" + QByteArray(200, 'u') + "\f";
    bytes += QByteArray(4 * 1024 * 1024, '\x82');
    writeFile(path, bytes);
    EXPECT_EQ(scores::scorefile::load(path), (ScoreData{123, 45, u("abc"), QString(100, QLatin1Char('u'))}));
}

// ---------------------------------------------------------------------------
// Saving

TEST(ScoreFileSave, WritesExactBytesAndReadsBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("HVX.dat");
    // The third record fills both texts to the limit, seven kana and an "a" making 2*7+1 = 15
    // bytes, and has to come back uncut. Each save after the first replaces an existing file.
    const ScoreData cases[] = {
        {},
        {123, 45, u("abc"), {}},
        {-9999, 99999, u("あいうえおかきa"), QString(100, QLatin1Char('h'))},
        kOld,
    };
    for (const ScoreData &d : cases) {
        SCOPED_TRACE(::testing::PrintToString(d));
        QString error;
        ASSERT_TRUE(scores::scorefile::save(path, d, &error)) << error.toStdString();
        EXPECT_EQ(readAll(path), scores::scorefile::encode(d));
        // An empty text is written as a space and loads as one, so the expected record is adjusted
        // before comparing.
        ScoreData expected = d;
        if (expected.playerName.isEmpty())
            expected.playerName = u(" ");
        if (expected.playerUrl.isEmpty())
            expected.playerUrl = u(" ");
        EXPECT_EQ(scores::scorefile::load(path), expected);
    }
    // Relies on kOld being the last case, since the file still holds the record saved last. The
    // digits are spelled out in hex so that this check does not depend on encode.
    EXPECT_EQ(readAll(path).toHex(' '), QByteArray("34 33 32 31 0c 37 36 35 0c") + ' ' +
                                             common::sjis::encode(kOld.playerName).toHex(' ') +
                                             " 0c " + QByteArray("http://old.example/").toHex(' ') + " 0c");
    EXPECT_EQ(strayFiles(dir.path()), QStringList());
}

TEST(ScoreFileSave, CreatesMissingFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither "share" nor "huevex" exists yet, so save has to create two levels.
    const QString path = dir.filePath("share/huevex/HVX.dat");
    QString error;
    ASSERT_TRUE(scores::scorefile::save(path, kNew, &error)) << error.toStdString();
    EXPECT_EQ(scores::scorefile::load(path), kNew);
}

TEST(ScoreFileSave, FailedWriteLeavesOldFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("HVX.dat");
    ASSERT_TRUE(scores::scorefile::save(path, kOld));
    const QByteArray oldBytes = readAll(path);

    // Each write function stands in for the device and returns the number of bytes it claims to
    // have written. saveBytes has to treat any count other than the full size as failure: -1, 3
    // and 0 are tried.
    struct Case {
        const char *what;
        scores::scorefile::WriteFunction write;
    };
    const Case cases[] = {
        {"half written, then an error",
         [](QIODevice &out, const QByteArray &bytes) -> qint64 {
             // Half of the record really reaches the device before the error is reported, so there
             // is partial output that must stay away from the score file.
             out.write(bytes.left(bytes.size() / 2));
             return -1;
         }},
        {"short write without an error",
         [](QIODevice &out, const QByteArray &bytes) -> qint64 {
             return out.write(bytes.left(3));
         }},
        {"nothing written", [](QIODevice &, const QByteArray &) -> qint64 { return 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(scores::scorefile::saveBytes(path, scores::scorefile::encode(kNew), &error, c.write));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readAll(path), oldBytes);
        EXPECT_EQ(strayFiles(dir.path()), QStringList());
    }
}

TEST(ScoreFileSave, WriteRefusedByTheSystemLeavesOldFileWhole)
{
    // A file size limit makes the kernel refuse the write as a full device
    // would: the first bytes go through, the rest fail (EFBIG).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("HVX.dat");
    ASSERT_TRUE(scores::scorefile::save(path, kOld));
    const QByteArray oldBytes = readAll(path);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process
    // can raise the soft one again afterwards.
    limited.rlim_cur = 4;
    // By default SIGXFSZ ends the process. With the signal ignored the write returns an error
    // instead, which is what save has to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString error;
    // The limit applies to every file this process writes, so nothing but the save runs under it,
    // and the checks wait until the limit and the signal handler are back.
    const bool ok = scores::scorefile::save(path, kNew, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), oldBytes);
    EXPECT_EQ(strayFiles(dir.path()), QStringList());
}

TEST(ScoreFileSave, FullDiskLeavesOldFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("disk");
    // Declared after dir and therefore destroyed before it, ahead of the removal of the temporary
    // folder that holds the mount point.
    ScratchMount disk;
    if (!disk.mountTmpfs(folder, "size=64k,nr_inodes=64"))
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error() << ")";

    const QString path = folder + "/HVX.dat";
    ASSERT_TRUE(scores::scorefile::save(path, kOld));
    const QByteArray oldBytes = readAll(path);

    // Fill the disk to the last byte.
    {
        // Unbuffered makes each write reach the disk at once; with QFile's buffer, writes would
        // seem to succeed on a full disk. The block closes the file before the save is tried.
        QFile filler(folder + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray chunk(1024, 'f');
        // Stops at the first chunk that doesn't fit. The bound of 1024 chunks, 1 MiB against a 64
        // KiB disk, only prevents an endless loop.
        for (int i = 0; i < 1024 && filler.write(chunk) == chunk.size(); ++i) {
        }
        const QByteArray one(1, 'f');
        // Single bytes use up what was too small for a whole chunk.
        for (int i = 0; i < 2048 && filler.write(one) == 1; ++i) {
        }
        ASSERT_EQ(filler.write(one), -1) << "the scratch disk did not fill up";
    }

    QString error;
    EXPECT_FALSE(scores::scorefile::save(path, kNew, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), oldBytes);
    EXPECT_EQ(scores::scorefile::load(path), kOld);
    // The filler is the test's own file; anything else in the list would be a leftover of the
    // failed save.
    EXPECT_EQ(strayFiles(folder), QStringList{"filler"});

    // With room again the same save goes through.
    ASSERT_TRUE(QFile::remove(folder + "/filler"));
    EXPECT_TRUE(scores::scorefile::save(path, kNew, &error)) << error.toStdString();
    EXPECT_EQ(scores::scorefile::load(path), kNew);
}

TEST(ScoreFileSave, ReadOnlyFolderFailsWithAReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("ro");
    LockableFolder locked(folder, "size=16k");
    if (!locked.ready())
        GTEST_SKIP() << locked.whyNot();
    const QString path = folder + "/HVX.dat";
    // The old record has to be saved before the folder is locked, as no save succeeds afterwards.
    ASSERT_TRUE(scores::scorefile::save(path, kOld));
    ASSERT_TRUE(locked.lock());

    QString error;
    EXPECT_FALSE(scores::scorefile::save(path, kNew, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(scores::scorefile::load(path), kOld);
}

// A child process saves numbered records in a loop and is killed at varied
// moments; each time the file must hold one whole record: the one before
// the child started or one the child saved.
ScoreData killTestRecord(int i) // same sequence as the save helper's
{
    // The URL carries the full number, so a loaded record tells which i made it, while the other
    // fields wrap around. For i = 12345 the record is 12345, -2345, "記録345" and a URL of 25
    // characters padded with 75 "x" to the limit of 100, so it loads back uncut.
    QString url = QStringLiteral("http://example.com/%1/").arg(i);
    url += QString(100 - url.size(), QLatin1Char('x'));
    return {i % 100000, -(i % 10000), QStringLiteral("記録%1").arg(i % 1000), url};
}

QString saveHelperPath()
{
#ifdef HVX_SCOREFILE_SAVEHELPER
    // A path given at build time wins; otherwise the helper is expected beside the test program.
    return QStringLiteral(HVX_SCOREFILE_SAVEHELPER);
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/scorefile_savehelper");
#endif
}

TEST(ScoreFileSave, KillDuringSaveLeavesAWholeFile)
{
    const QString helper = saveHelperPath();
    if (!QFileInfo(helper).isExecutable())
        GTEST_SKIP() << "save helper not built: " << helper.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("HVX.dat");
    // Number of the record known to be in the file. It grows from round to round, since each child
    // starts at last + 1.
    int last = 1;
    ASSERT_TRUE(scores::scorefile::save(path, killTestRecord(last)));

    QRandomGenerator rng(7);
    QElapsedTimer total;
    total.start();
    int rounds = 0;
    // Runs at least 10 rounds however slow the machine is, then goes on until 60 rounds or 4
    // seconds are reached.
    for (; rounds < 60 && (rounds < 10 || total.elapsed() < 4000); ++rounds) {
        SCOPED_TRACE(rounds);
        QProcess child;
        child.start(helper, {path, QString::number(last + 1)});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Every other round lets the child finish at least one save first.
        const bool waitForFirstSave = rounds % 2 == 1;
        if (waitForFirstSave) {
            // The helper prints and flushes one line after its first save, so output here means
            // that record last + 1 is complete.
            ASSERT_TRUE(child.waitForReadyRead(10000)) << child.readAllStandardError().toStdString();
        }
        // Then kill it after a random while, somewhere inside a later save.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng.bounded(3000));
        // Spins instead of sleeping, because a sleep could overshoot a delay of less than 3 ms by
        // too much to spread the kills over the save.
        while (std::chrono::steady_clock::now() < until) {
        }
        // On Unix this sends SIGKILL, which the child can't catch, so it gets no chance to clean
        // up. Temporary files may stay behind, and this test doesn't look for them.
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        // A helper that failed to save or ran out of numbers would exit normally, and the round
        // would then have interrupted nothing.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
            << "the helper stopped by itself: " << child.readAllStandardError().toStdString();

        const std::optional<ScoreData> loaded = scores::scorefile::load(path);
        ASSERT_TRUE(loaded.has_value());
        // Split at "/", the URL gives "http:", an empty part, "example.com" and then the number as
        // part 3.
        const QString number = loaded->playerUrl.section(QLatin1Char('/'), 3, 3);
        bool isNumber = false;
        const int index = number.toInt(&isNumber);
        ASSERT_TRUE(isNumber) << ::testing::PrintToString(*loaded);
        // Rebuilding the whole record from its number exposes a file that mixes two saves, even if
        // each field looks valid by itself.
        ASSERT_EQ(*loaded, killTestRecord(index));
        if (waitForFirstSave) {
            // With last = 1 the child starts at 2. Once its first save was awaited the file must
            // hold 2 or more; without the wait, 1 may still be there.
            ASSERT_GT(index, last);
        } else {
            ASSERT_GE(index, last);
        }
        last = index;
    }
    EXPECT_GE(rounds, 10);
}

// ---------------------------------------------------------------------------
// Where the file lives

TEST(ScoreFilePlace, BesideTheProgramWhenItsFolderIsWritable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString expected = dir.path() + "/HVX.dat";
    // The folder may be given with or without a trailing slash, and the result has exactly one
    // before the file name.
    EXPECT_EQ(scores::scorefile::defaultPath(dir.path() + "/"), expected);
    EXPECT_EQ(scores::scorefile::defaultPath(dir.path()), expected);
}

TEST(ScoreFilePlace, UserDataFolderOtherwise)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The user's data folder is the test's own.
    const QString dataHome = dir.filePath("data");
    // On Linux QStandardPaths takes the user's data folder from this variable, so it must be set
    // before both the expected path and defaultPath are worked out.
    const ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString dataPath =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/HVX.dat";
    // Makes sure the redirection took effect, so that the comparisons below do not concern the
    // real user's folder.
    ASSERT_TRUE(dataPath.startsWith(dataHome + '/')) << dataPath.toStdString();
    // A folder that doesn't exist and an empty path both lead to the user's data folder. These
    // checks come before the possible skip and so run even where no folder can be locked.
    EXPECT_EQ(scores::scorefile::defaultPath(dir.filePath("no such folder/")), dataPath);
    EXPECT_EQ(scores::scorefile::defaultPath(QString()), dataPath);

    // A folder the player may not write to, like that of an installed copy.
    const QString folder = dir.filePath("installed");
    LockableFolder locked(folder, "size=16k");
    if (!locked.ready())
        GTEST_SKIP() << locked.whyNot();
    ASSERT_TRUE(locked.lock());
    // This folder exists, so it is the refused write access alone that sends the file elsewhere.
    EXPECT_EQ(scores::scorefile::defaultPath(folder + "/"), dataPath);
}

} // namespace
