// The store keeps a name's owner in the registration's own transaction, and
// a moderator's approval of a claim binds the name, on both databases.
#include "StoreFixture.h"

namespace storetest {
namespace {

NewEntry Signed(const QString &name, const QString &key, int score)
{
    NewEntry e = Make(4, name, score);
    e.PlayerKey = key;
    return e;
}

const QString kFirst = QStringLiteral("first-players-key");
const QString kSecond = QStringLiteral("second-players-key");

TYPED_TEST(StoreTest, ANameIsBoundByItsFirstSignedEntryAndRefusedToOthers)
{
    auto s = this->openStore();
    const auto bound = s->add(Signed(QStringLiteral("alice"), kFirst, 100));
    ASSERT_TRUE(bound && bound->created) << s->lastError().toStdString();
    EXPECT_EQ(s->nameOwner(QStringLiteral("alice")), kFirst);

    const struct {
        const char *label;
        NewEntry entry;
        bool stored;
    } cases[] = {
        {"another key, in capitals", Signed(QStringLiteral("ALICE"), kSecond, 101), false},
        {"no key", Make(4, QStringLiteral("Alice"), 102), false},
        {"the owner's key, another spelling", Signed(QStringLiteral("Alice"), kFirst, 103), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = s->add(c.entry);
        ASSERT_TRUE(r) << s->lastError().toStdString();
        EXPECT_EQ(r->created, c.stored);
        EXPECT_EQ(r->nameOwned, !c.stored);
        EXPECT_FALSE(r->entry.Held);
    }
    EXPECT_EQ(s->count(4), 2);
    EXPECT_EQ(s->nameOwner(QStringLiteral("alice")), kFirst);
    // A name used without a key has entries and no owner.
    ASSERT_TRUE(s->add(Make(4, QStringLiteral("bob"), 50)));
    EXPECT_EQ(s->nameOwner(QStringLiteral("bob")), QString());
    EXPECT_EQ(s->nameOwner(QStringLiteral("nobody")), std::nullopt);
}

// Two first entries under one name stored together: each is judged as if
// added alone, so the second sees the first one's owner.
TYPED_TEST(StoreTest, TheFirstOfEntriesStoredTogetherOwnsTheirName)
{
    auto s = this->openStore();
    const auto results = s->addAll({{Signed(QStringLiteral("dave"), kFirst, 10), {}},
                                    {Signed(QStringLiteral("Dave"), kSecond, 11), {}},
                                    {Make(4, QStringLiteral("DAVE"), 12), {}}});
    ASSERT_EQ(results.size(), 3u);
    ASSERT_TRUE(results[0] && results[1] && results[2]) << s->lastError().toStdString();
    EXPECT_TRUE(results[0]->created);
    EXPECT_TRUE(results[1]->nameOwned);
    EXPECT_TRUE(results[2]->nameOwned);
    EXPECT_EQ(s->count(4), 1);
}

// A signed entry under a name used without a key is held as a claim; the
// approval of one claim binds the name, and another key's claim can then no
// longer be approved.
TYPED_TEST(StoreTest, ApprovingAClaimBindsTheNameOnce)
{
    auto s = this->openStore();
    ASSERT_TRUE(s->add(Make(4, QStringLiteral("carol"), 50)));
    const auto claim = s->add(Signed(QStringLiteral("Carol"), kFirst, 60));
    const auto rival = s->add(Signed(QStringLiteral("CAROL"), kSecond, 70));
    ASSERT_TRUE(claim && rival) << s->lastError().toStdString();
    for (const auto &c : {*claim, *rival}) {
        EXPECT_TRUE(c.created);
        EXPECT_TRUE(c.entry.Held);
        EXPECT_TRUE(c.entry.HeldReason.contains(QStringLiteral("claim: the name \"%1\"").arg(c.entry.Name)))
            << c.entry.HeldReason.toStdString();
    }
    EXPECT_EQ(s->nameOwner(QStringLiteral("carol")), QString());

    EXPECT_TRUE(s->approve(claim->entry.Id)) << s->lastError().toStdString();
    EXPECT_EQ(s->nameOwner(QStringLiteral("carol")), kFirst);
    EXPECT_FALSE(s->approve(rival->entry.Id));
    const auto stillHeld = s->find(rival->entry.Id);
    ASSERT_TRUE(stillHeld);
    EXPECT_TRUE(stillHeld->Held);
    EXPECT_EQ(s->nameOwner(QStringLiteral("carol")), kFirst);

    // An approval that is no claim binds nothing.
    NewEntry held = Signed(QStringLiteral("erin"), kSecond, 80);
    held.Held = true;
    held.HeldReason = QStringLiteral("speed: a test's reason");
    const auto erin = s->add(held);
    ASSERT_TRUE(erin && erin->created);
    EXPECT_EQ(s->nameOwner(QStringLiteral("erin")), kSecond);
    EXPECT_TRUE(s->approve(erin->entry.Id));
    EXPECT_EQ(s->nameOwner(QStringLiteral("erin")), kSecond);
    EXPECT_EQ(s->nameOwner(QStringLiteral("carol")), kFirst);
}

} // namespace
} // namespace storetest
