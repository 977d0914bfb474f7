#pragma once

// Finished games as the player's history keeps them, numbered: the same
// number and count make the same game again.
#include "game/AnswerLog.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace madegames {

// A finished game numbered i with that many answers: its start, mode, times,
// inks and slips all follow from i and each answer's number, so the same
// number and count make the same game again, and its speed text is "#i", so
// that the number can be read back from a stored game.
inline game::FinishedGame NumberedGame(int i, int answers)
{
    game::FinishedGame g;
    g.started = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::OffsetFromUTC, 9 * 3600)
                    .addMSecs(qint64(i) * 301001);
    g.mode = i % 2 == 0 ? 4 : 3;
    g.speedText = QStringLiteral("#%1").arg(i);
    qint64 at = 0;
    for (int n = 0; n < answers; ++n) {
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

} // namespace madegames
