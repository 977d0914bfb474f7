#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <initializer_list>

namespace common {

// Writes CSV rows into a device as they come, in UTF-8 without a byte order
// mark. A field is quoted, its quotes doubled, only when it holds a comma, a
// quote or a line break. Rows are gathered in a buffer of some tens of
// kilobytes and handed to the device a buffer at a time.
//
// A write the device refuses or cuts short is an error: the writer keeps
// its reason, drops everything after it, and flush() returns false. Call
// flush() after the last row and check it; the destructor hands over what
// is left without anyone seeing an error.
class CsvWriter
{
public:
    enum class LineEnd { CrLf, Lf };

    explicit CsvWriter(QIODevice &out, LineEnd lineEnd = LineEnd::CrLf);
    ~CsvWriter();
    CsvWriter(const CsvWriter &) = delete;
    CsvWriter &operator=(const CsvWriter &) = delete;

    // One field of the current row: UTF-8 bytes, a text, a whole number.
    void field(QByteArrayView utf8);
    void textField(const QString &text);
    void numberField(qint64 n);
    // A text cell for a spreadsheet: text that begins with "=", "+", "-",
    // "@", a tab or a carriage return, which a spreadsheet would run as a
    // formula, gets a leading apostrophe, so that it shows as the text it is.
    // Numbers (a score of -400) go in numberField or field and stay numbers.
    void spreadsheetTextField(const QString &text);
    // Ends the current row.
    void endRow();
    // A whole row of UTF-8 fields.
    void row(std::initializer_list<QByteArrayView> fields);

    // Hands the buffered rows to the device; false once anything failed.
    bool flush();
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    // Bytes handed to the device so far.
    qint64 bytesWritten() const { return m_written; }

    // One field as it stands in a file.
    static QByteArray quoted(QByteArrayView utf8);

private:
    void separate();
    void flushIfFull();

    QIODevice &m_out;
    QByteArray m_buffer;
    QString m_error;
    qint64 m_written = 0;
    LineEnd m_lineEnd;
    bool m_inRow = false;
};

} // namespace common
