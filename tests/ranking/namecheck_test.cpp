#include "ranking/NameCheck.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <vector>

using namespace ranking;
using namespace common;
using Colour = NameCheckResult::Colour;

namespace {

// ---- The name check ---------------------------------------------------------

struct Step {
    QString text;        // the field's whole text after this edit
    bool sendEnabled;
    Colour shownColour;  // colour of the warning after this edit
};

struct Sequence {
    const char *label;
    std::vector<Step> steps;
};

// The warning starts in the window-text colour when the dialog opens; an
// Unchanged result leaves whatever colour the previous edit set.
TEST(CheckName, FollowsTheFieldAsItIsEdited)
{
    const Sequence sequences[] = {
        {"empty", {{QString(), false, Colour::WindowText}}},
        {"letters, digits and hyphen",
         {{"P", true, Colour::WindowText}, {"Player-1", true, Colour::WindowText}}},
        {"percent", {{"5", true, Colour::WindowText}, {"50%", true, Colour::WindowText}}},
        {"refused then mended",
         {{"a", true, Colour::WindowText},
          {"ab", true, Colour::WindowText},
          {"ab!", false, Colour::Red},
          {"ab", true, Colour::WindowText}}},
        {"blank inside", {{"Taro", true, Colour::WindowText}, {"Taro Yamada", false, Colour::Red}}},
        {"Japanese character", {{"ab", true, Colour::WindowText}, {"ab赤", false, Colour::Red}}},
        {"half-width katakana", {{"ｱ", false, Colour::Red}}},
        {"full-width letter", {{"Ａ", false, Colour::Red}}},
        {"refused first, accepted after", {{"!abc", false, Colour::Red}}},
        {"emptied after a refused character",
         {{"a!", false, Colour::Red}, {"a", true, Colour::WindowText}, {"!", false, Colour::Red},
          {QString(), false, Colour::Red}, {"x", true, Colour::WindowText}}},
        {"emptied after an accepted name",
         {{"ab", true, Colour::WindowText}, {QString(), false, Colour::WindowText}}},
        {"surrounding blanks", {{" ab ", false, Colour::Red}, {"ab ", false, Colour::Red}}},
        {"only blanks", {{"   ", false, Colour::Red}}},
        {"control character", {{"ab\t", false, Colour::Red}}},
        {"other punctuation",
         {{"a_b", false, Colour::Red}, {"a.b", false, Colour::Red}, {"a+b", false, Colour::Red},
          {"a&b", false, Colour::Red}}},
    };
    for (const Sequence &seq : sequences) {
        SCOPED_TRACE(seq.label);
        Colour shown = Colour::WindowText;
        for (const Step &step : seq.steps) {
            const NameCheckResult r = CheckName(step.text);
            if (r.colour != Colour::Unchanged)
                shown = r.colour;
            EXPECT_EQ(r.sendEnabled, step.sendEnabled) << step.text.toStdString();
            EXPECT_EQ(shown, step.shownColour) << step.text.toStdString();
        }
    }
}

TEST(CheckName, EmptyTextLeavesTheColourUnchanged)
{
    const NameCheckResult r = CheckName(QString());
    EXPECT_FALSE(r.sendEnabled);
    EXPECT_EQ(r.colour, Colour::Unchanged);
}

// ---- Byte limits ------------------------------------------------------------

struct ClampCase {
    const char *label;
    QString text;
    int maxBytes;
    QString expected;
};

TEST(ClampToByteLimit, KeepsTheLongestPrefixThatFits)
{
    const QString ascii16 = QStringLiteral("abcdefghijklmnop");
    const QString kanji8 = QStringLiteral("赤青黄緑赤青黄緑");
    const ClampCase cases[] = {
        {"15 ASCII fit", ascii16.left(15), NameByteLimit, ascii16.left(15)},
        {"16th ASCII cut", ascii16, NameByteLimit, ascii16.left(15)},
        {"7 kanji and 1 ASCII fit", kanji8.left(7) + u'a', NameByteLimit, kanji8.left(7) + u'a'},
        {"8th kanji cut whole", kanji8, NameByteLimit, kanji8.left(7)},
        {"half-width katakana count one", QString(15, QChar(0xFF71)) + u'x', NameByteLimit,
         QString(15, QChar(0xFF71))},
        {"surrogate pair kept whole", QStringLiteral("abcdefghijklm😀"), NameByteLimit,
         QStringLiteral("abcdefghijklm😀")},
        {"surrogate pair dropped whole", QStringLiteral("abcdefghijklmn😀"), NameByteLimit,
         QStringLiteral("abcdefghijklmn")},
        {"100-byte URL", QString(101, u'u'), UrlByteLimit, QString(100, u'u')},
        {"zero limit", QStringLiteral("a"), 0, QString()},
        {"empty", QString(), NameByteLimit, QString()},
    };
    for (const ClampCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ClampToByteLimit(c.text, c.maxBytes), c.expected);
    }
}

// Drives a real edit field: an insertion that would pass the limit is refused
// and the text stays as it was.
class ByteLimitEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        edit.setValidator(new ByteLimitValidator(NameByteLimit, &edit));
    }

    QLineEdit edit;
};

TEST_F(ByteLimitEdit, RefusesTypingPastTheLimit)
{
    const struct {
        const char *label;
        QString fill;     // typed first, all within the limit
        QString next;     // then this one character
        bool accepted;
    } cases[] = {
        {"16th ASCII", QString(15, u'a'), QStringLiteral("b"), false},
        {"15th ASCII", QString(14, u'a'), QStringLiteral("b"), true},
        {"ASCII after 7 kanji", QStringLiteral("赤青黄緑赤青黄"), QStringLiteral("a"), true},
        {"8th kanji", QStringLiteral("赤青黄緑赤青黄"), QStringLiteral("緑"), false},
        {"kanji after 14 ASCII", QString(14, u'a'), QStringLiteral("赤"), false},
        {"half-width katakana after 14 ASCII", QString(14, u'a'), QStringLiteral("ｱ"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        edit.clear();
        edit.insert(c.fill);
        ASSERT_EQ(edit.text(), c.fill);
        edit.insert(c.next);
        EXPECT_EQ(edit.text(), c.accepted ? c.fill + c.next : c.fill);
    }
}

TEST_F(ByteLimitEdit, RefusesAPastePastTheLimitAndFixupClamps)
{
    edit.insert(QStringLiteral("abc"));
    edit.insert(QStringLiteral("赤青黄緑赤青黄"));  // 3 + 14 bytes: refused as a whole
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));

    const ByteLimitValidator validator(NameByteLimit);
    QString text = QStringLiteral("abc赤青黄緑赤青黄");
    int pos = 0;
    EXPECT_EQ(validator.validate(text, pos), QValidator::Invalid);
    validator.fixup(text);
    EXPECT_EQ(text, QStringLiteral("abc赤青黄緑赤青"));
    EXPECT_EQ(validator.validate(text, pos), QValidator::Acceptable);
}

} // namespace
