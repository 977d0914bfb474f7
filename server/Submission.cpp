/*
 * Turns the raw query of a registration into a stored entry, or into a refusal naming the first
 * check that failed. CheckQuery splits and decodes the text and hands the values to
 * CheckSubmission, which judges them on their own figures and builds a Submission. VerifyEvidence
 * takes that Submission, replays the answers, checks the signature and fills in the replay, the
 * keys and the player key. EntryOf then needs those results to decide between verified, shown and
 * held, and HoldRecordBreaker may still hold the finished entry. The functions share no changing
 * state: the time and the settings come in as arguments, and a refusal is a Verdict without a
 * Submission.
 */
#include "server/Submission.h"

#include "common/Formats.h"
#include "common/NameRule.h"
#include "common/RankingContract.h"
#include "common/ShiftJis.h"
#include "common/SignedRegistration.h"
#include "common/StroopProfile.h"
#include "server/GameKeys.h"
#include "server/PlayerSignature.h"

#include <QList>
#include <QStringDecoder>

#include <array>
#include <cmath>

namespace server {

namespace {

// The array size is written out, so it must grow with the enum: a missing row would still compile
// and leave a last row with null texts. RowOf finds a row by its check, not by its position.
constexpr std::array<CheckRow, 22> kChecks{{
    {Check::Fields, "record, kind and name are present (a missing URL is empty)",
     u"送信された内容が足りません。ゲームの「送信」ボタンから登録してください。"},
    {Check::Encoding, "name and URL decode to UTF-8",
     u"名前またはURLの文字コードを読み取れません。"},
    {Check::RecordLetters, "the record holds only the twelve record letters and \"-\"",
     u"スコア情報に使えない文字が含まれています。"},
    {Check::RecordShape, "the record has five fields separated by \"/\"",
     u"スコア情報の形式が正しくありません。"},
    {Check::RecordNumbers, "score, right and wrong are whole numbers within the 32-bit range",
     u"スコア情報の得点または回答数が数値として正しくありません。"},
    {Check::SpeedFormat, "the speed is a number with two decimals",
     u"スコア情報の平均回答速度の形式が正しくありません。"},
    {Check::TimeStamp, "the time stamp is a valid hhmmss",
     u"スコア情報の時刻が正しくありません。"},
    {Check::ModeError, "kind 0: the game could not tell its mode",
     u"ゲームのモードが判別できませんでした（モード 0）。モードを選び直してもう一度ゲームを行ってから登録してください。"},
    {Check::Mode, "kind is 4 or 3",
     u"モードの指定が正しくありません。"},
    {Check::Name, "the trimmed name has 1 to 15 of A-Z a-z 0-9 \"%\" \"-\"",
     u"名前は半角英数字と「%」「-」で、1～15文字で入力してください。"},
    {Check::Url, "the trimmed URL has at most 100 Shift-JIS bytes and no control characters",
     u"URLは100バイト以内で、制御文字を含まないものにしてください。"},
    {Check::Counts, "right and wrong answers are not negative",
     u"正答数・誤答数が正しくありません。"},
    {Check::SpeedAgrees, "the speed is (answers up to the tick before the last) / 299 as the game prints it",
     u"平均回答速度が回答数と合いません。"},
    {Check::ScoreBounds, "-5000 x wrong <= score <= 1000 x right",
     u"得点が回答数から考えられる範囲を超えています。"},
    {Check::Evidence, "the answers after the record read as evidence of a known version",
     u"スコア情報についている回答の記録を読み取れません。"},
    {Check::NoEvidence, "the record comes with the game's answers",
     u"回答の記録がないため登録できません。ゲームの結果画面から登録してください。"},
    {Check::FiveMinutes, "without answers, the counts and speed are what a five-minute game can show",
     u"この記録の回答数と平均回答速度は、5分間のゲームでは出せない値です。"},
    {Check::GameTime, "the game started no later than now + 5 minutes and within the allowed days",
     u"ゲームの開始時刻が未来か、古すぎます。遊んだばかりのゲームを登録してください。"},
    {Check::Replay, "right, wrong, score and speed are what the answers give when the game is replayed",
     u"スコア情報が回答の記録と合いません。書き換えられた記録は登録できません。"},
    {Check::Signature, "the key and signature read, and the signature holds over record, answers, kind, name and URL",
     u"登録の署名が正しくありません。送られた内容が書き換えられているため、登録できません。ゲームの結果画面から登録し直してください。"},
    {Check::Taken, "the game is not registered already under another name",
     u"このゲームはすでに別の名前で登録されています。一つのゲームを登録できるのは、最初に登録した名前だけです。"},
    {Check::NameOwned, "the name (in its normal form) is not bound to another player's key",
     u"この名前は、すでに別のプレイヤーが使っています。名前は、その名前で最初に登録したプレイヤーのものです。"
     u"別の名前で登録してください。ご自分の名前でしたら、最初に登録したパソコンの鍵ファイル（HVX.key）を"
     u"このパソコンに移してから登録してください。"},
}};

// Leaves accepted empty, which is how callers tell a refusal from a pass.
Verdict Refuse(Check check, QString detail = {})
{
    Verdict v;
    v.failed = check;
    v.detail = std::move(detail);
    return v;
}

// The check that refuses a record the reader could not read.
Check CheckOf(common::RecordFault fault)
{
    // No default case, so a compiler that warns about unhandled enum values points here when a
    // fault is added. None falls through to the answer below; CheckSubmission asks only when no
    // record was read.
    switch (fault) {
    case common::RecordFault::Letters: return Check::RecordLetters;
    case common::RecordFault::Shape: return Check::RecordShape;
    case common::RecordFault::Numbers: return Check::RecordNumbers;
    case common::RecordFault::SpeedFormat: return Check::SpeedFormat;
    case common::RecordFault::TimeStamp: return Check::TimeStamp;
    case common::RecordFault::None: break;
    }
    return Check::RecordShape;
}

// Strict decoding: nullopt for malformed bytes instead of text with replacement characters in it.
std::optional<QString> Utf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would keep the
    // partial bytes and wait for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work when converted to a QString, so hasError() has a meaning only after
    // this assignment.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Covers the Unicode category Cc, so DEL and U+0080 to U+009F count as well as the characters
// below the space. Tabs and line breaks inside the text are caught too.
bool HasControlCharacter(const QString &text)
{
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// The results dialog shows the answers given before the tick before the
// last was handled over its 299 seconds. That tick comes at 299.75 s of
// the answers' own clock or, on a busy machine, later: every count from the
// answers before 299.75 s (less a tick for rounding to whole ms) to all of
// them is one a real game can show.
bool SpeedFitsReplay(const QString &speed, std::span<const common::KeyAnswer> answers)
{
    // One tick short of the recorded tick, in milliseconds, widened to 64 bits before multiplying.
    const qint64 tickMs = qint64(common::kRecordedSpeedTick) * common::kTickMs - common::kTickMs;
    qint64 at = 0;
    qint64 surely = 0;
    for (const common::KeyAnswer &a : answers) {
        at += a.intervalMs;
        // The intervals are summed into a running time, so surely ends as the number of answers
        // the dialog must have counted. It is the lower bound of the search, as answers.size() is
        // the upper.
        if (at < tickMs)
            ++surely;
    }
    // n / 299 prints as these hundredths only for n within a few of
    // hundredths * 2.99.
    const auto hundredths = common::SpeedHundredths(speed);
    // Text that does not read as a speed fits no count.
    if (!hundredths)
        return false;
    const int seconds = common::GameSeconds(common::kRecordedSpeedTick);
    const qint64 centre = qint64(std::llround(double(*hundredths) * seconds / 100.0));
    // Intersects the counts the timing allows with those near the printed speed. For "1.27" the
    // centre is 380: with surely 375 and 378 answers, 377 and 378 are tried, both print as 1.26,
    // and the speed is refused. If the ranges do not meet, from exceeds to and the loop does not
    // run.
    const qint64 from = std::max(surely, centre - 3);
    const qint64 to = std::min(qint64(answers.size()), centre + 3);
    for (qint64 n = from; n <= to; ++n) {
        if (common::FormatSpeed(common::AverageSpeed(n, seconds)) == speed)
            return true;
    }
    return false;
}

} // namespace

// The span views an array of static storage duration, so callers may keep it.
std::span<const CheckRow> Checks()
{
    return kChecks;
}

// A linear search; a value without a row gets the first row, so the returned reference is always
// valid.
const CheckRow &RowOf(Check check)
{
    for (const CheckRow &row : kChecks) {
        if (row.check == check)
            return row;
    }
    return kChecks.front();
}

// Weaker than SpeedFitsReplay, since it knows the number of answers but not their times. Here
// answers is just an upper limit, because answers given in the last moments are in the counts but
// not in the speed.
bool SpeedFitsAnswers(const QString &speed, qint64 answers)
{
    const auto hundredths = common::SpeedHundredths(speed);
    if (!hundredths || answers < 0)
        return false;
    // n / 299 printed with two decimals gives these hundredths only for n
    // within a step of hundredths * 2.99; try each such n as the game prints it.
    const qint64 centre = qint64(std::llround(double(*hundredths) * SpeedSeconds / 100.0));
    // For "1.27", 127 * 299 / 100 = 379.73 gives centre 380, and 377 to 383 are tried; 380 / 299 =
    // 1.2709 matches if at least 380 answers were given. Near "0.00" the window reaches below
    // zero, hence the skip.
    for (qint64 n = centre - 3; n <= centre + 3; ++n) {
        if (n < 0 || n > answers)
            continue;
        if (common::FormatSpeed(double(n) / SpeedSeconds) == speed)
            return true;
    }
    return false;
}

// The cheap checks, which need neither a clock nor a replay. Evidence and signature are merely cut
// out and stored here; VerifyEvidence reads them.
Verdict CheckSubmission(const QString &recordField, const QString &kind, const QString &name,
                        const QString &url)
{
    if (recordField.isEmpty())
        return Refuse(Check::Fields);
    // "RECORD.EVIDENCE": no record letter is ".", so an older client's
    // record never has one.
    const qsizetype dot = recordField.indexOf(common::kEvidenceSeparator);
    // Cut at the first separator, so any later ones stay in the evidence part.
    const QString record = dot < 0 ? recordField : recordField.first(dot);
    const QString evidence = dot < 0 ? QString() : recordField.sliced(dot + 1);
    // A field that begins with the separator has evidence but no record, and counts as a missing
    // field.
    if (record.isEmpty())
        return Refuse(Check::Fields);
    const common::RecordReading reading = common::ReadScoreRecord(record);
    if (!reading.record)
        return Refuse(CheckOf(reading.fault));
    const common::DecodedRecord &decoded = *reading.record;

    // Must come before the general kind test, which would also refuse "0" but with a message that
    // does not tell the player to choose the mode again.
    if (kind == u"0")
        return Refuse(Check::ModeError);
    // Compares the exact text, so "04" or " 4" is refused and the toInt() below cannot fail.
    if (kind != u"4" && kind != u"3")
        return Refuse(Check::Mode);

    // Validated and stored in trimmed form; the signature is later checked over this form too.
    const QString trimmedName = common::TrimControl(name);
    if (!common::IsValidRankingName(trimmedName))
        return Refuse(Check::Name);
    // The limit counts Shift-JIS bytes, not characters, and applies after trimming, so surrounding
    // control characters do not count against it.
    const QString trimmedUrl = common::TrimControl(url);
    if (common::sjis::byteLength(trimmedUrl) > common::UrlByteLimit || HasControlCharacter(trimmedUrl))
        return Refuse(Check::Url);

    // Tested one by one before they are added: -1 and 5 would otherwise pass as 4 answers.
    if (decoded.Success < 0 || decoded.Failer < 0)
        return Refuse(Check::Counts);
    // Widened before the addition, as two counts near the 32-bit limit would overflow an int.
    const qint64 answers = qint64(decoded.Success) + decoded.Failer;
    if (!SpeedFitsAnswers(decoded.Speed, answers))
        return Refuse(Check::SpeedAgrees,
                      QStringLiteral("%1 / %2").arg(decoded.Speed).arg(answers));
    // With 10 right and 2 wrong the score must lie from -10000 to 10000. The constants are 64-bit,
    // so the products do not overflow for 32-bit counts.
    if (decoded.Score > MaxAnswerValue * decoded.Success
        || decoded.Score < -WrongAnswerFactor * MaxAnswerValue * decoded.Failer)
        return Refuse(Check::ScoreBounds);

    Submission s;
    s.Record = record;
    s.Kind = kind.toInt();
    s.Name = trimmedName;
    s.Url = trimmedUrl;
    s.Decoded = decoded;
    if (dot >= 0) {
        // "EVIDENCE.KEY.SIGNATURE": evidence is base64url, without a ".".
        const qsizetype signedAt = evidence.indexOf(u'.');
        // A view into evidence, which must outlive it; the text is copied into the Submission
        // below.
        const QStringView answers = signedAt < 0 ? QStringView(evidence) : QStringView(evidence).first(signedAt);
        // The length is limited before anything decodes the text. A separator with nothing behind
        // it is refused here, so an empty EvidenceText later means that no evidence was sent.
        if (answers.isEmpty() || answers.size() > common::kMaxEvidenceChars)
            return Refuse(Check::Evidence);
        s.EvidenceText = answers.toLatin1();
        // Key and signature stay together in one text; DecodeSignature takes them apart.
        if (signedAt >= 0)
            s.SignatureText = evidence.sliced(signedAt + 1).toLatin1();
    }
    Verdict v;
    v.accepted = std::move(s);
    return v;
}

// Both limits are inclusive: a start exactly 300 seconds ahead passes, and with 7 days so does one
// exactly 604800 seconds back. The days are widened before multiplying.
std::optional<Verdict> RefuseGameTime(qint64 startSeconds, const EvidenceRules &rules)
{
    if (startSeconds > rules.nowSeconds + ClockSkewSeconds)
        return Refuse(Check::GameTime, QStringLiteral("the game starts in the future"));
    if (startSeconds < rules.nowSeconds - qint64(rules.maxGameAgeDays) * 86400)
        return Refuse(Check::GameTime,
                      QStringLiteral("the game is older than %1 days").arg(rules.maxGameAgeDays));
    return std::nullopt;
}

// Takes the submission by value, fills it in and moves it into the verdict. The signature comes
// last, so a record that disagrees with its answers is reported as Replay even if it is also badly
// signed.
Verdict VerifyEvidence(Submission s, const EvidenceRules &rules)
{
    // This path returns without Evidence, Replay or Keys, and EntryOf takes the missing Replay as
    // the sign of an unverified entry.
    if (s.EvidenceText.isEmpty()) {
        if (rules.requireEvidence)
            return Refuse(Check::NoEvidence);
        // Nothing can be replayed: the record itself must fit in five minutes.
        if (auto beyond = BeyondFiveMinutes(s.Decoded))
            return Refuse(Check::FiveMinutes, *beyond);
        Verdict v;
        v.accepted = std::move(s);
        return v;
    }
    common::EvidenceReading reading = common::DecodeEvidence(s.EvidenceText);
    if (!reading.evidence)
        return Refuse(Check::Evidence, reading.fault);
    const common::GameEvidence &g = *reading.evidence;
    if (auto refused = RefuseGameTime(g.startSeconds, rules))
        return std::move(*refused);

    // The intervals follow one another, so their sum is the time of the last answer.
    qint64 lastMs = 0;
    for (const common::KeyAnswer &a : g.answers)
        lastMs += a.intervalMs;
    if (lastMs > qint64(common::kGameLength) * common::kTickMs + LateGameMs)
        return Refuse(Check::Replay, QStringLiteral("the answers run past the end of the game"));

    // The seed comes from the evidence but the mode from the submitted kind, so answers sent under
    // the wrong kind are replayed by that kind's rules.
    common::ReplayResult replay = common::ReplayGame(common::SeedOf(g), s.Kind, g.answers);
    const common::DecodedRecord &d = s.Decoded;
    if (replay.right != d.Success || replay.wrong != d.Failer)
        return Refuse(Check::Replay, QStringLiteral("right/wrong %1/%2, the answers give %3/%4")
                                         .arg(d.Success).arg(d.Failer).arg(replay.right).arg(replay.wrong));
    // The replayed score is formatted and read back as the game's label is, so both sides have
    // gone through the same rounding before the exact comparison.
    const int score = common::ReadLabelInt(common::FormatScore(replay.score));
    if (score != d.Score)
        return Refuse(Check::Replay, QStringLiteral("score %1, the answers give %2").arg(d.Score).arg(score));
    if (!SpeedFitsReplay(d.Speed, g.answers))
        return Refuse(Check::Replay, QStringLiteral("speed %1 does not fit the answers' times").arg(d.Speed));

    // An unsigned registration skips this block and keeps an empty PlayerKey.
    if (!s.SignatureText.isEmpty()) {
        const auto signature = common::DecodeSignature(s.SignatureText);
        if (!signature)
            return Refuse(Check::Signature, QStringLiteral("the key or the signature cannot be read"));
        // Built from the record and evidence as they arrived but the name and URL as trimmed, so a
        // client has to sign the trimmed forms.
        const QByteArray message = common::SignedMessage(s.Record, s.EvidenceText, s.Kind, s.Name, s.Url);
        if (!SignatureHolds(signature->publicKey, message, signature->signature))
            return Refuse(Check::Signature, QStringLiteral("the signature does not hold over the registration"));
        // Set only after the signature has held, so a PlayerKey that is not empty belongs to a
        // proven signer.
        s.PlayerKey = QString::fromLatin1(
            signature->publicKey.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

    // The keys have to be taken before the two moves below, which empty the evidence and the
    // replay they are computed from.
    s.Keys = KeysOf(*reading.evidence, replay);
    s.Evidence = std::move(*reading.evidence);
    s.Replay = std::move(replay);
    Verdict v;
    v.accepted = std::move(s);
    return v;
}

// Hold and Show both let a registration without answers through here; EntryOf tells them apart.
EvidenceRules EvidenceRulesAt(const RegistrationRules &rules, qint64 nowSeconds)
{
    EvidenceRules e;
    e.nowSeconds = nowSeconds;
    e.maxGameAgeDays = rules.maxGameAgeDays;
    e.requireEvidence = rules.unverified == Unverified::Refuse;
    return e;
}

// Expects a Submission that VerifyEvidence accepted: when Replay is set, Evidence is read without
// a test.
NewEntry EntryOf(const Submission &s, const RegistrationRules &rules)
{
    NewEntry e;
    e.Kind = s.Kind;
    e.Name = s.Name;
    e.Url = s.Url;
    e.Record = s.Record;
    e.Score = s.Decoded.Score;
    e.Speed = s.Decoded.Speed;
    e.Success = s.Decoded.Success;
    e.Failer = s.Decoded.Failer;
    e.RecordTime = s.Decoded.Time.toString(QStringLiteral("HH:mm:ss"));
    e.Answers = QString::fromLatin1(s.EvidenceText);
    e.PlayerKey = s.PlayerKey;
    // Replaces the reason instead of adding to it, which is enough because each branch below calls
    // it at most once.
    const auto hold = [&e](QString reason) {
        e.Held = true;
        e.HeldReason = std::move(reason);
    };
    if (s.Replay) {
        e.Verified = true;
        e.Interference = common::InterferenceMsOf(*s.Evidence, *s.Replay);
        // Uses the keys VerifyEvidence worked out and computes them again only for a Submission
        // that has a replay but no keys.
        const GameKeys keys = s.Keys ? *s.Keys : KeysOf(*s.Evidence, *s.Replay);
        e.GameKey = QString::fromLatin1(keys.game);
        e.TimingKey = QString::fromLatin1(keys.timing);
        const EnvelopeVerdict person = JudgeEnvelope(*s.Replay, s.Evidence->answers, s.Kind, rules.envelope);
        if (!person.human)
            hold(person.reason);
    } else if (rules.unverified == Unverified::Hold) {
        hold(QStringLiteral("unverified: registered without the game's answers"));
    } else {
        // Shown without answers: nothing but the score can be judged, and
        // no score above what people reach goes up unchecked.
        const double ceiling = ScoreCeiling(s.Kind, rules.envelope);
        // A score equal to the ceiling is still shown; only one above it is held.
        if (e.Score > ceiling)
            hold(QStringLiteral("ceiling: score %1 above %2 without the game's answers").arg(e.Score).arg(ceiling, 0, 'f', 0));
    }
    return e;
}

// Works on the finished entry, after EntryOf. An entry that is neither held nor given a reason by
// TopReasons is left untouched.
void HoldRecordBreaker(NewEntry &entry, const RecordContext &context, const RegistrationRules &rules)
{
    QStringList reasons = TopReasons(entry.Score, entry.Kind, context, rules.top);
    if (reasons.isEmpty() && !entry.Held)
        return;
    // Whatever held it, the moderator sees the player's own earlier best.
    reasons << (context.playerBest ? QStringLiteral("player: best shown game of the mode entry %1's %2")
                                         .arg(context.playerBest->Id)
                                         .arg(context.playerBest->Score)
                                   : QStringLiteral("player: no shown game of the mode before"));
    // Reads Held before it is set below: in the other order a newly held entry would get a reason
    // that starts with a stray "; ".
    entry.HeldReason = entry.Held ? entry.HeldReason + QStringLiteral("; ") + reasons.join(QStringLiteral("; "))
                                  : reasons.join(QStringLiteral("; "));
    entry.Held = true;
}

// Names the entry by its number, so the detail carries no text a player sent.
Verdict RefuseTaken(qint64 entryId)
{
    return Refuse(Check::Taken, QStringLiteral("the game is entry %1's").arg(entryId));
}

// Works on bytes, since one UTF-8 character may span several %XX groups; whether the result is
// valid text is for the caller to test. "%41%zz+" becomes "A%zz+".
QByteArray LenientPercentDecode(QByteArrayView text)
{
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QByteArray out;
    // Decoding never lengthens the text, so one allocation is enough.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The length test comes first, so a "%" or "%4" at the end is copied as it is and nothing
        // is read past the end.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.append(char(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            // Together with the loop's own step this passes the whole group. The decoded byte is
            // not looked at again, so "%2541" gives "%41", not "A".
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// Splits before decoding, so an encoded "&" (%26) in a name or URL stays part of its value.
Verdict CheckQuery(QByteArrayView rawQuery)
{
    QList<QByteArrayView> parts;
    qsizetype start = 0;
    // Stops after three separators, which leaves any further "&" in the URL.
    while (parts.size() < 3) {
        const qsizetype amp = rawQuery.indexOf('&', start);
        if (amp < 0)
            break;
        parts.append(rawQuery.sliced(start, amp - start));
        start = amp + 1;
    }
    // The remainder is the fourth part after three separators, or the last one found if there were
    // fewer; "R&4&N" gives three parts and an empty URL.
    parts.append(rawQuery.sliced(start));
    if (parts.size() < 3)
        return Refuse(Check::Fields);
    if (parts.size() == 3)
        parts.append(QByteArrayView());

    std::array<QString, 4> values;
    for (int i = 0; i < 4; ++i) {
        // The record and the kind are decoded as well, so malformed bytes in any of the four
        // values end in Check::Encoding, before CheckSubmission looks for missing fields.
        const auto text = Utf8(LenientPercentDecode(parts.at(i)));
        if (!text)
            return Refuse(Check::Encoding);
        values[i] = *text;
    }
    return CheckSubmission(values[0], values[1], values[2], values[3]);
}

} // namespace server
