#pragma once

#include "game/AnswerLog.h"


// The games the history save helper stores, numbered: the kill test reads
// the number back from the speed text and compares the whole game.
namespace historytest {

inline game::FinishedGame KillTestGame(int i)
{
    game::FinishedGame g;
    g.started = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::OffsetFromUTC, 9 * 3600)
                    .addMSecs(qint64(i) * 301001);
    g.mode = i % 2 == 0 ? 4 : 3;
    g.speedText = QStringLiteral("#%1").arg(i);
    const int count = (i * 37) % 401; // 0 to 400 answers
    qint64 at = 0;
    for (int n = 0; n < count; ++n) {
        game::AnswerRecord a;
        a.intervalMs = 150 + (i * 7 + n * 13) % 900;
        at += a.intervalMs;
        a.sinceStartMs = at;
        a.word = (i + n) % 4;
        a.ink = (i + 3 * n) % 4;
        a.right = (n + i) % 9 != 0;
        a.enterKey = a.congruent() == a.right;
        a.value = (a.right ? 1000.0 : -5000.0) / double(a.intervalMs);
        g.score += a.value;
        ++(a.right ? g.right : g.wrong);
        g.answers.push_back(a);
    }
    return g;
}

} // namespace historytest
