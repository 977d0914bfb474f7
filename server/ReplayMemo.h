#pragma once

#include "server/Submission.h"

#include <QByteArray>
#include <QByteArrayView>

#include <deque>

// The last registrations whose replay agreed, by their text: the POST after
// a confirmation page sends the same text, and the replay is the larger
// part of a registration's work.
namespace server {

class ReplayMemo
{
public:
    // The verdict kept for this text, or nullptr.
    const Verdict *find(QByteArrayView text) const;
    // Keeps a verdict that accepted a game with its answers (others are
    // not kept), dropping the oldest past the memo's size.
    void keep(QByteArrayView text, const Verdict &verdict);

private:
    struct Checked {
        QByteArray text;
        Verdict verdict;
        qsizetype bytes; // about what it takes in memory
    };
    std::deque<Checked> m_checked; // newest last
    qsizetype m_bytes = 0;
};

} // namespace server
