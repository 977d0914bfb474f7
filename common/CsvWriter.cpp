#include "common/CsvWriter.h"

namespace common {

namespace {

// Large enough that a file of some hundred megabytes is a few thousand
// writes, small enough to stay in the cache.
constexpr qsizetype kBufferSize = 64 * 1024;

bool NeedsQuotes(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

void AppendQuoted(QByteArray &out, QByteArrayView bytes)
{
    out += '"';
    for (const char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

CsvWriter::CsvWriter(QIODevice &out, LineEnd lineEnd)
    : m_out(out)
    , m_lineEnd(lineEnd)
{
    m_buffer.reserve(kBufferSize + 1024);
}

CsvWriter::~CsvWriter()
{
    flush();
}

void CsvWriter::separate()
{
    if (m_inRow)
        m_buffer += ',';
    m_inRow = true;
}

void CsvWriter::field(QByteArrayView utf8)
{
    separate();
    if (NeedsQuotes(utf8))
        AppendQuoted(m_buffer, utf8);
    else
        m_buffer += utf8;
}

void CsvWriter::textField(const QString &text)
{
    field(text.toUtf8());
}

void CsvWriter::spreadsheetTextField(const QString &text)
{
    if (!text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front()))
        field(u'\'' + text.toUtf8());
    else
        field(text.toUtf8());
}

void CsvWriter::numberField(qint64 n)
{
    separate();
    m_buffer += QByteArray::number(n);
}

void CsvWriter::endRow()
{
    m_buffer += m_lineEnd == LineEnd::CrLf ? QByteArrayView("\r\n") : QByteArrayView("\n");
    m_inRow = false;
    flushIfFull();
}

void CsvWriter::row(std::initializer_list<QByteArrayView> fields)
{
    for (QByteArrayView f : fields)
        field(f);
    endRow();
}

void CsvWriter::flushIfFull()
{
    if (m_buffer.size() >= kBufferSize)
        flush();
}

bool CsvWriter::flush()
{
    if (hasError()) {
        m_buffer.clear();
        return false;
    }
    // A device may take part of the bytes (a disk that has just filled up);
    // the rest is offered again, so that the device tells why it stopped.
    qsizetype done = 0;
    while (done < m_buffer.size()) {
        const qint64 written = m_out.write(m_buffer.constData() + done, m_buffer.size() - done);
        if (written <= 0) {
            m_error = written < 0 ? m_out.errorString()
                                  : QStringLiteral("%1 / %2 バイト").arg(done).arg(m_buffer.size());
            if (m_error.isEmpty())
                m_error = QStringLiteral("write failed");
            break;
        }
        done += written;
        m_written += written;
    }
    m_buffer.clear();
    return !hasError();
}

QByteArray CsvWriter::quoted(QByteArrayView utf8)
{
    if (!NeedsQuotes(utf8))
        return utf8.toByteArray();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    AppendQuoted(out, utf8);
    return out;
}

} // namespace common
