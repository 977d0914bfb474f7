#include "common/NameRule.h"

#include <gtest/gtest.h>

using namespace common;

namespace {

// Which names are one name for their owner. The service decodes the
// address once before it compares names: "%61lice" in an address arrives
// as "alice" (the registration tests send it so), while a name that still
// holds "%61lice" after that decoding is written so on the board and is a
// name of its own.
TEST(NameKey, NamesThatDifferOnlyInCaseWidthBlanksOrControlsAreOneName)
{
    struct Case {
        QString name;
        bool alice; // one name with "alice"
    };
    const Case cases[] = {
        {QStringLiteral("alice"), true},
        {QStringLiteral(" alice"), true},
        {QStringLiteral("alice\t"), true},
        {QStringLiteral("Alice"), true},
        {QStringLiteral("ALICE"), true},
        {QStringLiteral("ＡＬＩＣＥ"), true},           // full width
        {QStringLiteral("ａｌｉｃｅ"), true},
        {QStringLiteral("al\u200Bice"), true},         // a zero-width space inside
        {QStringLiteral("\uFEFFalice\u00AD"), true},   // a byte-order mark and a soft hyphen
        {QStringLiteral("\u3000alice\u00A0"), true},   // an ideographic and a no-break space
        {QStringLiteral("ali\u0000ce\r\n"), true},     // controls
        {QStringLiteral("aIice"), false},              // capital I, not l
        {QStringLiteral("a1ice"), false},
        {QStringLiteral("alice2"), false},
        {QStringLiteral("alic"), false},
        {QStringLiteral("%61lice"), false},            // a percent sign left after decoding
        {QStringLiteral("al-ice"), false},
    };
    const QString alice = NameKey(QStringLiteral("alice"));
    EXPECT_EQ(alice, QStringLiteral("alice"));
    for (const Case &c : cases) {
        EXPECT_EQ(NameKey(c.name) == alice, c.alice)
            << c.name.toStdString() << " -> " << NameKey(c.name).toStdString();
    }
}

} // namespace
