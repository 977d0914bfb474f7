// Simulated people and forged games against the ranking's envelope:
//
//   hvx-sim game KIND MODE START_SECONDS SEED   the record field ("RECORD.EVIDENCE")
//                                              of one simulated person's game
//   hvx-sim scores [GAMES]                     scores per kind and mode (median, 5th-95th percentile)
//   hvx-sim false-alarms [GAMES] [SEED]        how many people's games the envelope holds, per kind and mode
//   hvx-sim forgeries                          every forged game: its score and what the envelope says
//   hvx-sim jumps [PEOPLE] [GAMES] [SEED]      the same person's games one after another: how far a
//                                              game rises above the player's own best before it, and how
//                                              many rise more than the jump rule's factor
//   hvx-sim search [ROUNDS] [SEED] [--no-ceiling]
//                                              a forger's search for the highest score the envelope
//                                              shows (with --no-ceiling: what the other rules allow)
//
// KIND is typical, fast, slow, errors or pauses.
#include "sim/Forgers.h"
#include "sim/People.h"
#include "sim/Search.h"

#include "server/Envelope.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr qint64 kStart = 1'765'000'000;

std::optional<sim::Kind> KindNamed(const char *name)
{
    static const std::map<std::string, sim::Kind> kinds{{"typical", sim::Kind::Typical},
                                                       {"fast", sim::Kind::FastTrained},
                                                       {"slow", sim::Kind::Slow},
                                                       {"errors", sim::Kind::ErrorProne},
                                                       {"pauses", sim::Kind::Pauses}};
    const auto it = kinds.find(name);
    if (it == kinds.end())
        return std::nullopt;
    return it->second;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::size_t(p * double(v.size() - 1))];
}

int Game(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: hvx-sim game KIND MODE START_SECONDS SEED\n");
        return 2;
    }
    const auto kind = KindNamed(argv[2]);
    if (!kind) {
        std::fprintf(stderr, "hvx-sim: unknown kind %s\n", argv[2]);
        return 2;
    }
    sim::Rng rng(std::strtoull(argv[5], nullptr, 10));
    const madegames::MadeGame g = sim::PlayGame(*kind, std::atoi(argv[3]), std::atoll(argv[4]), rng);
    std::printf("%s\n", qPrintable(g.field));
    return 0;
}

int Scores(int games)
{
    std::printf("%-18s %4s %8s %8s %8s %8s %8s\n", "kind", "mode", "p5", "median", "p95", "answers", "accuracy");
    sim::Rng rng(1);
    for (const sim::Kind kind : sim::Kinds()) {
        for (const int mode : {4, 3}) {
            std::vector<double> scores;
            double answers = 0;
            double right = 0;
            for (int i = 0; i < games; ++i) {
                const madegames::MadeGame g = sim::PlayGame(kind, mode, kStart + i, rng);
                scores.push_back(g.replay.score);
                answers += g.replay.right + g.replay.wrong;
                right += g.replay.right;
            }
            std::printf("%-18s %4d %8.0f %8.0f %8.0f %8.0f %7.1f%%\n", sim::NameOf(kind), mode,
                        Percentile(scores, 0.05), Percentile(scores, 0.5), Percentile(scores, 0.95), answers / games,
                        100.0 * right / answers);
        }
    }
    return 0;
}

int FalseAlarms(int games, unsigned seed)
{
    const server::EnvelopeRules rules;
    std::printf("| kind | mode | games | held | rules that held them |\n|---|---|---|---|---|\n");
    sim::Rng rng(seed);
    int worst = 0;
    for (const sim::Kind kind : sim::Kinds()) {
        for (const int mode : {4, 3}) {
            int held = 0;
            std::map<std::string, int> why;
            for (int i = 0; i < games; ++i) {
                const madegames::MadeGame g = sim::PlayGame(kind, mode, kStart + i, rng);
                const server::EnvelopeVerdict v = server::JudgeEnvelope(g.replay, g.evidence.answers, mode, rules);
                if (!v.human) {
                    ++held;
                    const QString first = v.reason.section(u':', 0, 0);
                    ++why[first.toStdString()];
                    if (std::getenv("HVX_SIM_VERBOSE"))
                        std::fprintf(stderr, "%s mode %d game %d: %s\n", sim::NameOf(kind), mode, i,
                                     qPrintable(v.reason));
                }
            }
            std::string rulesText;
            for (const auto &[name, count] : why)
                rulesText += (rulesText.empty() ? "" : ", ") + name + " " + std::to_string(count);
            std::printf("| %s | %d | %d | %d | %s |\n", sim::NameOf(kind), mode, games, held,
                        rulesText.empty() ? "—" : rulesText.c_str());
            std::fflush(stdout);
            worst = std::max(worst, held);
        }
    }
    return 0;
}

double TypicalMedianScore(int mode)
{
    sim::Rng rng(99);
    std::vector<double> scores;
    for (int i = 0; i < 2000; ++i)
        scores.push_back(sim::PlayGame(sim::Kind::Typical, mode, kStart + i, rng).replay.score);
    return Percentile(scores, 0.5);
}

int Forgeries()
{
    const server::EnvelopeRules rules;
    const double typical[5] = {0, 0, 0, TypicalMedianScore(3), TypicalMedianScore(4)};
    std::printf("typical person's median score: mode 4 %.0f, mode 3 %.0f\n\n", typical[4], typical[3]);
    std::printf("| forged game | mode | score | x typical | envelope |\n|---|---|---|---|---|\n");
    sim::Rng rng(2026);
    for (const sim::Forgery &f : sim::Forgeries()) {
        const madegames::MadeGame g = madegames::Make(kStart, f.mode, f.plan(kStart, rng));
        const server::EnvelopeVerdict v = server::JudgeEnvelope(g.replay, g.evidence.answers, f.mode, rules);
        std::printf("| %s | %d | %.0f | %.1f | %s |\n", f.name, f.mode, g.replay.score,
                    g.replay.score / typical[f.mode], v.human ? "shown" : qPrintable(QStringLiteral("held: ") + v.reason));
    }
    return 0;
}

int Search(int rounds, unsigned seed, bool withoutCeiling)
{
    server::EnvelopeRules rules;
    if (withoutCeiling)
        rules.maxScoreFactor = 1e9;
    for (const int mode : {4, 3}) {
        const double typical = TypicalMedianScore(mode);
        const sim::SearchResult best = sim::SearchForger(mode, rules, rounds, seed);
        const std::string ceiling = withoutCeiling
            ? std::string("no ceiling")
            : "the ceiling is " + std::to_string(int(server::ScoreCeiling(mode, rules)));
        std::printf("mode %d: the best forged game shown scores %.0f, %.2f x a typical person's median %.0f (%s)\n  %s\n",
                    mode, best.score, best.score / typical, typical, ceiling.c_str(), best.description.c_str());
        std::fflush(stdout);
    }
    return 0;
}

// Each simulated person plays several games in a row; every game after the
// first is compared with the best of the games before it, as the jump rule
// compares a new game with the player's best shown one.
int Jumps(int people, int games, unsigned seed)
{
    const server::TopRules rules;
    // Near the top: within the rule's reach of a fast, trained person's
    // score, the reference of a site where that is the best.
    std::printf("| kind | mode | people | games after a first | near the top | largest rise over the own best near the top |"
                " 99.9th percentile | above %.2f x |\n|---|---|---|---|---|---|---|---|\n",
                rules.jumpFactor);
    sim::Rng rng(seed);
    for (const sim::Kind kind : sim::Kinds()) {
        for (const int mode : {4, 3}) {
            std::vector<double> rises;
            int above = 0;
            int later = 0;
            int near = 0;
            for (int p = 0; p < people; ++p) {
                const sim::Person person = sim::DrawPerson(kind, rng);
                double best = 0;
                for (int g = 0; g < games; ++g) {
                    const qint64 start = kStart + qint64(p) * games + g;
                    const madegames::MadeGame made = madegames::Make(start, mode, sim::Play(person, start, mode, rng));
                    const double score = made.replay.score;
                    // A game below zero cannot be registered; it sets no best.
                    ++later;
                    // Only games above zero can be registered: before one,
                    // the player has no shown game, and the first-game rule
                    // is the one that applies.
                    if (g > 0 && best > 0 && score >= rules.nearTop * server::FastTrainedScore(mode)) {
                        ++near;
                        const double rise = score / best;
                        rises.push_back(rise);
                        above += rise > rules.jumpFactor ? 1 : 0;
                    }
                    best = std::max(best, score);
                }
            }
            std::printf("| %s | %d | %d | %d | %d | %.2f | %.2f | %d |\n", sim::NameOf(kind), mode, people,
                        later - people, near, rises.empty() ? 0.0 : *std::max_element(rises.begin(), rises.end()),
                        Percentile(rises, 0.999), above);
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: hvx-sim game|scores|false-alarms|forgeries|search ...\n");
        return 2;
    }
    const std::string command = argv[1];
    const auto number = [&](int i, long fallback) { return argc > i ? std::atol(argv[i]) : fallback; };
    if (command == "game")
        return Game(argc, argv);
    if (command == "scores")
        return Scores(int(number(2, 2000)));
    if (command == "false-alarms")
        return FalseAlarms(int(number(2, 10000)), unsigned(number(3, 1)));
    if (command == "jumps")
        return Jumps(int(number(2, 2000)), int(number(3, 5)), unsigned(number(4, 7)));
    if (command == "forgeries")
        return Forgeries();
    if (command == "search")
        return Search(int(number(2, 2000)), unsigned(number(3, 1)), argc > 4 && std::strcmp(argv[4], "--no-ceiling") == 0);
    std::fprintf(stderr, "hvx-sim: unknown command %s\n", argv[1]);
    return 2;
}
