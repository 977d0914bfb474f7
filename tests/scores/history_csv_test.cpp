// The history's CSV files, byte for byte.
#include "HistoryTesting.h"

using namespace historytest;

namespace {

// ---------------------------------------------------------------------------
// CSV

TEST(HistoryCsv, AnswersAsExactBytes)
{
    // Makes one answer. The word and ink are colour numbers, and the rows expected below show how
    // they are written: 0 as 赤, 1 as 青, 2 as 黄 and 3 as 緑.
    const auto answer = [](qint64 since, int word, int ink, bool enter, bool right, qint64 interval,
                           double value) {
        AnswerRecord a;
        a.sinceStartMs = since;
        a.word = word;
        a.ink = ink;
        a.enterKey = enter;
        a.right = right;
        a.intervalMs = interval;
        a.value = value;
        return a;
    };
    FinishedGame g7;
    g7.id = 7;
    g7.started = At(2026, 12, 16, 21, 5, 7, 123, 9 * 3600);
    // The four answers pair both congruences with both outcomes. The key follows from the two:
    // Enter for congruent and right or incongruent and wrong, Space for the other two.
    g7.mode = 4;
    g7.answers = {answer(812, 0, 0, true, true, 812, 1000.0 / 812),
                  answer(2012, 1, 2, false, true, 1200, 1000.0 / 1200),
                  answer(2512, 3, 3, false, false, 500, -10.0),
                  answer(6512, 2, 1, true, false, 4000, -1.25)};
    FinishedGame g8; // no answers: no rows
    g8.id = 8;
    g8.started = At(2026, 12, 17, 0, 0, 0, 0, 9 * 3600);
    FinishedGame g9;
    g9.id = 9;
    g9.started = At(2026, 1, 2, 3, 4, 5, 6, -(3 * 3600 + 1800));
    g9.mode = 3;
    g9.answers = {answer(250, 2, 0, false, true, 250, 4.0)};

    // The id, start and mode are repeated on the rows of a game, answers count from 1, and
    // congruent is 1 where word and ink are equal. Game 8 leaves no trace between 7 and 9. A whole
    // value has no decimal point: -10.0 becomes -10.
    const QByteArray expected = u(
        "game_id,started,mode,answer,since_start_ms,word,ink,congruent,key,right,interval_ms,value\r\n"
        "7,2026-12-16T21:05:07.123+09:00,4,1,812,赤,赤,1,Enter,1,812,1.2315270935960592\r\n"
        "7,2026-12-16T21:05:07.123+09:00,4,2,2012,青,黄,0,Space,1,1200,0.8333333333333334\r\n"
        "7,2026-12-16T21:05:07.123+09:00,4,3,2512,緑,緑,1,Space,0,500,-10\r\n"
        "7,2026-12-16T21:05:07.123+09:00,4,4,6512,黄,青,0,Enter,0,4000,-1.25\r\n"
        "9,2026-01-02T03:04:05.006-03:30,3,1,250,黄,赤,0,Space,1,250,4\r\n").toUtf8();
    // Comparing as text gives a readable difference on failure. The byte comparison after it also
    // sees what decoding hides, since fromUtf8 drops a leading byte order mark.
    EXPECT_EQ(s(QString::fromUtf8(scores::AnswersCsv({g7, g8, g9}))), s(QString::fromUtf8(expected)));
    EXPECT_TRUE(scores::AnswersCsv({g7, g8, g9}) == expected) << "not byte for byte (a BOM?)";
    EXPECT_EQ(scores::AnswersCsv({}),
              "game_id,started,mode,answer,since_start_ms,word,ink,congruent,key,right,interval_ms,value\r\n");
}

TEST(HistoryCsv, GamesAsExactBytes)
{
    const auto summary = [](qint64 id, QDateTime started, int mode, double score, int right, int wrong,
                            const char *speed, std::optional<double> interference,
                            std::optional<double> sequence = std::nullopt,
                            std::optional<double> postError = std::nullopt) {
        GameSummary g;
        g.id = id;
        g.started = started;
        g.mode = mode;
        g.score = score;
        g.right = right;
        g.wrong = wrong;
        g.speedText = u(speed);
        g.interferenceMs = interference;
        g.sequenceEffectMs = sequence;
        g.postErrorSlowingMs = postError;
        return g;
    };
    const QList<GameSummary> games = {
        summary(7, At(2026, 12, 16, 21, 5, 7, 123, 9 * 3600), 4, 1234.5, 100, 3, "1.25", 48.5, 12.5, -40.0),
        summary(8, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC), 3, 0.1 + 0.2, 0, 0, "0,00 回/秒",
                std::nullopt),
        summary(9, At(2026, 1, 3, 0, 0, 0, 0, -(3 * 3600 + 1800)), 4, -3.0, 1, 2, "速さ \"最高\"\n", -1.0 / 3.0,
                std::nullopt, 0.1),
    };
    // The answers column is right plus wrong: 100 + 3 = 103 in the first row. A comma, quote or
    // line break puts the speed in quotes, with inner quotes doubled and the bare LF kept. Missing
    // figures are empty fields, and UTC is written +00:00, not Z.
    const QByteArray expected = u(
        "game_id,started,mode,score,right,wrong,answers,speed,interference_ms,sequence_effect_ms,post_error_slowing_ms\r\n"
        "7,2026-12-16T21:05:07.123+09:00,4,1234.5,100,3,103,1.25,48.5,12.5,-40\r\n"
        "8,2026-01-02T03:04:05.006+00:00,3,0.30000000000000004,0,0,0,\"0,00 回/秒\",,,\r\n"
        "9,2026-01-03T00:00:00.000-03:30,4,-3,1,2,3,\"速さ \"\"最高\"\"\n\",-0.3333333333333333,,0.1\r\n").toUtf8();
    EXPECT_EQ(s(QString::fromUtf8(scores::GamesCsv(games))), s(QString::fromUtf8(expected)));
    EXPECT_TRUE(scores::GamesCsv(games) == expected);
}

TEST(HistoryCsv, ValuesReadBackToTheSameDouble)
{
    const double values[] = {0.1, 1.0 / 3.0, 2.0 / 3.0, 1e-7, 5e-324, 1.7976931348623157e308,
                             123456789.12345679, -0.000123, 1e21, 4503599627370497.0};
    FinishedGame g;
    g.id = 1;
    g.started = At(2026, 1, 1, 0, 0, 0, 0, 0);
    for (double v : values) {
        AnswerRecord a;
        a.value = v;
        g.answers.push_back(a);
    }
    AnswerRecord notANumber;
    notANumber.value = std::nan("");
    g.answers.push_back(notANumber);

    // Rows end in CR LF, so splitting at LF leaves a CR on the rows and an empty element at the
    // end: 1 header, 10 values, 1 NaN and that element make 13.
    const QList<QByteArray> lines = scores::AnswersCsv({g}).split('\n');
    ASSERT_EQ(lines.size(), 1 + int(std::size(values)) + 1 + 1); // header, rows, nothing after the last CR LF
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const QByteArray field = lines[int(i) + 1].trimmed().split(',').last();
        double back = 0.0;
        // from_chars does not depend on the locale, and end must reach the end of the field, so a
        // number followed by stray text fails.
        const auto [end, error] = std::from_chars(field.constData(), field.constData() + field.size(), back);
        EXPECT_TRUE(error == std::errc() && end == field.constData() + field.size()) << field.toStdString();
        EXPECT_EQ(Bits(back), Bits(values[i])) << field.toStdString();
    }
    EXPECT_TRUE(lines[int(std::size(values)) + 1].endsWith(",\r")) << "no value is written as an empty field";
}

} // namespace
