// Protocol files as a researcher writes them: sound ones read with their
// defaults, and every kind of fault refused with its field.
#include "study/Protocol.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using study::BlockKind;
using study::LoadProtocol;
using study::ParseProtocol;
using study::Protocol;

// Parses a text that is expected to be sound. A function with a return value cannot use fatal
// assertions, so a refusal is recorded as a failure and a default Protocol is returned. Callers
// must therefore check the number of blocks before indexing where a refusal should not lead to
// reading past the end.
Protocol MustParse(const char *json)
{
    const study::ProtocolResult r = ParseProtocol(QByteArray(json));
    EXPECT_TRUE(r.protocol.has_value()) << r.error.text().toStdString();
    return r.protocol.value_or(Protocol{});
}

TEST(Protocol, AMinimalFileTakesTheDefaults)
{
    const Protocol p = MustParse(R"({"name": "最小", "instructions": "説明",
                                     "blocks": [{"kind": "test", "trials": 4}]})");
    EXPECT_EQ(p.name, QString::fromUtf8("最小"));
    EXPECT_EQ(p.colours, 4);
    EXPECT_EQ(p.script, study::Script::Kanji);
    EXPECT_EQ(p.agreeKey.name, "return");
    EXPECT_EQ(p.differKey.name, "space");
    EXPECT_FALSE(p.windowSize.has_value());
    // A seed left out stays absent instead of becoming 0, which a file could also ask for.
    EXPECT_FALSE(p.seed.has_value());
    // Fatal, because the reference below would be invalid for an empty list.
    ASSERT_EQ(p.blocks.size(), 1u);
    const study::Block &b = p.blocks[0];
    EXPECT_EQ(b.kind, BlockKind::Test);
    // A block without a name gets one made from its kind and, for test blocks, a running number.
    EXPECT_EQ(b.name, QString::fromUtf8("本番 1"));
    EXPECT_EQ(b.trials, 4);
    EXPECT_EQ(b.congruentProportion, 0.5);
    EXPECT_TRUE(b.repeatWord);
    EXPECT_TRUE(b.repeatInk);
    EXPECT_FALSE(b.feedback);
    EXPECT_EQ(b.timing, study::TrialTiming{});
}

TEST(Protocol, EveryFieldIsRead)
{
    // The values differ from the defaults nearly throughout, so that a field that was ignored
    // would show. Two blocks leave out parts on purpose, to test inheritance and generated names.
    const Protocol p = MustParse(R"({
        "version": 1,
        "name": "全部", "instructions": "一行目\n二行目",
        "authors": ["山田 花子"],
        "colours": 3, "script": "katakana",
        "keys": {"agree": "f", "differ": "J"},
        "window": {"width": 1280, "height": 720},
        "seed": 4294967295,
        "timing": {"fixationMs": 0, "deadlineMs": 2000, "feedbackMs": 300, "pauseMs": 250},
        "blocks": [
            {"kind": "practice", "name": "れんしゅう", "trials": 8, "congruentProportion": 0.25,
             "feedback": false, "passMark": 0.5, "maxRounds": 3, "repeatWord": false},
            {"kind": "test", "trials": 28, "repeatInk": false, "timing": {"deadlineMs": 1500}},
            {"kind": "test", "trials": 10, "congruentProportion": 1}
        ]})");
    EXPECT_EQ(p.instructions, QString::fromUtf8("一行目\n二行目"));
    EXPECT_EQ(p.authors, QStringList{QString::fromUtf8("山田 花子")});
    EXPECT_EQ(p.colours, 3);
    EXPECT_EQ(p.script, study::Script::Katakana);
    EXPECT_EQ(p.agreeKey.name, "f");
    // The file says "J"; the name is stored in lower case, so later comparisons need not care how
    // it was written.
    EXPECT_EQ(p.differKey.name, "j");
    EXPECT_EQ(p.answerOfKey(Qt::Key_F), study::Answer::Agree);
    EXPECT_EQ(p.answerOfKey(Qt::Key_J), study::Answer::Differ);
    // Naming other keys replaces the defaults: Return no longer answers once "f" is the key for
    // agreement.
    EXPECT_FALSE(p.answerOfKey(Qt::Key_Return).has_value());
    EXPECT_EQ(p.windowSize, QSize(1280, 720));
    // 4294967295 is 2^32 - 1, the largest value that fits; the test of faults refuses the next one
    // up.
    EXPECT_EQ(p.seed, 4294967295u);
    ASSERT_EQ(p.blocks.size(), 3u);
    const study::Block &practice = p.blocks[0];
    EXPECT_EQ(practice.kind, BlockKind::Practice);
    EXPECT_EQ(practice.name, QString::fromUtf8("れんしゅう"));
    EXPECT_FALSE(practice.feedback);
    EXPECT_EQ(practice.passMark, 0.5);
    EXPECT_EQ(practice.maxRounds, 3);
    EXPECT_FALSE(practice.repeatWord);
    EXPECT_TRUE(practice.repeatInk);
    // 8 trials at a proportion of 0.25 give 2 congruent ones.
    EXPECT_EQ(practice.congruentCount(), 2);
    // The values stand in the order fixation, deadline, feedback, pause. A fixation of 0 is kept
    // as given and not taken for a missing value.
    EXPECT_EQ(practice.timing, (study::TrialTiming{0, 2000, 300, 250}));
    // A block's own timing overrides the study's, field by field.
    EXPECT_EQ(p.blocks[1].timing, (study::TrialTiming{0, 1500, 300, 250}));
    // The running number counts test blocks alone: this is the second block of the file but the
    // first test, so it is number 1.
    EXPECT_EQ(p.blocks[1].name, QString::fromUtf8("本番 1"));
    EXPECT_EQ(p.blocks[2].name, QString::fromUtf8("本番 2"));
    EXPECT_EQ(p.blocks[2].congruentCount(), 10);
    // 8 + 28 + 10 = 46: a practice block counts once here, even though this one may run for up to
    // 3 rounds.
    EXPECT_EQ(p.trialCount(), 46);
}

TEST(Protocol, PracticeBlocksGiveFeedbackUnlessTheySayNot)
{
    const Protocol p = MustParse(R"({"name": "n", "instructions": "i", "blocks": [
        {"kind": "practice", "trials": 8}, {"kind": "test", "trials": 8}]})");
    EXPECT_TRUE(p.blocks[0].feedback);
    // The generated name of this lone practice block carries no number, unlike those of test
    // blocks.
    EXPECT_EQ(p.blocks[0].name, QString::fromUtf8("練習"));
    EXPECT_EQ(p.blocks[0].maxRounds, 10);
    // 8 trials at 0.75: six right answers pass, five do not.
    EXPECT_TRUE(p.blocks[0].passes(6));
    EXPECT_FALSE(p.blocks[0].passes(5));
}

TEST(Protocol, KeysAreNamedAsTheProtocolAllows)
{
    // Pairs of a name as written and the canonical name it is stored under. Case does not matter,
    // and Enter and Return are one key, which is why the two cannot be told apart as separate
    // answers.
    const std::pair<const char *, const char *> allowed[] = {
        {"Enter", "return"}, {"RETURN", "return"}, {"space", "space"}, {"a", "a"}, {"Z", "z"},
        {"0", "0"},          {"9", "9"},           {"Left", "left"},  {"down", "down"},
        {"Comma", "comma"},  {"period", "period"}, {"Slash", "slash"},
    };
    for (const auto &[name, canonical] : allowed) {
        const auto key = study::ResponseKeyNamed(QString::fromUtf8(name));
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(key.has_value()) << name;
        EXPECT_EQ(key->name, canonical);
    }
    // Besides keys such as Escape and Tab, this refuses an empty name, two letters, a character
    // outside ASCII and a punctuation mark given as itself instead of by name.
    for (const char *refused : {"Escape", "Esc", "F1", "Tab", "Shift", "Control", "Backspace",
                                "Delete", "", "ab", "あ", "-", "Keypad5"})
        EXPECT_FALSE(study::ResponseKeyNamed(QString::fromUtf8(refused)).has_value()) << refused;
    // Enter answers from the main key and from the keypad's.
    const auto enter = study::ResponseKeyNamed("Enter");
    // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so one named key has to
    // match two codes.
    EXPECT_TRUE(enter->matches(Qt::Key_Return));
    EXPECT_TRUE(enter->matches(Qt::Key_Enter));
}

TEST(Protocol, FaultsAreRefusedWithTheirField)
{
    // A text that begins with a field name is put in place of @ in a sound
    // file; the others are whole files.
    const char *const sound = R"({"name": "n", "instructions": "i", @
                                  "blocks": [{"kind": "practice", "trials": 4},
                                             {"kind": "test", "trials": 4}]})";
    // Each pair holds a text and the path of the field that must be blamed. Some paths are not the
    // field written in the text: agreement on "space" collides with the default for differing, so
    // keys.differ is named. A misspelt or unknown field is reported under its own name, and a
    // repeated one under the name it repeats. The long case with 5001 trials keeps each block
    // within its limit of 1000 and exceeds the total, so the blame falls on the list of blocks.
    const std::pair<const char *, const char *> cases[] = {
        // Not a protocol at all.
        {"{", "$"},
        {"[]", "$"},
        {R"({"instructions": "i", "blocks": [{"kind": "test", "trials": 4}]})", "$.name"},
        {R"({"name": "n", "blocks": [{"kind": "test", "trials": 4}]})", "$.instructions"},
        {R"({"name": "n", "instructions": "i"})", "$.blocks"},
        // The study's fields.
        {R"("version": 2,)", "$.version"},
        {R"("colors": 4,)", "$.colors"},
        {R"("name": "again",)", "$.name"},
        {R"("authors": "me",)", "$.authors"},
        {R"("authors": [""],)", "$.authors"},
        {R"("colours": 5,)", "$.colours"},
        {R"("colours": 3.5,)", "$.colours"},
        {R"("colours": "4",)", "$.colours"},
        {R"("script": "romaji",)", "$.script"},
        {R"("keys": {"agree": "Escape"},)", "$.keys.agree"},
        {R"("keys": {"agree": "F1"},)", "$.keys.agree"},
        {R"("keys": {"differ": 32},)", "$.keys.differ"},
        {R"("keys": {"agree": "space"},)", "$.keys.differ"},
        {R"("keys": {"agree": "Return", "differ": "enter"},)", "$.keys.differ"},
        {R"("keys": {"same": "a"},)", "$.keys.same"},
        {R"("keys": "Enter",)", "$.keys"},
        {R"("window": {"width": 100, "height": 600},)", "$.window.width"},
        {R"("window": {"width": 800},)", "$.window.height"},
        {R"("window": {"width": 800, "height": 600, "full": true},)", "$.window.full"},
        {R"("seed": -1,)", "$.seed"},
        {R"("seed": 4294967296,)", "$.seed"},
        {R"("seed": 1.5,)", "$.seed"},
        {R"("seed": "fixed",)", "$.seed"},
        {R"("timing": {"deadlineMs": 0},)", "$.timing.deadlineMs"},
        {R"("timing": {"fixationMs": -1},)", "$.timing.fixationMs"},
        {R"("timing": {"fixation": 500},)", "$.timing.fixation"},
        // The blocks.
        {R"({"name": "n", "instructions": "i", "blocks": []})", "$.blocks"},
        {R"({"name": "n", "instructions": "i", "blocks": {}})", "$.blocks"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "practice", "trials": 4}]})", "$.blocks"},
        {R"({"name": "n", "instructions": "i", "blocks": [4]})", "$.blocks[0]"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"trials": 4}]})", "$.blocks[0].kind"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "warmup", "trials": 4}]})", "$.blocks[0].kind"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "test"}]})", "$.blocks[0].trials"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "test", "trials": 0}]})", "$.blocks[0].trials"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "test", "trials": 1001}]})", "$.blocks[0].trials"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "test", "trials": 4, "trials": 5}]})", "$.blocks[0].trials"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "test", "trials": 4, "congruentProportion": 1.5}]})", "$.blocks[0].congruentProportion"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "test", "trials": 4, "congruentProportion": -0.1}]})", "$.blocks[0].congruentProportion"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "test", "trials": 4, "repeatWord": "no"}]})", "$.blocks[0].repeatWord"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "test", "trials": 4, "feedback": true}]})", "$.blocks[0].feedback"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "test", "trials": 4, "timing": {"pauseMs": 10001}}]})", "$.blocks[0].timing.pauseMs"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "test", "trials": 4}, {"kind": "practice", "trials": 4, "passMark": 2}]})", "$.blocks[1].passMark"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "test", "trials": 4}, {"kind": "practice", "trials": 4, "maxRounds": 0}]})", "$.blocks[1].maxRounds"},
        {R"({"name": "n", "instructions": "i", "blocks": [{"kind": "test", "trials": 1000}, {"kind": "test", "trials": 1000},
            {"kind": "test", "trials": 1000}, {"kind": "test", "trials": 1000}, {"kind": "test", "trials": 1000},
            {"kind": "test", "trials": 1}]})", "$.blocks"},
        // Texts.
        {R"({"name": " ", "instructions": "i", "blocks": [{"kind": "test", "trials": 4}]})", "$.name"},
        {R"({"name": "a\nb", "instructions": "i", "blocks": [{"kind": "test", "trials": 4}]})", "$.name"},
        {R"({"name": "n", "instructions": "i\u0007", "blocks": [{"kind": "test", "trials": 4}]})", "$.instructions"},
        {R"({"name": ["n"], "instructions": "i", "blocks": [{"kind": "test", "trials": 4}]})", "$.name"},
    };
    for (const auto &[text, field] : cases) {
        QByteArray json(text);
        // A leading quotation mark tells a fragment from a whole file, as the whole files here
        // start with a brace or a bracket. Fragments end in a comma and so fit in front of
        // "blocks"; left in place, the @ would itself break the JSON.
        if (json.startsWith('"'))
            json = QByteArray(sound).replace('@', text);
        // Prints the complete text on failure, since the loop gives no other hint of which case it
        // was in.
        SCOPED_TRACE(json.toStdString());
        const study::ProtocolResult r = ParseProtocol(json);
        EXPECT_FALSE(r.protocol.has_value());
        // The field is compared exactly, so a file refused for a different fault than the intended
        // one does not pass.
        EXPECT_EQ(r.error.field, QString::fromUtf8(field));
        EXPECT_FALSE(r.error.reason.isEmpty());
    }
}

TEST(Protocol, TheReasonSaysWhereTheJsonBreaks)
{
    const study::ProtocolResult r = ParseProtocol("{\n  \"name\": \"n\"\n  \"instructions\": \"i\"\n}");
    ASSERT_FALSE(r.protocol.has_value());
    // A text that is not JSON has no field to blame, so the error names the root.
    EXPECT_EQ(r.error.field, "$");
    EXPECT_TRUE(r.error.reason.contains(QString::fromUtf8("3 行"))) << r.error.reason.toStdString();
}

TEST(Protocol, AByteOrderMarkIsSkippedAndTheSourceKeptAsRead)
{
    // The first three bytes are the UTF-8 byte order mark. The brace after them is no hexadecimal
    // digit and so ends the last escape.
    const QByteArray text = "\xEF\xBB\xBF{\"name\": \"n\", \"instructions\": \"i\", "
                            "\"blocks\": [{\"kind\": \"test\", \"trials\": 4}]}";
    const study::ProtocolResult r = ParseProtocol(text);
    ASSERT_TRUE(r.protocol.has_value()) << r.error.text().toStdString();
    // The kept source still begins with the mark: it is skipped for parsing but not removed from
    // the copy, which stays equal to the input byte for byte.
    EXPECT_EQ(r.protocol->source, text);
}

TEST(Protocol, FilesAreReadOrRefusedWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file that cannot be opened comes back as an ordinary result with an error, in the same
    // form as a fault in the content.
    const study::ProtocolResult missing = LoadProtocol(dir.filePath("none.json"));
    EXPECT_EQ(missing.error.field, "$");
    EXPECT_FALSE(missing.error.reason.isEmpty());

    QFile big(dir.filePath("big.json"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The name alone fills 1 MiB, and the 12 bytes around it push the file over that size. The
    // text is well-formed JSON, so the refusal at the root is not due to a syntax error.
    big.write("{\"name\": \"" + QByteArray(1024 * 1024, 'x') + "\"}");
    // Closing writes out buffered data, so that LoadProtocol sees the full size.
    big.close();
    const study::ProtocolResult tooBig = LoadProtocol(big.fileName());
    EXPECT_FALSE(tooBig.protocol.has_value());
    EXPECT_EQ(tooBig.error.field, "$");
}

TEST(Protocol, TheShippedExampleIsSound)
{
    // The path comes from a macro of the build and must be a string literal for QStringLiteral.
    // The tests of the statistics window load the same example and need it to be sound.
    const study::ProtocolResult r = LoadProtocol(QStringLiteral(HVX_STUDY_EXAMPLE));
    ASSERT_TRUE(r.protocol.has_value()) << r.error.text().toStdString();
    EXPECT_EQ(r.protocol->blocks.front().kind, BlockKind::Practice);
    // Without a fixed seed in the file, the seed has to come from whoever runs the session.
    EXPECT_FALSE(r.protocol->seed.has_value());
}

TEST(Protocol, WordsInEachScript)
{
    // The rows follow the order of scripts[] below and the columns are the colour numbers: 0 red,
    // 1 blue, 2 yellow, 3 green. Both orders must stay in step with ColourWordIn, as the loop
    // pairs them by index.
    const char *const words[3][4] = {
        {"赤", "青", "黄", "緑"}, {"あか", "あお", "きいろ", "みどり"}, {"アカ", "アオ", "キイロ", "ミドリ"}};
    const study::Script scripts[] = {study::Script::Kanji, study::Script::Hiragana, study::Script::Katakana};
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(study::ColourWordIn(scripts[s], c), QString::fromUtf8(words[s][c]));
}

} // namespace
