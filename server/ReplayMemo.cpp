#include "server/ReplayMemo.h"

#include <algorithm>

namespace server {

namespace {

// Replayed registrations kept for the POST that follows their confirmation
// page: enough for as many players registering at the same moment, within
// a bound on their memory that still holds several of the longest games.
constexpr std::size_t kCheckedKept = 64;
constexpr qsizetype kCheckedBytes = 4 * 1024 * 1024;

// About what a replayed registration takes in memory.
qsizetype CheckedBytes(const QByteArray &text, const Verdict &v)
{
    const Submission &s = *v.accepted;
    return 2 * text.size() + qsizetype(s.Evidence->answers.size() * sizeof(common::KeyAnswer))
         + qsizetype(s.Replay->answers.size() * sizeof(common::ReplayedAnswer));
}

} // namespace

const Verdict *ReplayMemo::find(QByteArrayView text) const
{
    const auto seen = std::find_if(m_checked.cbegin(), m_checked.cend(),
                                   [text](const Checked &c) { return c.text == text; });
    return seen == m_checked.cend() ? nullptr : &seen->verdict;
}

void ReplayMemo::keep(QByteArrayView text, const Verdict &v)
{
    if (!v.accepted || !v.accepted->Evidence)
        return;
    Checked c{text.toByteArray(), v, 0};
    c.bytes = CheckedBytes(c.text, c.verdict);
    while (!m_checked.empty() && (m_checked.size() >= kCheckedKept || m_bytes + c.bytes > kCheckedBytes)) {
        m_bytes -= m_checked.front().bytes;
        m_checked.pop_front();
    }
    if (c.bytes <= kCheckedBytes) {
        m_bytes += c.bytes;
        m_checked.push_back(std::move(c));
    }
}

} // namespace server
