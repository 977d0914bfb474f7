#include "StoreFixture.h"

namespace storetest {

// The boards' statements on both databases: ranks shared by equal scores,
// each name's best, the period as a range of registration texts, and the
// neighbours of an entry.
TYPED_TEST(StoreTest, BoardsOfAPeriodAndOfEachNamesBest)
{
    auto s = this->openStore();
    QDateTime at = QDateTime::fromString(QStringLiteral("2026-05-01T00:00:00.000Z"), Qt::ISODateWithMs);
    s->setClock([&at] { return at; });
    struct Added {
        const char *name;
        int score;
        const char *registered;
    };
    QHash<QString, qint64> ids;
    for (const Added a : {Added{"ann", 100, "2026-04-30T23:59:59.999Z"}, Added{"bob", 300, "2026-05-01T00:00:00.000Z"},
                          Added{"ann", 300, "2026-05-02T00:00:00.000Z"}, Added{"cy", 200, "2026-05-31T23:59:59.999Z"},
                          Added{"ann", 50, "2026-06-01T00:00:00.000Z"}}) {
        at = QDateTime::fromString(QString::fromLatin1(a.registered), Qt::ISODateWithMs);
        const auto added = s->add(Make(4, QString::fromLatin1(a.name), a.score, QString::fromLatin1(a.registered)));
        ASSERT_TRUE(added) << s->lastError().toStdString();
        ids.insert(QString::fromLatin1(a.name) + QString::number(a.score), added->entry.Id);
    }
    const auto rows = [](const QList<Store::Ranked> &list) {
        QStringList out;
        for (const Store::Ranked &r : list)
            out << QStringLiteral("%1%2:%3").arg(r.entry.Name).arg(r.entry.Score).arg(r.rank);
        return out;
    };
    const Store::Board may{false, QStringLiteral("2026-05-01T00:00:00.000Z"), QStringLiteral("2026-06-01T00:00:00.000Z")};
    const Store::Board mayBest{true, may.from, may.to};
    const Store::Board best{true, {}, {}};
    EXPECT_EQ(rows(s->page(4, may, 0, 10)), (QStringList{QStringLiteral("bob300:1"), QStringLiteral("ann300:1"), QStringLiteral("cy200:3")}));
    EXPECT_EQ(s->count(4, may), 3);
    EXPECT_EQ(rows(s->page(4, best, 0, 10)), (QStringList{QStringLiteral("bob300:1"), QStringLiteral("ann300:1"), QStringLiteral("cy200:3")}));
    EXPECT_EQ(rows(s->page(4, best, 1, 1)), QStringList{QStringLiteral("ann300:1")});
    EXPECT_EQ(s->count(4, best), 3);
    EXPECT_EQ(s->count(3, best), 0);
    EXPECT_TRUE(s->page(4, mayBest, 3, 10).isEmpty());

    // Around cy in May: two above, none below; ann's 100 is on no board but
    // every entry's.
    const auto view = s->entryView(ids.value(QStringLiteral("cy200")), mayBest, 5, 5);
    ASSERT_TRUE(view) << s->lastError().toStdString();
    EXPECT_EQ(view->entry.rank, 3);
    EXPECT_EQ(view->total, 3);
    EXPECT_EQ(rows(view->around), (QStringList{QStringLiteral("bob300:1"), QStringLiteral("ann300:1"), QStringLiteral("cy200:3")}));
    const auto off = s->entryView(ids.value(QStringLiteral("ann100")), best, 5, 5);
    ASSERT_TRUE(off) << s->lastError().toStdString();
    EXPECT_EQ(off->entry.rank, 0);
    EXPECT_TRUE(off->around.isEmpty());
    EXPECT_EQ(off->entry.entry.Name, u"ann");
    EXPECT_FALSE(s->entryView(999999, best, 5, 5));
    EXPECT_TRUE(s->lastError().isEmpty());
}

// Many names with several entries each, equal scores, held entries and
// three months: every board's pages, totals and entry views agree with a
// ranking worked out here from the list of entries.
TYPED_TEST(StoreTest, BoardsAgreeWithTheirRankingWorkedOutFromEveryEntry)
{
    auto s = this->openStore();
    QDateTime at;
    s->setClock([&at] { return at; });
    QRandomGenerator random(20261216);
    QList<Entry> all;
    for (int i = 0; i < 160; ++i) {
        const int kind = i % 9 == 0 ? 3 : 4;
        const QString name = QStringLiteral("p%1").arg(random.bounded(14));
        // Few scores, so that many are equal; some below zero.
        const int score = 100 * int(random.bounded(12)) - 200;
        at = QDateTime(QDate(2026, 4 + int(random.bounded(3)), 1 + int(random.bounded(28))), QTime(12, 0), Qt::UTC);
        NewEntry e = Make(kind, name, score, QStringLiteral("r%1").arg(i));
        e.Held = random.bounded(10) == 0;
        const auto added = s->add(e);
        ASSERT_TRUE(added) << s->lastError().toStdString();
        all.append(added->entry);
    }

    const QString may = QStringLiteral("2026-05-01T00:00:00.000Z");
    const QString june = QStringLiteral("2026-06-01T00:00:00.000Z");
    const Store::Board boards[] = {
        {true, {}, {}}, {true, may, june}, {false, may, june}, {true, may, {}}, {false, {}, june}, {false, {}, {}},
    };
    for (const Store::Board &board : boards) {
        for (const int kind : {4, 3}) {
            SCOPED_TRACE(QStringLiteral("kind %1, %2 from '%3' to '%4'")
                             .arg(kind)
                             .arg(board.bestPerPlayer ? u"best per player" : u"every entry", board.from, board.to)
                             .toStdString());
            // The board worked out here: the pool, then each name's best
            // (the highest score, the earliest of equal ones).
            QList<Entry> expected;
            for (const Entry &e : all) {
                const QString registered = e.Registered.toString(Qt::ISODateWithMs);
                if (e.Kind == kind && !e.Held && (board.from.isEmpty() || registered >= board.from)
                    && (board.to.isEmpty() || registered < board.to))
                    expected.append(e);
            }
            const auto before = [](const Entry &a, const Entry &b) {
                return a.Score != b.Score ? a.Score > b.Score : a.Id < b.Id;
            };
            std::sort(expected.begin(), expected.end(), before);
            if (board.bestPerPlayer) {
                QSet<QString> seen;
                expected.removeIf([&seen](const Entry &e) {
                    const bool again = seen.contains(e.Name);
                    seen.insert(e.Name);
                    return again;
                });
            }
            QList<int> ranks;
            for (qsizetype i = 0; i < expected.size(); ++i)
                ranks.append(i > 0 && expected[i].Score == expected[i - 1].Score ? ranks.back() : int(i + 1));
            const auto described = [](const Entry &e, int rank) {
                return QStringLiteral("%1:%2:%3").arg(e.Id).arg(e.Score).arg(rank);
            };
            QStringList want;
            for (qsizetype i = 0; i < expected.size(); ++i)
                want << described(expected[i], ranks[i]);

            EXPECT_EQ(s->count(kind, board), expected.size()) << s->lastError().toStdString();
            QStringList paged;
            for (int offset = 0; offset <= expected.size(); offset += 7)
                for (const Store::Ranked &r : s->page(kind, board, offset, 7))
                    paged << described(r.entry, r.rank);
            EXPECT_EQ(paged, want);

            for (const Entry &e : all) {
                if (e.Kind != kind)
                    continue;
                const auto view = s->entryView(e.Id, board, 3, 2);
                ASSERT_TRUE(view) << s->lastError().toStdString();
                EXPECT_EQ(view->total, expected.size());
                EXPECT_EQ(view->entry.entry.Id, e.Id);
                const qsizetype at = std::find_if(expected.cbegin(), expected.cend(),
                                                  [&e](const Entry &x) { return x.Id == e.Id; })
                    - expected.cbegin();
                QStringList around;
                for (const Store::Ranked &r : view->around)
                    around << described(r.entry, r.rank);
                if (at == expected.size()) {
                    EXPECT_EQ(view->entry.rank, 0) << e.Id;
                    EXPECT_TRUE(around.isEmpty()) << e.Id;
                } else {
                    EXPECT_EQ(view->entry.rank, ranks[at]) << e.Id;
                    const qsizetype first = std::max<qsizetype>(at - 3, 0);
                    EXPECT_EQ(around, want.mid(first, std::min<qsizetype>(at + 3, want.size()) - first)) << e.Id;
                }
            }
        }
    }
}
} // namespace storetest
