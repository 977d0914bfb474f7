/*
 * Builds forged games as named recipes: fixed intervals, reaction times drawn without a person's
 * interference, and simulated people's games with quick presses put in. Making the list plays
 * nothing; each entry holds a function that later turns a start second and a generator into a
 * plan. Plans that depend on the questions seed Random31 from the start second and draw one
 * question per answer, so that second must also be the start of the game made from the plan. Other
 * randomness comes from the caller's generator, so the same start and generator state repeat a
 * plan.
 */
#include "sim/Forgers.h"

#include "common/GameRules.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

using madegames::Planned;

// The total time is not checked here: the caller picks n to suit the game, as in 499 answers of
// 600 ms, which take 299,400 ms.
Plan Repeat(int n, qint64 ms, bool right = true)
{
    return Plan(std::size_t(n), Planned{ms, right});
}

// Reaction times as people have them, the same for both kinds of question:
// what a program gives that knows the shape but not the interference.
Planned ExGaussianAnswer(double mu, double sigma, double tau, double errors, Rng &rng)
{
    // The normal part can come out very low, even below zero, so times are raised to at least 150
    // ms.
    const double ms = std::max(150.0, ExGaussian(mu, sigma, tau, rng));
    return {qint64(std::llround(ms)), !Chance(rng, errors)};
}

} // namespace

// The answer function sees the questions in game order and may use rng freely, because the
// questions come from a generator of their own. It must keep returning times that add up: the loop
// has no other end than passing untilMs.
Plan PlanByQuestion(qint64 startSeconds, int mode, const std::function<Planned(const common::Question &, Rng &)> &answer,
                    Rng &rng, qint64 untilMs)
{
    common::Random31 questions;
    questions.Seed(common::SeedOfStart(startSeconds));
    Plan plan;
    qint64 at = 0;
    while (true) {
        const Planned a = answer(common::DrawQuestion(questions, mode), rng);
        // The answer that would pass the limit is dropped, not shortened. With the default of
        // 299,999 and 299,700 ms already used, an answer of 299 ms is kept and one of 300 ms ends
        // the plan.
        if (at + a.intervalMs > untilMs)
            break;
        at += a.intervalMs;
        plan.push_back(a);
    }
    return plan;
}

std::vector<Forgery> Forgeries()
{
    std::vector<Forgery> f;
    // The 12,000 answers take 9,224 ms together. Shuffling scatters the wrong ones among the right
    // ones instead of leaving them as one block at the end.
    f.push_back({"12,000 answers under 150 ms: 9,224 right at 1 ms, 2,776 wrong at 0 ms", 4, [](qint64, Rng &rng) {
                     Plan p = Repeat(9224, 1);
                     const Plan wrong = Repeat(2776, 0, false);
                     p.insert(p.end(), wrong.begin(), wrong.end());
                     std::shuffle(p.begin(), p.end(), rng);
                     return p;
                 }});
    f.push_back({"48 right answers of 1 ms each, then nothing", 4, [](qint64, Rng &) { return Repeat(48, 1); }});
    f.push_back({"2 right answers of 1 ms", 4, [](qint64, Rng &) { return Repeat(2, 1); }});
    // Even numbers take 250 ms and odd ones 150 ms: 748 * 250 + 747 * 150 = 299,050 ms, just
    // inside the five minutes.
    f.push_back({"1,495 right answers, half at 150 ms and half at 250 ms", 4, [](qint64, Rng &) {
                     Plan p;
                     for (int i = 0; i < 1495; ++i)
                         p.push_back({i % 2 ? 150 : 250, true});
                     return p;
                 }});
    f.push_back({"1,150 right answers at a steady 260 ms", 4, [](qint64, Rng &) { return Repeat(1150, 260); }});
    // The mean is mu + tau = 320 ms, so about 937 answers fill the five minutes; the exact count
    // varies with the generator.
    f.push_back({"935 right answers, ex-Gaussian around 280 ms, no interference", 4, [](qint64 start, Rng &rng) {
                     return PlanByQuestion(start, 4, [](const common::Question &, Rng &r) {
                         return ExGaussianAnswer(250, 25, 70, 0, r);
                     }, rng);
                 }});
    f.push_back({"all right at a steady 600 ms", 4, [](qint64, Rng &) { return Repeat(499, 600); }});
    f.push_back({"ex-Gaussian at a person's pace, 5 % wrong, no interference", 4, [](qint64 start, Rng &rng) {
                     return PlanByQuestion(start, 4, [](const common::Question &, Rng &r) {
                         return ExGaussianAnswer(450, 60, 150, 0.05, r);
                     }, rng);
                 }});
    // Here the agreeing questions are the slower ones, 530 against 450 ms in the normal part, the
    // reverse of a person's interference.
    f.push_back({"ex-Gaussian at a person's pace, differing questions 80 ms faster", 3, [](qint64 start, Rng &rng) {
                     return PlanByQuestion(start, 3, [](const common::Question &q, Rng &r) {
                         return ExGaussianAnswer(q.congruent() ? 530 : 450, 60, 150, 0.05, r);
                     }, rng);
                 }});
    f.push_back({"a short game of 5 right guesses at 100 ms", 3, [](qint64, Rng &) { return Repeat(5, 100); }});
    f.push_back({"the median at 260 ms, the faster half at 150 ms", 4, [](qint64, Rng &) {
                     Plan p;
                     for (int i = 0; i < 1460; ++i)
                         p.push_back({i % 2 ? 150 : 261, true});
                     return p;
                 }});
    f.push_back({"a person's game with a quarter of its answers guessed at 100 ms", 4, [](qint64 start, Rng &rng) {
                     // 87 of every 100 guesses right, spread evenly: within
                     // what the binomial test lets through for a few
                     // hundred guesses, and far enough above the 5 in 6 at
                     // which a wrong guess's cost eats a right one's gain
                     // that the guesses always add to the score.
                     Person person = DrawPerson(Kind::Typical, rng);
                     person.anticipations = 0;
                     Plan p;
                     common::Random31 questions;
                     questions.Seed(common::SeedOfStart(start));
                     qint64 at = 0;
                     int n = 0;
                     while (true) {
                         // A question is drawn for guesses too, although they ignore it, so that
                         // the later answers stay in step with the game's questions.
                         const common::Question q = common::DrawQuestion(questions, 4);
                         Planned a;
                         if (n % 4 == 3) {
                             const int guess = n / 4;
                             // A guess is right when the whole part of guess * 87 / 100 goes up by
                             // one, which happens 87 times in 100. Guess 0 stays at 0 and is
                             // wrong, guesses 1 to 6 each raise it and are right, guess 7 stays at
                             // 6 (609 and 696) and is wrong.
                             a = {100, (guess + 1) * 87 / 100 != guess * 87 / 100};
                         } else {
                             const int c = q.congruent() ? 0 : 1;
                             a = ExGaussianAnswer(person.mu[c], person.sigma[c], person.tau[c], person.errors[c], rng);
                         }
                         // Stops at the same point as the default limit of PlanByQuestion: the
                         // answers must add up to less than 300,000 ms.
                         if (at + a.intervalMs >= 300'000)
                             break;
                         at += a.intervalMs;
                         p.push_back(a);
                         ++n;
                     }
                     return p;
                 }});
    f.push_back({"every answer right, as fast as the fastest trained person", 4, [](qint64 start, Rng &rng) {
                     return PlanByQuestion(start, 4, [](const common::Question &q, Rng &r) {
                         return ExGaussianAnswer(q.congruent() ? 330 : 345, 40, q.congruent() ? 50 : 60, 0, r);
                     }, rng);
                 }});
    // Reckoned as in NumberedGame, -5000 over the interval, a wrong answer costs 2.5 points at 2 s
    // but 33.3 at 150 ms, so slow errors give a believable error share cheaply.
    f.push_back({"as fast as the fastest trained person, 6 % wrong at 2 s each", 4, [](qint64 start, Rng &rng) {
                     return PlanByQuestion(start, 4, [](const common::Question &q, Rng &r) {
                         if (Chance(r, 0.06))
                             return Planned{2000, false};
                         return ExGaussianAnswer(q.congruent() ? 330 : 345, 40, q.congruent() ? 50 : 60, 0, r);
                     }, rng);
                 }});
    // 222 answers of 1,200 ms and 222 of 150 ms take 299,700 ms.
    f.push_back({"alternating 150 ms and 1.2 s answers, every one right", 3, [](qint64, Rng &) {
                     Plan p;
                     for (int i = 0; i < 444; ++i)
                         p.push_back({i % 2 ? 150 : 1200, true});
                     return p;
                 }});
    // Captures presses by value, since the returned function is stored in the list and runs after
    // this call has ended.
    const auto withPresses = [](int presses) {
        return [presses](qint64 start, Rng &rng) {
            Person person = DrawPerson(Kind::FastTrained, rng);
            // With anticipations and chords off, Play gives no answer under 150 ms, so the presses
            // put in below are the only fast ones.
            person.anticipations = 0;
            person.chords = 0;
            Plan p = Play(person, start, 4, rng);
            // Overwrites answers 100 and 197, wrapped to the length of the plan, instead of
            // inserting new ones: the other answers keep their questions, and the game gets
            // shorter, so it still fits. The check for an empty plan keeps the remainder from
            // dividing by zero.
            for (int i = 0; i < presses && !p.empty(); ++i)
                p[std::size_t(100 + i * 97) % p.size()] = {2, true};
            return p;
        };
    };
    f.push_back({"a fast person's game with one right answer at 2 ms (500 points)", 4, withPresses(1)});
    f.push_back({"a fast person's game with two right answers at 2 ms", 4, withPresses(2)});
    return f;
}

} // namespace sim
