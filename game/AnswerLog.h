#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

// Every answer of the running game, kept as it happens for the player's own
// record. The buffer is reserved once, when the log is made with the main
// window, and a new game only clears it, so recording an answer writes into
// memory it already has.
namespace game {

struct AnswerRecord {
    qint64 sinceStartMs = 0; // from the start of the game to the key press
    qint32 word = 0;         // colour index of the word shown (CharKind)
    qint32 ink = 0;          // colour index of its ink (ColorKind)
    bool enterKey = false;   // true: Enter ("they agree"), false: Space
    bool right = false;
    qint64 intervalMs = 0;   // the interval the answer was valued by
    double value = 0.0;      // what it added to the score (negative when wrong)

    bool congruent() const { return word == ink; }
    friend bool operator==(const AnswerRecord &, const AnswerRecord &) = default;
};

// What the history keeps of every finished game beside its answers and
// figures: the game with its answers (FinishedGame) and the summary row of
// the list (GameSummary) both are one.
struct GameFacts {
    qint64 id = 0;            // given by the history; 0 before it is stored
    QDateTime started;        // wall-clock time of the start, local with its offset
    qint32 mode = 4;          // 4 or 3
    double score = 0.0;
    qint32 right = 0;
    qint32 wrong = 0;
    QString speedText;        // the average speed as the results dialog showed it
};

// A finished game as the history keeps it.
struct FinishedGame : GameFacts {
    std::vector<AnswerRecord> answers;
};

class AnswerLog
{
public:
    // Room for this many answers without allocating; a game of more still
    // records every answer.
    static constexpr std::size_t Reserved = 8192;

    AnswerLog() { m_answers.reserve(Reserved); }

    void clear() { m_answers.clear(); }
    void add(const AnswerRecord &a) { m_answers.push_back(a); }
    const std::vector<AnswerRecord> &answers() const { return m_answers; }

private:
    std::vector<AnswerRecord> m_answers;
};

} // namespace game
