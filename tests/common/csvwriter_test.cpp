// CSV rows streamed into a device: the quoting of fields, line ends, rows
// reaching the device before the end, and writes the device refuses.
#include "common/CsvWriter.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <limits>

namespace {

using common::CsvWriter;

// Takes the first `room` bytes, then takes nothing more (without an error
// of its own), as a device that has silently run out of space would.
class CappedDevice : public QIODevice
{
public:
    explicit CappedDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    QByteArray taken;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 n = std::min(size, m_room - qint64(taken.size()));
        taken.append(data, n);
        return n;
    }

private:
    qint64 m_room;
};

TEST(CsvWriter, QuotesAFieldOnlyWhenItMustAndDoublesItsQuotes)
{
    const std::pair<const char *, const char *> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {" spaced out ", " spaced out "},
        {"名前;'x'", "名前;'x'"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"名前,\r\n", "\"名前,\r\n\""},
    };
    for (const auto &[field, expected] : cases) {
        SCOPED_TRACE(field);
        EXPECT_EQ(CsvWriter::quoted(field), QByteArray(expected));

        QByteArray out;
        QBuffer buffer(&out);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        CsvWriter csv(buffer);
        csv.textField(QString::fromUtf8(field));
        csv.field(field);
        csv.endRow();
        ASSERT_TRUE(csv.flush());
        EXPECT_EQ(out, QByteArray(expected) + ',' + expected + "\r\n");
    }
}

// Text a spreadsheet would run as a formula is written with a leading
// apostrophe; numbers in their own fields stay numbers.
TEST(CsvWriter, SpreadsheetTextThatLooksLikeAFormulaIsNeutralised)
{
    const std::pair<const char *, const char *> cases[] = {
        {"=HYPERLINK(\"http://x\",\"a,b\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"a,b\"\")\""},
        {"+1", "'+1"},
        {"-400", "'-400"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a=b", "a=b"},
        {" =x", " =x"},
        {"http://example.com/?a=-1", "http://example.com/?a=-1"},
        {"名前", "名前"},
        {"", ""},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        QByteArray out;
        QBuffer buffer(&out);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        CsvWriter csv(buffer, CsvWriter::LineEnd::Lf);
        csv.spreadsheetTextField(QString::fromUtf8(text));
        csv.numberField(-400);
        csv.field("-400");
        csv.endRow();
        ASSERT_TRUE(csv.flush());
        EXPECT_EQ(out, QByteArray(expected) + ",-400,-400\n");
    }
}

TEST(CsvWriter, RowsWithNumbersAndEitherLineEnd)
{
    for (const auto lineEnd : {CsvWriter::LineEnd::CrLf, CsvWriter::LineEnd::Lf}) {
        const QByteArray eol = lineEnd == CsvWriter::LineEnd::CrLf ? "\r\n" : "\n";
        QByteArray out;
        QBuffer buffer(&out);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        {
            CsvWriter csv(buffer, lineEnd);
            csv.row({"id", "name"});
            csv.numberField(-7);
            csv.numberField(std::numeric_limits<qint64>::max());
            csv.textField(QString());
            csv.endRow();
            csv.endRow(); // an empty row
            csv.row({"x", "y,z"});
            EXPECT_TRUE(csv.flush());
            EXPECT_EQ(csv.bytesWritten(), out.size());
        }
        EXPECT_EQ(out, "id,name" + eol + "-7,9223372036854775807," + eol + eol + "x,\"y,z\"" + eol);
    }
}

TEST(CsvWriter, RowsReachTheDeviceAsTheyComeNotAtTheEnd)
{
    QByteArray out;
    QBuffer buffer(&out);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QByteArray expected;
    CsvWriter csv(buffer);
    for (int i = 0; i < 100000; ++i) {
        csv.numberField(i);
        csv.textField(QStringLiteral("赤,%1").arg(i));
        csv.endRow();
        expected += QByteArray::number(i) + ",\"赤," + QByteArray::number(i) + "\"\r\n";
    }
    // All but the last few tens of kilobytes are in the device already.
    EXPECT_GT(out.size(), expected.size() - 128 * 1024);
    EXPECT_LT(out.size(), expected.size());
    ASSERT_TRUE(csv.flush());
    EXPECT_EQ(out, expected);
}

TEST(CsvWriter, AWriteTheDeviceRefusesIsAnError)
{
    // A device that says why: the disk is full.
    QFile full(QStringLiteral("/dev/full"));
    if (full.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        CsvWriter csv(full);
        csv.row({"a", "b"});
        EXPECT_FALSE(csv.flush());
        EXPECT_TRUE(csv.hasError());
        EXPECT_FALSE(csv.errorString().isEmpty());
    } else {
        std::printf("note: no /dev/full here\n");
    }

    // A device that stops taking bytes without a word: the counts say so,
    // and rows written after the failure stay failed.
    CappedDevice capped(100);
    CsvWriter csv(capped);
    for (int i = 0; i < 10000; ++i)
        csv.row({"0123456789", "0123456789"});
    EXPECT_FALSE(csv.flush());
    EXPECT_TRUE(csv.errorString().startsWith(QStringLiteral("100 / "))) << csv.errorString().toStdString();
    EXPECT_EQ(capped.taken.size(), 100);
    csv.row({"more"});
    EXPECT_FALSE(csv.flush());
    EXPECT_EQ(csv.bytesWritten(), 100);

    // A device that is not open for writing.
    QBuffer closed;
    CsvWriter toClosed(closed);
    toClosed.row({"x"});
    EXPECT_FALSE(toClosed.flush());
    EXPECT_TRUE(toClosed.hasError());
}

} // namespace
