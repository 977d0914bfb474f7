/*
 * Reads a study's protocol from JSON and answers questions about it: which key means which answer,
 * how many trials are congruent, whether a practice round passes. LoadProtocol reads the file
 * within a size limit and hands the bytes to ParseProtocol, which checks the JSON as a whole and
 * then passes one Fields reader through the Read functions. They share a single ProtocolError: the
 * first fault is kept, later reads do nothing, and the caller gets either a complete protocol or
 * that fault with its path. Values the file leaves out keep the defaults set before the read, so
 * the order of the steps matters.
 */
#include "study/Protocol.h"

#include "study/JsonKeys.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace study {

namespace {

constexpr qint64 kMaxFileBytes = 1024 * 1024;
constexpr int kMaxBlocks = 50;
constexpr int kMaxTrialsPerBlock = 1000;
constexpr int kMaxTrialsPerSession = 5000;
constexpr int kMaxNameLength = 100;
constexpr int kMaxInstructionsLength = 5000;
constexpr int kMaxRounds = 100;
constexpr int kFormatVersion = 1;

// The fields of an object, checked one by one. The first fault wins; every
// later call then does nothing, so a reader can go on without checking
// after each field.
class Fields
{
public:
    // Keeps a reference to the error, not a copy, so the error must outlive the reader and the
    // readers made from it by inner(). That is how a fault deep in a block also stops the reading
    // of the top level.
    Fields(ProtocolError &error, const QJsonObject &object, const QString &path)
        : m_error(error), m_object(object), m_path(path)
    {
    }

    // The fields of an object inside this one, sharing its fault.
    Fields inner(const QJsonObject &object, const QString &path) const
    {
        return Fields(m_error, object, path);
    }

    // A non-empty field is the sign of a fault, so a fault must never be reported with an empty
    // path; the paths built here start with "$".
    bool failed() const { return !m_error.field.isEmpty(); }
    QString pathOf(const QString &key) const { return m_path + u'.' + key; }

    // Returns false so that a caller returning bool can report and leave in one statement, as
    // object() does.
    bool fail(const QString &path, const QString &reason)
    {
        if (!failed())
            m_error = {path, reason};
        return false;
    }

    // Refuses a field not in the list (a misspelt field would otherwise be
    // ignored and its default taken).
    void onlyKnown(std::initializer_list<const char *> known)
    {
        // The loop needn't stop at a fault, since fail() keeps the first. QJsonObject goes through
        // its names in sorted order, so with "zoom" and "colour" both unknown it is "$.colour"
        // that is reported, wherever they stand in the file.
        for (auto it = m_object.begin(); it != m_object.end(); ++it) {
            bool found = false;
            for (const char *k : known)
                found = found || it.key() == QLatin1String(k);
            if (!found)
                fail(pathOf(it.key()), QStringLiteral("この項目はありません（綴りを確かめてください）"));
        }
    }

    bool has(const char *key) const { return m_object.contains(QLatin1String(key)); }
    QJsonValue value(const char *key) const { return m_object.value(QLatin1String(key)); }

    // On an absent optional field or a fault, out keeps its value, so callers put the default
    // there first. The trim serves just the test for emptiness: the text is stored with its outer
    // spaces.
    void text(const char *key, QString &out, int maxLength, bool required, bool multiline)
    {
        if (failed())
            return;
        if (!has(key)) {
            if (required)
                fail(pathOf(key), QStringLiteral("必要な項目がありません"));
            return;
        }
        const QJsonValue v = value(key);
        if (!v.isString()) {
            fail(pathOf(key), QStringLiteral("文字列でなければなりません"));
            return;
        }
        const QString s = v.toString();
        if (s.trimmed().isEmpty()) {
            fail(pathOf(key), QStringLiteral("空にはできません"));
            return;
        }
        if (s.size() > maxLength) {
            fail(pathOf(key), QStringLiteral("%1 文字までです").arg(maxLength));
            return;
        }
        for (const QChar c : s) {
            // Even a multiline text may hold no control characters but line feed and tab, so a
            // carriage return written as \r is refused.
            if (c.category() == QChar::Other_Control && !(multiline && (c == u'\n' || c == u'\t'))) {
                fail(pathOf(key), multiline ? QStringLiteral("改行とタブのほかに制御文字は使えません")
                                            : QStringLiteral("改行や制御文字は使えません"));
                return;
            }
        }
        out = s;
    }

    void integer(const char *key, int &out, int low, int high)
    {
        if (failed() || !has(key))
            return;
        const QJsonValue v = value(key);
        const double d = v.toDouble(std::nan(""));
        // The checks are made on the double, before the cast: 2.5 fails the floor test, and 1e12
        // fails the range test instead of overflowing an int. 20.0 passes as 20.
        if (!v.isDouble() || std::floor(d) != d || d < low || d > high) {
            fail(pathOf(key), QStringLiteral("%1 から %2 までの整数でなければなりません").arg(low).arg(high));
            return;
        }
        out = int(d);
    }

    void fraction(const char *key, double &out)
    {
        if (failed() || !has(key))
            return;
        const QJsonValue v = value(key);
        const double d = v.toDouble(std::nan(""));
        // The range is written as a negated "inside", so that a NaN, which fails each comparison,
        // is refused as well.
        if (!v.isDouble() || !(d >= 0.0 && d <= 1.0)) {
            fail(pathOf(key), QStringLiteral("0 から 1 までの数でなければなりません"));
            return;
        }
        out = d;
    }

    void boolean(const char *key, bool &out)
    {
        if (failed() || !has(key))
            return;
        const QJsonValue v = value(key);
        if (!v.isBool()) {
            fail(pathOf(key), QStringLiteral("true か false でなければなりません"));
            return;
        }
        out = v.toBool();
    }

    // An object field; false (without a fault) when it is absent.
    bool object(const char *key, QJsonObject &out)
    {
        if (failed() || !has(key))
            return false;
        const QJsonValue v = value(key);
        // Here false comes with a fault, whereas an absent field gives false without one; a caller
        // that must tell them apart asks failed().
        if (!v.isObject())
            return fail(pathOf(key), QStringLiteral("オブジェクト（{ ... }）でなければなりません"));
        out = v.toObject();
        return true;
    }

private:
    ProtocolError &m_error;
    QJsonObject m_object;
    QString m_path;
};


// Overwrites just the times the object names and leaves the others as they came in. With 3000 ms
// deadline and 500 ms pause from the protocol, a block that names a deadline of 2000 ms runs with
// 2000 and 500.
void ReadTiming(Fields &parent, const char *key, TrialTiming &timing)
{
    QJsonObject object;
    if (!parent.object(key, object))
        return;
    Fields f = parent.inner(object, parent.pathOf(QLatin1String(key)));
    f.onlyKnown({"fixationMs", "deadlineMs", "feedbackMs", "pauseMs"});
    f.integer("fixationMs", timing.fixationMs, 0, 10000);
    f.integer("deadlineMs", timing.deadlineMs, 100, 60000);
    f.integer("feedbackMs", timing.feedbackMs, 0, 10000);
    f.integer("pauseMs", timing.pauseMs, 0, 10000);
}

void ReadKey(Fields &keys, const char *key, ResponseKey &out)
{
    if (keys.failed() || !keys.has(key))
        return;
    const QJsonValue v = keys.value(key);
    std::optional<ResponseKey> named;
    if (v.isString())
        named = ResponseKeyNamed(v.toString());
    // A value that isn't a string and a name that isn't known both leave this empty and share one
    // message.
    if (!named) {
        keys.fail(keys.pathOf(QLatin1String(key)),
                  QStringLiteral("使えないキーです。Enter、Space、A〜Z、0〜9、Left、Right、Up、Down、Comma、"
                    "Period、Slash のどれかを書いてください"));
        return;
    }
    out = *named;
}

void ReadKeys(Fields &top, Protocol &protocol)
{
    QJsonObject object;
    if (!top.object("keys", object))
        return;
    Fields f = top.inner(object, top.pathOf(QStringLiteral("keys")));
    f.onlyKnown({"agree", "differ"});
    ReadKey(f, "agree", protocol.agreeKey);
    ReadKey(f, "differ", protocol.differKey);
    if (f.failed())
        return;
    // Compares key codes and not names, as one answer can have several keys. The defaults take
    // part too: a file that sets just agree to "Space" meets the default differ key, also Space,
    // and is refused at "$.keys.differ".
    for (const int k : protocol.agreeKey.qtKeys) {
        if (protocol.differKey.matches(k)) {
            f.fail(f.pathOf(QStringLiteral("differ")), QStringLiteral("agree と同じキーです。二つの答えには別のキーを使ってください"));
            return;
        }
    }
}

void ReadWindow(Fields &top, Protocol &protocol)
{
    // A null window means the same as none: the protocol's window size stays as it was.
    if (top.failed() || !top.has("window") || top.value("window").isNull())
        return;
    QJsonObject object;
    if (!top.object("window", object))
        return;
    Fields f = top.inner(object, top.pathOf(QStringLiteral("window")));
    f.onlyKnown({"width", "height"});
    int width = 0;
    int height = 0;
    // integer() passes over an absent field silently, so the two required ones are checked by
    // hand; otherwise a file with a width alone would give a window of height 0.
    if (!f.has("width"))
        f.fail(f.pathOf(QStringLiteral("width")), QStringLiteral("必要な項目がありません"));
    if (!f.has("height"))
        f.fail(f.pathOf(QStringLiteral("height")), QStringLiteral("必要な項目がありません"));
    f.integer("width", width, 320, 7680);
    f.integer("height", height, 240, 4320);
    if (!f.failed())
        protocol.windowSize = QSize(width, height);
}

void ReadSeed(Fields &top, Protocol &protocol)
{
    if (top.failed() || !top.has("seed"))
        return;
    const QJsonValue v = top.value("seed");
    // "random" leaves the seed unset, just like a missing field, and SeedFor then draws one.
    if (v.isString() && v.toString() == QLatin1String("random"))
        return;
    const double d = v.toDouble(std::nan(""));
    // The upper limit is the largest quint32, so the cast below can't lose anything; a double
    // holds whole numbers of that size exactly.
    if (!v.isDouble() || std::floor(d) != d || d < 0 || d > 4294967295.0) {
        top.fail(top.pathOf(QStringLiteral("seed")),
                 QStringLiteral("0 から 4294967295 までの整数か \"random\" でなければなりません"));
        return;
    }
    protocol.seed = quint32(d);
}

// Fills one block. The kind is read first because it decides the defaults and the fields allowed.
// testBlocksBefore serves the default name: in a protocol of practice, test, test, the unnamed
// blocks are called 練習, 本番 1 and 本番 2.
void ReadBlock(Fields &top, const QJsonValue &value, const QString &path, int testBlocksBefore,
               const TrialTiming &timing, Block &block)
{
    if (!value.isObject()) {
        top.fail(path, QStringLiteral("オブジェクト（{ ... }）でなければなりません"));
        return;
    }
    Fields f = top.inner(value.toObject(), path);
    const QJsonValue kind = f.value("kind");
    if (!f.has("kind")) {
        f.fail(f.pathOf(QStringLiteral("kind")), QStringLiteral("必要な項目がありません"));
        return;
    }
    if (kind == QJsonValue(QStringLiteral("practice"))) {
        block.kind = BlockKind::Practice;
        block.feedback = true;
        block.name = QStringLiteral("練習");
        f.onlyKnown({"kind", "name", "trials", "congruentProportion", "repeatWord", "repeatInk",
                     "timing", "feedback", "passMark", "maxRounds"});
    } else if (kind == QJsonValue(QStringLiteral("test"))) {
        block.kind = BlockKind::Test;
        // Has to come before onlyKnown(), which would refuse these fields too but call them
        // unknown. As the first fault wins, the reader is told that they belong to practice
        // blocks.
        for (const char *practiceOnly : {"feedback", "passMark", "maxRounds"})
            if (f.has(practiceOnly))
                f.fail(f.pathOf(QLatin1String(practiceOnly)), QStringLiteral("練習のブロック（\"kind\": \"practice\"）だけの項目です"));
        block.name = QStringLiteral("本番 %1").arg(testBlocksBefore + 1);
        f.onlyKnown({"kind", "name", "trials", "congruentProportion", "repeatWord", "repeatInk",
                     "timing"});
    } else {
        f.fail(f.pathOf(QStringLiteral("kind")), QStringLiteral("\"practice\" か \"test\" でなければなりません"));
        return;
    }
    if (!f.has("trials"))
        f.fail(f.pathOf(QStringLiteral("trials")), QStringLiteral("必要な項目がありません"));
    f.text("name", block.name, kMaxNameLength, false, false);
    f.integer("trials", block.trials, 1, kMaxTrialsPerBlock);
    f.fraction("congruentProportion", block.congruentProportion);
    f.boolean("repeatWord", block.repeatWord);
    f.boolean("repeatInk", block.repeatInk);
    // The protocol's times are the block's defaults, so they are copied in before the block's own
    // are read over them.
    block.timing = timing;
    ReadTiming(f, "timing", block.timing);
    // For a test block these three do nothing: the fields are either absent or have already caused
    // a fault.
    f.boolean("feedback", block.feedback);
    f.fraction("passMark", block.passMark);
    f.integer("maxRounds", block.maxRounds, 1, kMaxRounds);
}

void ReadBlocks(Fields &top, Protocol &protocol, const TrialTiming &timing)
{
    if (top.failed())
        return;
    const QString path = top.pathOf(QStringLiteral("blocks"));
    if (!top.has("blocks")) {
        top.fail(path, QStringLiteral("必要な項目がありません"));
        return;
    }
    const QJsonValue v = top.value("blocks");
    if (!v.isArray()) {
        top.fail(path, QStringLiteral("配列（[ ... ]）でなければなりません"));
        return;
    }
    const QJsonArray array = v.toArray();
    if (array.size() > kMaxBlocks) {
        top.fail(path, QStringLiteral("ブロックは %1 までです").arg(kMaxBlocks));
        return;
    }
    int testBlocks = 0;
    // Stops after the first faulty block. That block is still added to the list, which doesn't
    // reach the caller, as ParseProtocol then returns no protocol.
    for (qsizetype i = 0; i < array.size() && !top.failed(); ++i) {
        Block block;
        ReadBlock(top, array.at(i), path + u'[' + QString::number(i) + u']', testBlocks, timing, block);
        if (block.kind == BlockKind::Test)
            ++testBlocks;
        protocol.blocks.push_back(block);
    }
    if (top.failed())
        return;
    // An empty array ends here too, having no test block. The total is checked last because blocks
    // within their own limits can exceed it together: six of 1000 trials make 6000, over the 5000
    // allowed.
    if (testBlocks == 0)
        top.fail(path, QStringLiteral("本番のブロック（\"kind\": \"test\"）が一つもありません"));
    else if (protocol.trialCount() > kMaxTrialsPerSession)
        top.fail(path, QStringLiteral("試行は合わせて %1 までです（練習は一回分として数えます）").arg(kMaxTrialsPerSession));
}

ProtocolResult Fault(const QString &field, const QString &reason)
{
    return {std::nullopt, {field, reason}};
}

// "3 行 14 文字目" for a byte offset into the text.
QString PlaceOf(const QByteArray &json, qsizetype offset)
{
    const QByteArray before = json.left(offset);
    // Both counts start from 1. For offset 4 in "{", a line feed and "  x", one line feed precedes
    // it, so the line is 2; the text from the line's start is two spaces, so the column is 3. On
    // the first line lastIndexOf() gives -1 and the start becomes 0. Decoding before counting
    // makes a kanji one character instead of three bytes.
    const qsizetype line = before.count('\n') + 1;
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    const qsizetype column = QString::fromUtf8(before.mid(lineStart)).size() + 1;
    return QStringLiteral("%1 行 %2 文字目").arg(line).arg(column);
}

} // namespace

QString ColourWordIn(Script script, int colour)
{
    // Rows follow the numbering of Script, which isn't range-checked, and columns the numbering of
    // ColourName: 0 red, 1 blue, 2 yellow, 3 green. Changing one order without the other would
    // give words that name the wrong colour.
    static const char *const kWords[3][4] = {
        {"赤", "青", "黄", "緑"},
        {"あか", "あお", "きいろ", "みどり"},
        {"アカ", "アオ", "キイロ", "ミドリ"},
    };
    if (colour < 0 || colour > 3)
        return {};
    return QString::fromUtf8(kWords[int(script)][colour]);
}

QString ScriptName(Script script)
{
    // Without a default case, a compiler that warns about unhandled enumerators points here when a
    // script is added. The names are those ParseProtocol accepts for "script".
    switch (script) {
    case Script::Kanji: return QStringLiteral("kanji");
    case Script::Hiragana: return QStringLiteral("hiragana");
    case Script::Katakana: return QStringLiteral("katakana");
    }
    return {};
}

QString ColourName(int colour)
{
    static const char *const kNames[4] = {"red", "blue", "yellow", "green"};
    return colour >= 0 && colour < 4 ? QString::fromLatin1(kNames[colour]) : QString();
}

bool ResponseKey::matches(int qtKey) const
{
    return std::find(qtKeys.begin(), qtKeys.end(), qtKey) != qtKeys.end();
}

// Outer spaces and case don't matter, and the key keeps a single lower-case name however it was
// typed, so "Enter" and "Return" both become "return". That one stands for two Qt codes, as the
// main Enter key and the keypad's differ.
std::optional<ResponseKey> ResponseKeyNamed(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("enter") || n == QLatin1String("return"))
        return ResponseKey{QStringLiteral("return"), {Qt::Key_Return, Qt::Key_Enter}};
    if (n.size() == 1) {
        // Qt's codes for letters and for digits run in sequence, so the distance from "a" or "0"
        // gives the code: "c" is Key_A + 2. Other single characters are refused; a comma has to be
        // written as "comma".
        const char16_t c = n.at(0).unicode();
        if (c >= u'a' && c <= u'z')
            return ResponseKey{n, {Qt::Key_A + (c - u'a')}};
        if (c >= u'0' && c <= u'9')
            return ResponseKey{n, {Qt::Key_0 + (c - u'0')}};
        return std::nullopt;
    }
    // The names must be in lower case here, since they are compared with the lowered input.
    static const std::pair<const char *, int> kNamed[] = {
        {"space", Qt::Key_Space}, {"left", Qt::Key_Left},     {"right", Qt::Key_Right},
        {"up", Qt::Key_Up},       {"down", Qt::Key_Down},     {"comma", Qt::Key_Comma},
        {"period", Qt::Key_Period}, {"slash", Qt::Key_Slash},
    };
    for (const auto &[keyName, code] : kNamed)
        if (n == QLatin1String(keyName))
            return ResponseKey{n, {code}};
    return std::nullopt;
}

QString BlockKindName(BlockKind kind)
{
    return kind == BlockKind::Practice ? QStringLiteral("practice") : QStringLiteral("test");
}

// Rounds halves up: 10 trials at 0.25 are 2.5, which gives 3 congruent ones. With a proportion
// from 0 to 1 the result stays between 0 and the number of trials.
int Block::congruentCount() const
{
    // A tolerance keeps 0.35 × 20 at 7 whatever its binary rounding.
    return int(std::floor(trials * congruentProportion + 0.5 + 1e-9));
}

// Compares counts, so with 20 trials and a mark of 0.78, that is 15.6, it takes 16 right answers.
// The tolerance is for products that land just above a whole number: 100 × 0.55 comes out slightly
// over 55 in binary, and 55 right answers still pass.
bool Block::passes(int rightAnswers) const
{
    return rightAnswers >= trials * passMark - 1e-9;
}

const ResponseKey &Protocol::keyFor(Answer answer) const
{
    return answer == Answer::Agree ? agreeKey : differKey;
}

// Gives no answer for a key that belongs to neither. The order of the two tests has no effect on a
// parsed protocol, because ReadKeys refuses keys shared by both answers.
std::optional<Answer> Protocol::answerOfKey(int qtKey) const
{
    if (agreeKey.matches(qtKey))
        return Answer::Agree;
    if (differKey.matches(qtKey))
        return Answer::Differ;
    return std::nullopt;
}

// Counts each block once, practice blocks too, so a session that repeats a practice round runs
// more trials than this.
int Protocol::trialCount() const
{
    int n = 0;
    for (const Block &b : blocks)
        n += b.trials;
    return n;
}

QString ProtocolError::text() const
{
    return field + QStringLiteral(": ") + reason;
}

// Checks in layers: valid JSON, an object at the top, no field named twice, then the fields
// themselves. FirstRepeatedKey needs valid JSON, so it must run after the parse. Positions in a
// syntax error are counted without the byte order mark.
ProtocolResult ParseProtocol(const QByteArray &text)
{
    // A byte order mark, which some editors write, is not JSON.
    const QByteArray json = text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Fault(QStringLiteral("$"), QStringLiteral("JSON として読めません: %1（%2）")
                                              .arg(PlaceOf(json, parseError.offset), parseError.errorString()));
    if (!document.isObject())
        return Fault(QStringLiteral("$"), QStringLiteral("全体がオブジェクト（{ ... }）でなければなりません"));
    // The JSON reader keeps the last of two fields with one name; a file
    // that names a field twice is refused instead of half read.
    if (const std::optional<QString> twice = FirstRepeatedKey(json))
        return Fault(*twice, QStringLiteral("同じ項目が二度書かれています"));

    ProtocolError error;
    Protocol protocol;
    // Set before the file's keys are read, so a file that names one key keeps the default for the
    // other. The results are dereferenced unchecked, so both names have to be ones
    // ResponseKeyNamed knows.
    protocol.agreeKey = *ResponseKeyNamed(QStringLiteral("return"));
    protocol.differKey = *ResponseKeyNamed(QStringLiteral("space"));
    Fields top(error, document.object(), QStringLiteral("$"));
    top.onlyKnown({"version", "name", "instructions", "authors", "colours", "script", "keys",
                   "window", "seed", "timing", "blocks"});
    // The version may be left out. When given it must be the number 1; the string "1" is refused.
    if (top.has("version") && top.value("version") != QJsonValue(kFormatVersion))
        top.fail(top.pathOf(QStringLiteral("version")), QStringLiteral("この版の形式（%1）だけを読めます").arg(kFormatVersion));
    top.text("name", protocol.name, kMaxNameLength, true, false);
    top.text("instructions", protocol.instructions, kMaxInstructionsLength, true, true);
    // toArray() gives an empty array for any other type, so the loop is skipped and ok is false
    // already. An empty array is accepted and means no authors.
    if (!top.failed() && top.has("authors")) {
        const QJsonValue authors = top.value("authors");
        bool ok = authors.isArray();
        for (const QJsonValue &a : authors.toArray()) {
            ok = ok && a.isString() && !a.toString().trimmed().isEmpty() && a.toString().size() <= kMaxNameLength;
            protocol.authors << a.toString();
        }
        if (!ok)
            top.fail(top.pathOf(QStringLiteral("authors")), QStringLiteral("名前（空でない文字列）の配列でなければなりません"));
    }
    // Colours are taken in ColourName's order, so 3 means red, blue and yellow.
    top.integer("colours", protocol.colours, 3, 4);
    if (!top.failed() && top.has("script")) {
        // A value that isn't a string reads as an empty one here, matches none of the names and
        // ends in the same fault.
        const QString script = top.value("script").toString();
        if (script == QLatin1String("kanji"))
            protocol.script = Script::Kanji;
        else if (script == QLatin1String("hiragana"))
            protocol.script = Script::Hiragana;
        else if (script == QLatin1String("katakana"))
            protocol.script = Script::Katakana;
        else
            top.fail(top.pathOf(QStringLiteral("script")),
                     QStringLiteral("\"kanji\"、\"hiragana\"、\"katakana\" のどれかでなければなりません"));
    }
    ReadKeys(top, protocol);
    ReadWindow(top, protocol);
    ReadSeed(top, protocol);
    // Has to be read before the blocks, which start from a copy of it.
    TrialTiming timing;
    ReadTiming(top, "timing", timing);
    ReadBlocks(top, protocol, timing);
    // The one place where faults of the field readers are turned into the result; a half-filled
    // protocol is dropped here.
    if (top.failed())
        return {std::nullopt, error};
    // Keeps the text as it was given, with its byte order mark if it had one.
    protocol.source = text;
    return {std::move(protocol), {}};
}

ProtocolResult LoadProtocol(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fault(QStringLiteral("$"), QStringLiteral("ファイルを開けません（%1）").arg(file.errorString()));
    // Refuses a large file before reading it. The size can be reported too low, for a pipe or a
    // file still growing, so the read asks for one byte more than the limit and the length is
    // checked again: exactly 1048576 bytes pass, one more does not.
    if (file.size() > kMaxFileBytes)
        return Fault(QStringLiteral("$"), QStringLiteral("ファイルが大きすぎます（1 MiB まで）"));
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Fault(QStringLiteral("$"), QStringLiteral("ファイルを読めません（%1）").arg(file.errorString()));
    if (bytes.size() > kMaxFileBytes)
        return Fault(QStringLiteral("$"), QStringLiteral("ファイルが大きすぎます（1 MiB まで）"));
    return ParseProtocol(bytes);
}

// Without a fixed seed each call draws a new one, so call it once for a session and keep the
// result; a second call would give a number the trials weren't made from.
quint32 SeedFor(const Protocol &protocol)
{
    return protocol.seed ? *protocol.seed : QRandomGenerator::system()->generate();
}

} // namespace study
