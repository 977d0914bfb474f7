/*
 * Runs one set of checks on Store against every database kind the typed fixture is instantiated
 * for, with TestFixture::Postgres telling them apart. A typical test opens a connection on the
 * fixture's target, adds entries made by Make, and compares ranks, pages, views and stored fields
 * with values worked out independently of the database. Several tests open further connections or
 * threads on the same target, so the database is the only state those share. Store reports failure
 * through empty optionals, false, -1 or empty lists together with lastError(), so results are
 * asserted before they are dereferenced and the error text is streamed into the failure message.
 */
#include "StoreFixture.h"

#include "MadeGames.h"
#include "server/GameKeys.h"
#include "server/KeyBackfill.h"

// The store's schema, entries, ranks, pages, moderation and changes.
namespace storetest {

// The inner scope destroys the first connection before the second is opened. What the second one
// finds must therefore come from the database and not from anything the first object kept in
// memory. The id is carried across in a variable outside both scopes.
TYPED_TEST(StoreTest, FreshDatabaseGetsTheSchemaAndKeepsItsEntries)
{
    qint64 id = 0;
    {
        auto s = this->openStore();
        EXPECT_EQ(s->isPostgres(), TestFixture::Postgres);
        EXPECT_EQ(s->schemaVersion(), Store::SchemaVersion);
        EXPECT_TRUE(s->ping());
        const auto added = s->add(Make(4, QStringLiteral("alice"), 120));
        ASSERT_TRUE(added) << s->lastError().toStdString();
        id = added->entry.Id;
    }
    auto s = this->openStore();
    EXPECT_EQ(s->schemaVersion(), Store::SchemaVersion);
    const auto found = s->find(id);
    ASSERT_TRUE(found) << s->lastError().toStdString();
    ExpectStoredAsSent(*found, Make(4, QStringLiteral("alice"), 120));
    EXPECT_EQ(s->count(4), 1);
}

// The version row is overwritten through a store that is already open, because the version is
// judged on opening. The next store must refuse at open() and name the version it found, so
// whoever reads the message can tell which database is too new.
TYPED_TEST(StoreTest, RefusesADatabaseFromANewerProgram)
{
    {
        auto s = this->openStore();
        ASSERT_TRUE(s->add(Make(4, QStringLiteral("alice"), 120)));
        TestFixture::Exec(*s, QStringLiteral("UPDATE schema_version SET version = 99"));
    }
    Store s;
    EXPECT_FALSE(s.open(this->target));
    EXPECT_TRUE(s.lastError().contains(QStringLiteral("99"))) << s.lastError().toStdString();
    // A store whose open() failed can still be called: add() must come back empty with an error
    // set. Callers may thus handle a refused database in the same way as a failed statement.
    EXPECT_FALSE(s.add(Make(4, QStringLiteral("bob"), 100)));
    EXPECT_FALSE(s.lastError().isEmpty());
}

TYPED_TEST(StoreTest, ALaterProgramsStepIsAppliedThenThisProgramRefusesTheDatabase)
{
    qint64 id = 0;
    {
        auto s = this->openStore();
        const auto added = s->add(Make(4, QStringLiteral("alice"), 120));
        ASSERT_TRUE(added) << s->lastError().toStdString();
        id = added->entry.Id;
    }
    // The extra step is numbered one past the program's own version, whatever that is, so the test
    // keeps working when steps are added to the real list.
    const int later = Store::SchemaVersion + 1;
    QList<server::SchemaStep> steps = server::SchemaSteps();
    // Both statement lists hold the same ALTER TABLE, so the step has the same effect whichever of
    // them is run. The new column is nullable and has no default, which lets rows stored earlier
    // stay valid and lets inserts that do not name it succeed.
    steps.append({later,
                  {QStringLiteral("ALTER TABLE entries ADD COLUMN note TEXT")},
                  {QStringLiteral("ALTER TABLE entries ADD COLUMN note TEXT")}});
    {
        Store s(steps);
        ASSERT_TRUE(s.open(this->target)) << s.lastError().toStdString();
        EXPECT_EQ(s.schemaVersion(), later);
        const auto found = s.find(id);
        ASSERT_TRUE(found) << s.lastError().toStdString();
        ExpectStoredAsSent(*found, Make(4, QStringLiteral("alice"), 120));
        // This insert knows nothing of the added column and must still work. The UPDATE after it
        // names the column, so it can only succeed if the step's statement really ran and was not
        // merely counted in the version.
        ASSERT_TRUE(s.add(Make(4, QStringLiteral("bob"), 100))) << s.lastError().toStdString();
        TestFixture::Exec(s, QStringLiteral("UPDATE entries SET note = 'n'"));
    }
    // A store built without the extra step has a list that ends one version lower, so the same
    // database is now too new for it. The refusal must also leave ping() false.
    Store s;
    EXPECT_FALSE(s.open(this->target));
    EXPECT_TRUE(s.lastError().contains(QString::number(later))) << s.lastError().toStdString();
    EXPECT_FALSE(s.ping());
}

TYPED_TEST(StoreTest, AddStoresARecordOnceAndReturnsTheStoredEntry)
{
    auto s = this->openStore();
    // The two clock readings enclose the call, so the registration time must lie between them.
    // Equality is allowed at both ends because all of it can happen within one millisecond, the
    // resolution of QDateTime.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const NewEntry first = Make(4, QStringLiteral("alice"), 120, QStringLiteral("REC1"));
    const auto a = s->add(first);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(a) << s->lastError().toStdString();
    EXPECT_TRUE(a->created);
    EXPECT_GT(a->entry.Id, 0);
    ExpectStoredAsSent(a->entry, first);
    // Comparing two QDateTime values compares moments, whatever their time specs, so the two
    // checks below would also pass for a local time. The UTC spec needs this check of its own.
    EXPECT_EQ(a->entry.Registered.timeSpec(), Qt::UTC);
    EXPECT_LE(before, a->entry.Registered);
    EXPECT_GE(after, a->entry.Registered);
    EXPECT_EQ(RankAndTotal(*s, a->entry.Id), std::pair(1, 1));

    // The same kind, name and record again, sent with other figures: the
    // first one stays and comes back.
    NewEntry again = first;
    again.Score = 999;
    again.Url = QStringLiteral("http://other.example/");
    const auto b = s->add(again);
    ASSERT_TRUE(b) << s->lastError().toStdString();
    // A repeat is a success and not an error: the optional is filled and only created tells the
    // two cases apart. The changed score of 999 must not reach the stored row, which the
    // comparison with the first entry shows.
    EXPECT_FALSE(b->created);
    ExpectSameEntry(b->entry, a->entry);
    EXPECT_EQ(RankAndTotal(*s, b->entry.Id), std::pair(1, 1));

    // Texts left null are stored as empty texts.
    NewEntry bare;
    bare.Kind = 3;
    bare.Name = QStringLiteral("bare");
    bare.Record = QStringLiteral("R");
    const auto c = s->add(bare);
    ASSERT_TRUE(c) << s->lastError().toStdString();
    EXPECT_TRUE(c->entry.Url.isEmpty());
    EXPECT_TRUE(c->entry.Speed.isEmpty());
    EXPECT_TRUE(c->entry.RecordTime.isEmpty());

    // Any one of the three differing makes a new entry.
    const NewEntry others[] = {
        Make(3, QStringLiteral("alice"), 120, QStringLiteral("REC1")),
        Make(4, QStringLiteral("bob"), 120, QStringLiteral("REC1")),
        Make(4, QStringLiteral("alice"), 120, QStringLiteral("REC2")),
    };
    for (const NewEntry &e : others) {
        const auto r = s->add(e);
        ASSERT_TRUE(r) << s->lastError().toStdString();
        EXPECT_TRUE(r->created) << e.Kind << ' ' << e.Name.toStdString() << ' ' << e.Record.toStdString();
        EXPECT_NE(r->entry.Id, a->entry.Id);
    }
    // Kind 4 holds alice with REC1, bob with REC1 and alice with REC2. Kind 3 holds the bare entry
    // and alice with REC1. The repeated add must not appear in either count.
    EXPECT_EQ(s->count(4), 3);
    EXPECT_EQ(s->count(3), 2);
}

TYPED_TEST(StoreTest, EqualScoresShareARank)
{
    auto s = this->openStore();
    // Higher scores of the other kind must not count.
    ASSERT_TRUE(s->add(Make(3, QStringLiteral("three"), 500)));

    struct Step {
        const char *name;
        int score;
        int rank;
        int total;
    };
    // A rank is one more than the number of strictly higher scores of the same kind. When c
    // arrives with 90, only a's 100 is above it, so it is second of three although b has 90 as
    // well. When d arrives with 80, three scores are above it, so it is fourth of four and rank 3
    // is skipped.
    const Step steps[] = {{"b", 90, 1, 1}, {"a", 100, 1, 2}, {"c", 90, 2, 3}, {"d", 80, 4, 4}};
    std::vector<Entry> stored;
    for (const Step &step : steps) {
        const auto r = s->add(Make(4, QString::fromLatin1(step.name), step.score));
        ASSERT_TRUE(r) << s->lastError().toStdString();
        EXPECT_EQ(RankAndTotal(*s, r->entry.Id), std::pair(step.rank, step.total)) << step.name;
        stored.push_back(r->entry);
    }

    const auto page = s->page(4, 0, 10);
    ASSERT_EQ(page.size(), 4);
    // Entries b and c share rank 2, and b comes first because it was registered first. The rank
    // from the page and the rank looked up for a single entry are both checked, as the two must
    // agree.
    const char *order[] = {"a", "b", "c", "d"};
    const int ranks[] = {1, 2, 2, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page[i].entry.Name, QString::fromLatin1(order[i])) << i;
        EXPECT_EQ(page[i].rank, ranks[i]) << i;
        EXPECT_EQ(RankAndTotal(*s, page[i].entry.Id).first, ranks[i]) << i;
    }
    // A score between two others ranks below the higher one only.
    const auto x = s->add(Make(4, QStringLiteral("x"), 95));
    ASSERT_TRUE(x) << s->lastError().toStdString();
    // Of the scores 100, 90, 90 and 80 only the 100 is above 95, so x is second of five. The two
    // entries with 90 move down to rank 3 without being touched, since ranks depend on the other
    // rows.
    EXPECT_EQ(RankAndTotal(*s, x->entry.Id), std::pair(2, 5));
}

// A ranking with ties at every place a page can start or end, and a few
// entries of the other kind mixed in.
std::vector<Store::Ranked> FillRanking(Store &s)
{
    // Sorted, these twelve scores give 100 at position 0, 90 at 1, 70 at 2 to 5, 50 at 6 to 8, 30
    // at 9 and 10, and 10 at 11. The ranks are then 1, 2, four times 3, three times 7, twice 10,
    // and 12. The cases of the paging test are chosen for this layout, so changing the scores
    // means choosing them again.
    const int scores[] = {50, 70, 70, 70, 30, 90, 70, 10, 30, 50, 50, 100};
    std::vector<Entry> added;
    int n = 0;
    for (int score : scores) {
        const auto r = s.add(Make(4, QStringLiteral("p%1").arg(n++), score));
        // A function that returns a value cannot use the ASSERT macros, which return without one.
        // A failed add is therefore recorded as a failure and left out of the expected ranking.
        EXPECT_TRUE(r) << s.lastError().toStdString();
        if (r)
            added.push_back(r->entry);
        // Each entry of the other kind scores five more than its neighbour here, so a query that
        // forgot to filter by kind would show foreign rows and shifted ranks.
        EXPECT_TRUE(s.add(Make(3, QStringLiteral("q%1").arg(n), score + 5)));
    }
    // The expected order: score high to low, then registration (id) order.
    std::stable_sort(added.begin(), added.end(), [](const Entry &a, const Entry &b) {
        return a.Score != b.Score ? a.Score > b.Score : a.Id < b.Id;
    });
    std::vector<Store::Ranked> ranked;
    for (const Entry &e : added) {
        // The expected rank is counted straight from its definition, strictly higher scores plus
        // one, and not taken from the position. The three entries with 50 have six higher ones and
        // all get rank 7, although they stand at positions 6, 7 and 8.
        const auto higher = std::count_if(added.begin(), added.end(),
                                          [&](const Entry &o) { return o.Score > e.Score; });
        ranked.push_back({e, int(higher) + 1});
    }
    return ranked;
}

void ExpectRows(const QList<Store::Ranked> &got, const std::vector<Store::Ranked> &all,
                qsizetype from, qsizetype to)
{
    // Compares the rows with the half-open range from `from` up to but not including `to`; a range
    // that ends before it starts counts as empty. The size must be asserted first, since the loop
    // indexes the expected rows by the size received. The ASSERT leaves only this helper, so the
    // calling test goes on to its next case.
    ASSERT_EQ(got.size(), std::max<qsizetype>(to - from, 0));
    for (qsizetype i = 0; i < got.size(); ++i) {
        const Store::Ranked &want = all[size_t(from + i)];
        EXPECT_EQ(got[i].entry.Id, want.entry.Id) << "row " << i;
        EXPECT_EQ(got[i].entry.Score, want.entry.Score) << "row " << i;
        EXPECT_EQ(got[i].rank, want.rank) << "row " << i;
    }
}

TYPED_TEST(StoreTest, PagesFollowTheRanking)
{
    auto s = this->openStore();
    const auto all = FillRanking(*s);
    const qsizetype n = qsizetype(all.size());

    struct Case {
        int offset;
        int limit;
    };
    // Starts inside a group of equal scores (2, 3, 9), at its first row (1,
    // 6), the last rows, past the end, and limits that yield nothing.
    const Case cases[] = {{0, 100}, {0, 3}, {2, 3}, {3, 2}, {1, 4}, {6, 5},
                          {9, 2}, {11, 5}, {12, 5}, {50, 5}, {0, 0}, {-3, 2}, {3, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " limit " << c.limit);
        const auto page = s->page(4, c.offset, c.limit);
        // A negative offset counts as zero and an offset past the end is cut to the number of
        // rows. For offset -3 and limit 2 the expected rows are 0 and 1; for offset 11 and limit 5
        // it is the last row alone; for offset 12 nothing is left.
        const qsizetype from = std::min<qsizetype>(std::max(c.offset, 0), n);
        const qsizetype to = c.limit <= 0 ? from : std::min<qsizetype>(from + c.limit, n);
        ExpectRows(page, all, from, to);
    }
    // A kind without entries gives an empty page and no error. The empty error text is what
    // separates this case from a query that failed, which also returns an empty page.
    EXPECT_TRUE(s->page(7, 0, 10).isEmpty());
    EXPECT_TRUE(s->lastError().isEmpty()) << s->lastError().toStdString();
}

TYPED_TEST(StoreTest, AroundShowsTheNeighboursInRankingOrder)
{
    auto s = this->openStore();
    const auto all = FillRanking(*s);
    const qsizetype n = qsizetype(all.size());

    // The spans cover the entry alone, equal and unequal sides, more neighbours than there are
    // rows, and negative counts, which are expected to act as zero.
    const std::pair<int, int> spans[] = {{0, 0}, {2, 2}, {5, 1}, {1, 5}, {20, 20}, {-1, -1}};
    for (qsizetype p = 0; p < n; ++p) {
        for (const auto &[before, after] : spans) {
            SCOPED_TRACE(testing::Message() << "position " << p << " before " << before
                                            << " after " << after);
            const auto view = s->entryView(all[size_t(p)].entry.Id, kEveryEntry, before, after);
            ASSERT_TRUE(view) << s->lastError().toStdString();
            // The window is cut at both ends of the ranking and never shifted to make up the
            // number. At position 0 with two before and two after, rows 0 to 2 are expected, three
            // and not five. At position 11 with five before and one after, rows 6 to 11 are.
            const qsizetype from = std::max<qsizetype>(p - std::max(before, 0), 0);
            const qsizetype to = std::min<qsizetype>(p + std::max(after, 0) + 1, n);
            ExpectRows(view->around, all, from, to);
        }
    }
    // An id that does not exist gives an empty result with no error, so callers can tell a missing
    // entry from a failed read.
    EXPECT_FALSE(s->entryView(987654, kEveryEntry, 3, 3));
    EXPECT_TRUE(s->lastError().isEmpty()) << s->lastError().toStdString();
}

TYPED_TEST(StoreTest, EntryViewIsTheEntrysRankTotalAndNeighbours)
{
    auto s = this->openStore();
    const auto all = FillRanking(*s);
    for (const Store::Ranked &r : all) {
        const auto view = s->entryView(r.entry.Id, kEveryEntry, 2, 3);
        ASSERT_TRUE(view) << s->lastError().toStdString();
        ExpectSameEntry(view->entry.entry, r.entry);
        EXPECT_EQ(view->entry.rank, r.rank);
        // The total counts only entries of the same kind. FillRanking stores as many of the other
        // kind, so a total over both would be 24 instead of 12.
        EXPECT_EQ(view->total, qsizetype(all.size()));
    }
    EXPECT_FALSE(s->entryView(987654, kEveryEntry, 3, 3));
    EXPECT_TRUE(s->lastError().isEmpty()) << s->lastError().toStdString();
}

// The entry page's figures come from one read: while another connection
// registers entries above and below, every view still agrees with itself.
TYPED_TEST(StoreTest, EntryViewAgreesWithItselfWhileOthersRegister)
{
    // The watched entry has score 0, with positive scores going above it and negative ones below.
    // Its rank, its total and both neighbour groups therefore keep moving while the reader looks.
    // A view put together from several reads at different moments could show a rank that does not
    // fit its own rows.
    auto s = this->openStore();
    const auto watched = s->add(Make(4, QStringLiteral("watched"), 0));
    ASSERT_TRUE(watched) << s->lastError().toStdString();
    constexpr int Adds = 1000;
    constexpr int Side = 3;

    // The error text is shared without a lock. Only the writer thread touches it while it runs,
    // and this thread reads it after wait() has returned. The atomic flag is the one thing both
    // use at the same time.
    QString writerError;
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> writer(QThread::create([&] {
        // The writer's store is created inside the thread because a Qt SQL connection may only be
        // used from the thread that created it.
        Store w;
        if (!w.open(this->target)) {
            writerError = w.lastError();
        } else {
            // Distinct scores, alternately above and below the watched entry.
            for (int i = 1; i <= Adds && writerError.isEmpty(); ++i) {
                // Odd numbers give 1, 3, 5 up to 999 and even ones give -2, -4 down to -1000. That
                // makes 500 entries on each side of the watched one and no two equal scores, which
                // the check of consecutive ranks relies on.
                const int score = i % 2 ? i : -i;
                if (!w.add(Make(4, QStringLiteral("w%1").arg(i), score)))
                    writerError = w.lastError();
            }
        }
        // The flag is set on every path through the thread, also when opening or adding failed.
        // Without that the reading loop would go on for ever after an error in the writer.
        done = true;
    }));
    writer->start();

    // Checks one view; the reading stops at the first that disagrees (the
    // writer is joined either way).
    const auto agrees = [&](const Store::EntryView &v) {
        const auto &rows = v.around;
        const auto self = std::find_if(rows.begin(), rows.end(), [&](const Store::Ranked &r) {
            return r.entry.Id == watched->entry.Id;
        });
        // The watched entry must be among its own neighbours. Returning here also keeps the lines
        // below from using the end iterator, and ensures that rows.first() and rows.last() are
        // called on a list that is not empty.
        if (self == rows.end())
            return false;
        // The rows on either side are counted from the position of the watched entry. With three
        // asked for on each side and an entry ranked second, one row stands above it, which is
        // right only because that row has rank 1.
        const qsizetype above = self - rows.begin();
        const qsizetype below = rows.end() - self - 1;
        bool ok = self->rank == v.entry.rank && v.entry.rank <= v.total;
        // Distinct scores: ranks count up one by one.
        for (qsizetype i = 1; i < rows.size(); ++i)
            ok = ok && rows[i].rank == rows[i - 1].rank + 1;
        // Fewer neighbours than asked for only at either end of the ranking.
        ok = ok && (above == Side || rows.first().rank == 1);
        ok = ok && (below == Side || rows.last().rank == v.total);
        return ok;
    };
    int views = 0;
    // At least one view is read even if the writer finishes before the loop starts, so the test
    // cannot pass without having checked anything.
    while (!done || views == 0) {
        const auto v = s->entryView(watched->entry.Id, kEveryEntry, Side, Side);
        ++views;
        if (!v) {
            // Failures in this loop are recorded and then left by break. A fatal assertion would
            // return from the test and destroy the thread object and the captured variables while
            // the writer may still be using them.
            ADD_FAILURE() << "view " << views << ": " << s->lastError().toStdString();
            break;
        }
        if (!agrees(*v)) {
            ADD_FAILURE() << "view " << views << " disagrees: rank " << v->entry.rank << " of "
                          << v->total << ", " << v->around.size() << " rows from rank "
                          << (v->around.isEmpty() ? 0 : v->around.first().rank);
            break;
        }
    }
    ASSERT_TRUE(writer->wait(QDeadlineTimer(120000)));
    EXPECT_TRUE(writerError.isEmpty()) << writerError.toStdString();
    const auto last = s->entryView(watched->entry.Id, kEveryEntry, Side, Side);
    ASSERT_TRUE(last);
    // The final figures are exact: 1000 additions and the watched entry make 1001, and the 500
    // positive scores put it at rank 501.
    EXPECT_EQ(last->total, Adds + 1);
    EXPECT_EQ(last->entry.rank, Adds / 2 + 1);
}

TYPED_TEST(StoreTest, HostileTextsAreStoredExactly)
{
    auto s = this->openStore();
    // The texts hold quotes and statement ends that would break SQL put together by hand, marks
    // that drivers take for placeholders, markup, line breaks and outer spaces that a careless
    // step might trim. The four Japanese characters each end in the backslash byte when encoded as
    // Shift-JIS, and the emoji needs two UTF-16 units. The \x00 is four ordinary characters here,
    // not a null character.
    const QString texts[] = {
        QStringLiteral("O'Brien \"quoted\" `ticks` ''"),
        QStringLiteral("'); DROP TABLE entries;--"),
        QStringLiteral("\"; DELETE FROM entries WHERE 1=1; --"),
        QStringLiteral("<script>alert('x')</script>&amp;"),
        QStringLiteral("表ソ能申 Ω \u00e9\u0301 \U0001F600"),
        QStringLiteral("back\\slash \\' \\\\ \\x00"),
        QStringLiteral(":name ? $1 %s %1 ::text"),
        QStringLiteral("  spaces around  "),
        QStringLiteral("tab\tnew\nline\rend"),
        QStringLiteral("http://example.com/") + QString(100 - 19, u'a'),
        QStringLiteral(""),
    };
    // The prefix is 19 characters long and 81 letters follow it. The check is tied to index 9, so
    // it has to move with that text if the array is reordered.
    ASSERT_EQ(texts[9].size(), 100);

    std::vector<std::pair<qint64, NewEntry>> sent;
    int score = 1;
    for (const QString &t : texts) {
        // The suffix gives each entry a record that is not empty, even the one made from the empty
        // text, and puts the difficult characters into the record too. The other text fields set
        // below take the text as it is.
        NewEntry e = Make(4, t, score++, t + QStringLiteral("|record"));
        e.Url = t;
        e.Speed = t;
        e.RecordTime = t;
        const auto r = s->add(e);
        ASSERT_TRUE(r) << s->lastError().toStdString();
        EXPECT_TRUE(r->created);
        ExpectStoredAsSent(r->entry, e);
        sent.emplace_back(r->entry.Id, e);
    }

    const auto listed = s->list(std::nullopt, 0, 100);
    ASSERT_EQ(listed.size(), qsizetype(sent.size()));
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        const auto found = s->find(sent[i].first);
        ASSERT_TRUE(found) << s->lastError().toStdString();
        ExpectStoredAsSent(*found, sent[i].second);
        // Entries were added in the order of the array and the list comes in id order, so row i of
        // the list must be the same entry as the one found by its id. Both ways of reading have to
        // return the same texts.
        ExpectSameEntry(listed[qsizetype(i)], *found);
    }
    EXPECT_EQ(s->count(4), int(sent.size()));
}

TYPED_TEST(StoreTest, ListAndRemove)
{
    auto s = this->openStore();
    std::vector<qint64> ids;
    for (int i = 0; i < 6; ++i) {
        // Even numbers go to kind 4 with scores 0, 20 and 40, odd ones to kind 3 with 10, 30 and
        // 50. The two kinds alternate in id order, so a filter and an offset applied in the wrong
        // order give other ids.
        const auto r = s->add(Make(i % 2 ? 3 : 4, QStringLiteral("n%1").arg(i), 10 * i));
        ASSERT_TRUE(r) << s->lastError().toStdString();
        ids.push_back(r->entry.Id);
    }
    auto idsOf = [](const QList<Entry> &rows) {
        std::vector<qint64> out;
        for (const Entry &e : rows)
            out.push_back(e.Id);
        return out;
    };
    EXPECT_EQ(idsOf(s->list(std::nullopt, 0, 100)), ids);
    EXPECT_EQ(idsOf(s->list(std::nullopt, 2, 3)), (std::vector<qint64>{ids[2], ids[3], ids[4]}));
    EXPECT_EQ(idsOf(s->list(4, 0, 100)), (std::vector<qint64>{ids[0], ids[2], ids[4]}));
    // Kind 3 holds ids 1, 3 and 5 of the vector. Skipping one and taking one gives ids[3], which
    // shows that the offset counts rows left after the filter.
    EXPECT_EQ(idsOf(s->list(3, 1, 1)), (std::vector<qint64>{ids[3]}));
    EXPECT_TRUE(s->list(4, 0, 0).isEmpty());

    EXPECT_TRUE(s->remove(ids[2]));
    EXPECT_FALSE(s->find(ids[2]));
    EXPECT_TRUE(s->lastError().isEmpty()) << s->lastError().toStdString();
    EXPECT_EQ(s->count(4), 2);
    EXPECT_EQ(idsOf(s->list(4, 0, 100)), (std::vector<qint64>{ids[0], ids[4]}));
    const auto page = s->page(4, 0, 10);
    ASSERT_EQ(page.size(), 2);
    // A list runs by id but a page runs by score, so the same two entries come in the opposite
    // order here: 40 before 0.
    EXPECT_EQ(page[0].entry.Id, ids[4]);
    EXPECT_EQ(page[1].entry.Id, ids[0]);
    // Removing the same entry twice returns false the second time, since no row was left to
    // delete.
    EXPECT_FALSE(s->remove(ids[2]));

    // A removed entry's id is not given to a later one.
    const auto last = s->add(Make(4, QStringLiteral("late"), 1));
    ASSERT_TRUE(s->remove(ids.back()));
    const auto later = s->add(Make(4, QStringLiteral("later"), 1));
    ASSERT_TRUE(last && later);
    // The entry "late" has the highest id when the one before it is removed, which leaves a gap
    // just below. The next entry must go above "late" and not into the gap.
    EXPECT_GT(later->entry.Id, last->entry.Id);
    EXPECT_NE(later->entry.Id, ids.back());
}

TYPED_TEST(StoreTest, HeldEntriesStayOffTheBoardsUntilApproved)
{
    auto s = this->openStore();
    const auto low = s->add(Make(4, QStringLiteral("low"), 10));
    NewEntry suspicious = Make(4, QStringLiteral("bot"), 900);
    suspicious.Held = true;
    suspicious.HeldReason = QStringLiteral("fast answers right too often");
    suspicious.Answers = QStringLiteral("AAAA");
    suspicious.Verified = true;
    suspicious.Interference = 12.5;
    const auto held = s->add(suspicious);
    const auto high = s->add(Make(4, QStringLiteral("high"), 100));
    ASSERT_TRUE(low && held && high) << s->lastError().toStdString();

    // Stored as sent, but on no board: not counted, not ranked, no one's neighbour.
    const auto stored = s->find(held->entry.Id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->Held);
    EXPECT_TRUE(stored->Verified);
    EXPECT_EQ(stored->HeldReason, suspicious.HeldReason);
    EXPECT_EQ(stored->Answers, suspicious.Answers);
    EXPECT_EQ(stored->Interference, std::optional<double>(12.5));
    // An entry sent without an interference figure must come back without one. A missing value
    // stored as 0 would look like a measured zero.
    EXPECT_FALSE(s->find(low->entry.Id)->Interference);
    EXPECT_EQ(s->count(4), 2);
    const auto page = s->page(4, 0, 10);
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].entry.Id, high->entry.Id);
    EXPECT_EQ(page[0].rank, 1);
    // The held entry's 900 is above both shown scores. If it counted, "high" would be second of
    // three instead of first of two, and the view below would have three rows instead of two.
    EXPECT_EQ(RankAndTotal(*s, high->entry.Id), std::pair(1, 2));
    const auto view = s->entryView(low->entry.Id, kEveryEntry, 5, 5);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->around.size(), 2);
    ASSERT_EQ(s->held(0, 10).size(), 1);
    EXPECT_EQ(s->held(0, 10).first().Id, held->entry.Id);

    // Approved, it takes its place; a second approval changes nothing.
    const qint64 stamp = s->changeStamp();
    EXPECT_TRUE(s->approve(held->entry.Id));
    EXPECT_NE(s->changeStamp(), stamp);
    // approve() returns true only when it releases a held entry. It returns false here for one
    // already approved, and on the next line for one that was never held.
    EXPECT_FALSE(s->approve(held->entry.Id));
    EXPECT_FALSE(s->approve(low->entry.Id));
    EXPECT_TRUE(s->held(0, 10).isEmpty());
    EXPECT_EQ(s->count(4), 3);
    EXPECT_EQ(s->page(4, 0, 10).first().entry.Id, held->entry.Id);
}

TYPED_TEST(StoreTest, ChangeStampMovesOnlyWithChanges)
{
    auto s = this->openStore();
    const auto a = s->add(Make(4, QStringLiteral("alice"), 10));
    ASSERT_TRUE(a);
    QCoreApplication::processEvents(); // own notifications, if any, arrive here
    const qint64 start = s->changeStamp();
    // Reading the stamp must not move it, or every comparison below would find a change where
    // there was none.
    EXPECT_EQ(s->changeStamp(), start);

    ASSERT_TRUE(s->add(Make(4, QStringLiteral("alice"), 10))); // a duplicate
    // The offset of 1000 makes an id that no entry here has. The duplicate add above it succeeds
    // without storing a row, so neither call may move the stamp.
    EXPECT_FALSE(s->remove(a->entry.Id + 1000));
    s->page(4, 0, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(s->changeStamp(), start);

    ASSERT_TRUE(s->add(Make(4, QStringLiteral("bob"), 10)));
    // The stamp is read straight after the add, without processing events first. A store must see
    // its own change at once and not wait for a notification to arrive.
    const qint64 afterAdd = s->changeStamp();
    EXPECT_NE(afterAdd, start);
    ASSERT_TRUE(s->remove(a->entry.Id));
    EXPECT_NE(s->changeStamp(), afterAdd);
}

TYPED_TEST(StoreTest, AnotherConnectionSeesChanges)
{
    auto a = this->openStore();
    auto b = this->openStore();
    // The spies are connected before anything is changed, because a QSignalSpy records only
    // signals emitted after it was created.
    QSignalSpy heardByB(b.get(), &Store::changedElsewhere);
    QSignalSpy heardByA(a.get(), &Store::changedElsewhere);

    // b has just read (a notification must not wait for its next query).
    EXPECT_TRUE(b->page(4, 0, 10).isEmpty());
    EXPECT_TRUE(b->ping());
    qint64 before = b->changeStamp();
    const auto added = a->add(Make(4, QStringLiteral("alice"), 10));
    ASSERT_TRUE(added) << a->lastError().toStdString();
    // The stamp was read before the other connection's add, so it is the baseline the helper gets
    // for the change. The second half repeats this with the roles exchanged and a fresh baseline,
    // since a's stamp is separate from b's.
    TestFixture::ExpectChangeSeen(*b, heardByB, before);
    const auto page = b->page(4, 0, 10);
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page[0].entry.Id, added->entry.Id);

    EXPECT_EQ(a->count(4), 1);
    before = a->changeStamp();
    ASSERT_TRUE(b->remove(added->entry.Id));
    TestFixture::ExpectChangeSeen(*a, heardByA, before);
    EXPECT_EQ(a->count(4), 0);
}

TYPED_TEST(StoreTest, ConcurrentAddsOfOneRecordStoreOneRow)
{
    // Instances of the service on one database, each with its own
    // connection, register the same games at the same moment.
    constexpr int Threads = 4;
    constexpr int Records = 25;
    // The vector has its full size before the threads start, and each thread writes only to the
    // map at its own index. No lock is needed, as nothing is resized or shared while they run.
    std::vector<std::map<int, std::pair<qint64, bool>>> byRecord(Threads); // id, created
    const auto errors = RunAtOnce(this->target, Threads, [&](Store &s, int t) -> QString {
        for (int i = 0; i < Records; ++i) {
            // The four threads start at records 0, 7, 14 and 21 and wrap round at 25, so each of
            // them still visits every record once. Thread 3 reaches record 0 at its fifth step,
            // since 4 + 21 is 25. Different starts mix first additions with repeats.
            const int r = (i + t * 7) % Records; // each thread starts elsewhere
            const auto added = s.add(Make(4, QStringLiteral("n%1").arg(r), r));
            if (!added)
                return s.lastError();
            byRecord[t][r] = {added->entry.Id, added->created};
        }
        return {};
    });
    ASSERT_TRUE(errors);
    // These checks come before the maps are read because at() throws for a missing key. A thread
    // that reported no error has stored all 25 results.
    for (const QString &e : *errors)
        ASSERT_TRUE(e.isEmpty()) << e.toStdString();
    for (int r = 0; r < Records; ++r) {
        int created = 0;
        for (const auto &o : byRecord) {
            // All threads must be given the same id for one record, and exactly one of them may be
            // told that it created the entry. The 100 additions then leave 25 rows.
            EXPECT_EQ(o.at(r).first, byRecord[0].at(r).first) << r;
            created += o.at(r).second ? 1 : 0;
        }
        EXPECT_EQ(created, 1) << "record " << r;
    }
    auto s = this->openStore();
    EXPECT_EQ(s->count(4), Records);
}

TYPED_TEST(StoreTest, RecordRulesOfInstancesAtOnceSeeEachOthersEntries)
{
    // Instances register at the same moment, one player's games, each
    // judged against the player's best shown score: each must see every
    // entry stored before its own, as if they had come one after the other.
    constexpr int Threads = 4;
    constexpr int Adds = 25;
    struct Seen {
        qint64 id;
        int score;
        std::optional<int> best;
    };
    std::vector<std::vector<Seen>> seen(Threads);
    const auto errors = RunAtOnce(this->target, Threads, [&](Store &s, int t) -> QString {
        for (int i = 0; i < Adds; ++i) {
            // The scores are distinct across threads and rise within each: thread 0 uses 1000,
            // 1004 and so on, thread 3 uses 1003, 1007 and so on up to 1099. Every entry stored
            // therefore has its own effect on which best later entries should have seen.
            const int score = 1000 + i * Threads + t;
            std::optional<int> best;
            NewEntry e = Make(4, QStringLiteral("one player"), score, QStringLiteral("t%1n%2").arg(t).arg(i));
            // The rule runs before add() returns, so the local variable captured by reference is
            // still alive and is filled by the time it is noted below. It stays empty if the
            // player had no entry yet.
            const auto added = s.add(e, [&best](NewEntry &, const RecordContext &c) {
                if (c.playerBest)
                    best = c.playerBest->Score;
            });
            if (!added)
                return s.lastError();
            seen[t].push_back({added->entry.Id, score, best});
        }
        return {};
    });
    ASSERT_TRUE(errors);
    for (const QString &e : *errors)
        ASSERT_TRUE(e.isEmpty()) << e.toStdString();

    // Ids follow the order the transactions stored them in.
    std::vector<Seen> all;
    for (const auto &s : seen)
        all.insert(all.end(), s.begin(), s.end());
    std::sort(all.begin(), all.end(), [](const Seen &a, const Seen &b) { return a.id < b.id; });
    std::optional<int> best;
    for (const Seen &s : all) {
        // Replays the additions in id order with a running maximum. If 1000, 1003 and 1001 were
        // stored in that order, the rules must have seen nothing, 1000 and 1003. An addition that
        // missed an entry another connection had just stored would have noted a lower best. The
        // comparison covers the empty first case as well.
        EXPECT_EQ(s.best, best) << "entry " << s.id << " with " << s.score;
        best = std::max(best.value_or(s.score), s.score);
    }
}

TYPED_TEST(StoreTest, AdditionsStoredTogetherAreEachJudgedAsIfAddedAlone)
{
    auto s = this->openStore();
    NewEntry owner = Make(4, QStringLiteral("owner"), 300);
    owner.GameKey = QStringLiteral("game-1");
    ASSERT_TRUE(s->add(owner));

    // Each rule notes the player's best it was given and holds a score over
    // twice it.
    std::vector<std::optional<int>> bests;
    // The vector records the calls in order, so it shows both what each addition was judged
    // against and that the rule ran once for each of them. The hold is decided from the same
    // figure: 1100 is over twice 500 and is held, 700 is not.
    const Store::RecordRule noteAndHold = [&bests](NewEntry &e, const RecordContext &c) {
        const std::optional<int> best = c.playerBest ? std::optional<int>(c.playerBest->Score) : std::nullopt;
        bests.push_back(best);
        e.Held = best && e.Score > 2 * *best;
    };
    NewEntry thief = Make(4, QStringLiteral("thief"), 300);
    thief.GameKey = owner.GameKey;
    NewEntry fresh = Make(4, QStringLiteral("p"), 700, QStringLiteral("fresh record"));
    fresh.GameKey = QStringLiteral("game-2");
    NewEntry sameGameAgain = Make(4, QStringLiteral("p"), 700, QStringLiteral("another record"));
    sameGameAgain.GameKey = fresh.GameKey;
    const std::vector<Store::Addition> batch = {
        {Make(4, QStringLiteral("p"), 500), noteAndHold},   // no best of p's: shown
        {Make(4, QStringLiteral("p"), 1100, QStringLiteral("b")), noteAndHold}, // best 500: held
        {Make(4, QStringLiteral("p"), 500), noteAndHold},   // the first again: the stored one
        {thief, noteAndHold},                                // the owner's game: taken
        {fresh, noteAndHold},                                // best 500: shown
        {sameGameAgain, noteAndHold},                        // fresh's game, its name: fresh's entry
        {Make(3, QStringLiteral("p"), 900), noteAndHold},    // another mode, no best of p's
    };
    const auto results = s->addAll(batch);
    ASSERT_EQ(results.size(), batch.size());
    for (const auto &r : results)
        ASSERT_TRUE(r) << s->lastError().toStdString();

    // The third addition still sees 500, as the held 1100 is not a best. The sixth sees 700,
    // because the fifth was stored and shown earlier in the same batch. The thief and the entry of
    // the other kind have nothing to be compared with. The rule is asked even for additions that
    // end up storing nothing.
    EXPECT_EQ(bests, (std::vector<std::optional<int>>{std::nullopt, 500, 500, std::nullopt, 500, 700, std::nullopt}));
    EXPECT_TRUE(results[0]->created);
    EXPECT_FALSE(results[0]->entry.Held);
    EXPECT_TRUE(results[1]->created);
    EXPECT_TRUE(results[1]->entry.Held);
    EXPECT_FALSE(results[2]->created);
    EXPECT_EQ(results[2]->entry.Id, results[0]->entry.Id);
    EXPECT_FALSE(results[3]->created);
    // A game key already held by another name marks the addition as taken and returns the owner's
    // entry. With the same name, as in results[5], the earlier entry comes back without that mark,
    // even though the record text differs.
    EXPECT_TRUE(results[3]->taken);
    EXPECT_EQ(results[3]->entry.Name, QStringLiteral("owner"));
    EXPECT_TRUE(results[4]->created);
    EXPECT_FALSE(results[5]->created);
    EXPECT_FALSE(results[5]->taken);
    EXPECT_EQ(results[5]->entry.Id, results[4]->entry.Id);
    EXPECT_TRUE(results[6]->created);
    // The ids follow the order of the batch, so entries with equal scores rank as they would if
    // they had been added one by one.
    EXPECT_LT(results[0]->entry.Id, results[1]->entry.Id);
    EXPECT_LT(results[4]->entry.Id, results[6]->entry.Id);
    // Shown: the owner, p's 500 and fresh; the 1100 is held.
    EXPECT_EQ(s->count(4), 3);
    EXPECT_EQ(s->held(0, 10).size(), 1);
    EXPECT_EQ(s->count(3), 1);
}

TYPED_TEST(StoreTest, AnAdditionTheDatabaseRefusesFailsAloneInItsBatch)
{
    auto s = this->openStore();
    // The database itself refuses one name, as a full disk or a broken
    // constraint would refuse an insert.
    QSqlQuery q(s->database());
    // PostgreSQL needs a function for the trigger to call, while SQLite takes the body inline. An
    // error inside a PostgreSQL transaction blocks all further statements until a rollback, at
    // least to a savepoint, so the neighbours in the batch survive only if the failed insert is
    // undone separately.
    if (s->isPostgres()) {
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE FUNCTION refuse_poison() RETURNS trigger AS $$ BEGIN"
                                          " IF NEW.name = 'poison' THEN RAISE EXCEPTION 'poison refused'; END IF;"
                                          " RETURN NEW; END $$ LANGUAGE plpgsql")))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse_poison BEFORE INSERT ON entries"
                                          " FOR EACH ROW EXECUTE FUNCTION refuse_poison()")))
            << q.lastError().text().toStdString();
    } else {
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse_poison BEFORE INSERT ON entries"
                                          " WHEN NEW.name = 'poison' BEGIN SELECT RAISE(ABORT, 'poison refused'); END")))
            << q.lastError().text().toStdString();
    }
    // Releases the statement before the store uses the same connection for the batch.
    q.finish();

    // The refused entry stands between two good ones, so the batch has to keep what came before
    // the failure and also go on after it. The empty braces are additions without a rule.
    const auto results = s->addAll({{Make(4, QStringLiteral("before"), 100), {}},
                                    {Make(4, QStringLiteral("poison"), 200), {}},
                                    {Make(4, QStringLiteral("after"), 300), {}}});
    ASSERT_EQ(results.size(), 3u);
    ASSERT_TRUE(results[0]);
    EXPECT_TRUE(results[0]->created);
    EXPECT_FALSE(results[1]);
    // The message of the failed addition must still be there after the call, although a later one
    // in the same batch succeeded.
    EXPECT_TRUE(s->lastError().contains(QStringLiteral("poison refused"))) << s->lastError().toStdString();
    ASSERT_TRUE(results[2]);
    EXPECT_TRUE(results[2]->created);
    EXPECT_EQ(s->count(4), 2);
    // Each stored entry is there once, as its result says.
    for (int i : {0, 2}) {
        // Looking the entries up by the returned ids matters because an entry that was stored,
        // undone and stored again could end up with another id than the one first reported.
        const auto stored = s->find(results[i]->entry.Id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->Name, results[i]->entry.Name);
    }
}

TYPED_TEST(StoreTest, TheRecordRuleMayHoldAnEntryAndIsAskedForAHeldOneToo)
{
    auto s = this->openStore();
    ASSERT_TRUE(s->add(Make(4, QStringLiteral("p"), 100)));
    // This score is of the other kind and must not count as the player's best. If it did, 500
    // would be measured against 900 and not be held.
    ASSERT_TRUE(s->add(Make(3, QStringLiteral("p"), 900)));
    int asked = 0;
    const auto holdAbove = [&asked](NewEntry &e, const RecordContext &c) {
        ++asked;
        if (c.playerBest && e.Score > c.playerBest->Score * 2) {
            const QString why = QStringLiteral("jump: %1 over %2").arg(e.Score).arg(c.playerBest->Score);
            // A reason given earlier is kept and the new one is added after a semicolon, so an
            // entry held on two grounds shows both.
            e.HeldReason = e.Held ? e.HeldReason + QStringLiteral("; ") + why : why;
            e.Held = true;
        }
    };
    const auto leap = s->add(Make(4, QStringLiteral("p"), 500, QStringLiteral("leap")), holdAbove);
    ASSERT_TRUE(leap) << s->lastError().toStdString();
    EXPECT_TRUE(leap->created);
    EXPECT_TRUE(leap->entry.Held);
    EXPECT_EQ(leap->entry.HeldReason, QStringLiteral("jump: 500 over 100"));
    const auto stored = s->find(leap->entry.Id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->Held);
    // What add() returned must match what was stored, including the fields the rule changed and
    // the registration time. A result filled in from the entry as it was before the rule ran would
    // fail here.
    EXPECT_EQ(stored->HeldReason, leap->entry.HeldReason);
    EXPECT_EQ(stored->Registered, leap->entry.Registered);
    ExpectStoredAsSent(*stored, Make(4, QStringLiteral("p"), 500, QStringLiteral("leap")));

    // The held entry is not the player's best: the next one is judged
    // against 100.
    const auto step = s->add(Make(4, QStringLiteral("p"), 180, QStringLiteral("step")), holdAbove);
    ASSERT_TRUE(step);
    EXPECT_FALSE(step->entry.Held);
    EXPECT_EQ(asked, 2);
    // An entry held already is judged too, for the moderator to see.
    NewEntry held = Make(4, QStringLiteral("p"), 9000, QStringLiteral("held"));
    held.Held = true;
    held.HeldReason = QStringLiteral("envelope");
    const auto kept = s->add(held, holdAbove);
    ASSERT_TRUE(kept);
    // The best is now 180, from the shown entry just added, and not 500 from the held one. The
    // reason text shows which figure the rule was given.
    EXPECT_EQ(kept->entry.HeldReason, QStringLiteral("envelope; jump: 9000 over 180"));
    EXPECT_EQ(asked, 3);
}

// An entry stands, and becomes what a new game is measured against, once a
// moderator approves it or a day after it was stored shown; a held or
// deleted one never does.
TYPED_TEST(StoreTest, AnEntryStandsOnceApprovedOrADayAfterItWasShown)
{
    auto s = this->openStore();
    QDateTime at = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
    // The store takes its time from this variable, so moving it forward stands for waiting a day.
    // The lambda holds a reference, which makes each change of the variable count at the store's
    // next use of the clock.
    s->setClock([&at] { return at; });
    std::optional<Standing> seen;
    // Each add overwrites the noted value, also with nothing when no entry stands. The value read
    // after an add is therefore what that very addition was judged against.
    const Store::RecordRule note = [&seen](NewEntry &, const RecordContext &c) { seen = c.standing; };
    const auto add = [&](int kind, const QString &name, int score, bool held = false) {
        NewEntry e = Make(kind, name, score);
        e.Held = held;
        const auto r = s->add(e, note);
        EXPECT_TRUE(r) << s->lastError().toStdString();
        return r ? r->entry.Id : 0;
    };
    const qint64 first = add(4, QStringLiteral("first"), 500);
    EXPECT_FALSE(seen) << "nothing stood before the first";
    const qint64 higher = add(4, QStringLiteral("higher"), 800);
    const qint64 heldHigh = add(4, QStringLiteral("held"), 2000, true);
    // The clock stands at 86399 seconds after the first entries, one short of a day. The step of
    // one second below reaches 86400, which must already be enough.
    at = at.addSecs(24 * 3600 - 1);
    // The probes score far below the entries under test, so they can ask what stands at the moment
    // without ever becoming the best themselves.
    add(4, QStringLiteral("probe"), 1);
    EXPECT_FALSE(seen) << "a second less than a day";
    at = at.addSecs(1);
    add(4, QStringLiteral("probe2"), 2);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->Id, higher) << "a day on, the best shown entry stands; the held one never";
    EXPECT_EQ(seen->Score, 800);
    // This entry stands because of its age alone, so it carries no approval time. That tells the
    // two ways of standing apart.
    EXPECT_FALSE(seen->Approved);
    add(3, QStringLiteral("other mode"), 5);
    EXPECT_FALSE(seen) << "each mode has its own";

    // Approved, the held entry stands at once, with the time of approval.
    at = at.addSecs(60);
    ASSERT_TRUE(s->approve(heldHigh));
    add(4, QStringLiteral("probe3"), 3);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->Id, heldHigh);
    ASSERT_TRUE(seen->Approved);
    // The approval time comes from the store's clock. It is compared exactly, so it must survive
    // being stored and read back without losing anything.
    EXPECT_EQ(*seen->Approved, at);
    // Deleted, it no longer stands: the next best does.
    ASSERT_TRUE(s->remove(heldHigh));
    add(4, QStringLiteral("probe4"), 4);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->Id, higher);
    ASSERT_TRUE(s->remove(higher));
    add(4, QStringLiteral("probe5"), 6);
    ASSERT_TRUE(seen);
    // With the 2000 and the 800 deleted, the best entry that has stood for a day is the first one
    // with 500. The standing entry is thus worked out anew from the rows that remain.
    EXPECT_EQ(seen->Id, first);
}

TYPED_TEST(StoreTest, FailuresAreReportedNotThrown)
{
    auto s = this->openStore();
    ASSERT_TRUE(s->add(Make(4, QStringLiteral("alice"), 10)));
    // Dropping the table makes the calls that need it fail while the connection itself stays
    // usable, which is how this test reaches the error paths.
    TestFixture::Exec(*s, QStringLiteral("DROP TABLE entries"));

    EXPECT_FALSE(s->add(Make(4, QStringLiteral("bob"), 10)));
    EXPECT_TRUE(s->lastError().contains(QStringLiteral("entries"))) << s->lastError().toStdString();
    // A failed count is -1, because 0 is the proper answer for a kind without entries. The lists
    // below have no such value, so only lastError() shows that an empty one means failure.
    EXPECT_EQ(s->count(4), -1);
    EXPECT_FALSE(s->entryView(1, kEveryEntry, 0, 0));
    EXPECT_TRUE(s->page(4, 0, 10).isEmpty());
    EXPECT_FALSE(s->find(1));
    EXPECT_FALSE(s->lastError().isEmpty());
    EXPECT_TRUE(s->list(std::nullopt, 0, 10).isEmpty());
    EXPECT_FALSE(s->remove(1));
    // A failed transaction was rolled back: the connection still answers.
    EXPECT_TRUE(s->ping()) << s->lastError().toStdString();

    s->close();
    // After close() the calls must still return their failure values and set an error, not crash
    // on the closed connection. The schema version is then -1, as no version can be read.
    EXPECT_FALSE(s->ping());
    EXPECT_FALSE(s->add(Make(4, QStringLiteral("carol"), 10)));
    EXPECT_FALSE(s->lastError().isEmpty());
    EXPECT_FALSE(s->entryView(1, kEveryEntry, 2, 2));
    EXPECT_EQ(s->schemaVersion(), -1);
}

// Entries stored before game keys were kept get them from their answers:
// afterwards a game taken from one of them is refused like any other, and
// a game registered twice under two names then keeps its key with the
// earlier entry.
TYPED_TEST(StoreTest, EntriesStoredWithoutGameKeysGetThemFromTheirAnswers)
{
    auto s = this->openStore();
    const auto game = [](qint64 start, qint64 intervalMs) {
        return madegames::Make(start, 4, madegames::Steady(60, intervalMs, 7));
    };
    // As a registration stored them before: verified, with answers, no keys.
    const auto old = [](const madegames::MadeGame &g, const QString &name) {
        NewEntry e = Make(4, name, 0, g.record);
        e.Score = int(g.replay.score);
        e.Verified = true;
        e.Answers = QString::fromLatin1(common::EncodeEvidence(g.evidence));
        return e;
    };
    const madegames::MadeGame alices = game(1'765'000'000, 640);
    const madegames::MadeGame bobs = game(1'765'000'600, 710);
    const madegames::MadeGame shortOne = madegames::Make(1'765'001'200, 4, madegames::Steady(8, 700));
    const auto a = s->add(old(alices, QStringLiteral("alice")));
    const auto b = s->add(old(bobs, QStringLiteral("bob")));
    // The record is the same as alice's, but the name differs and neither entry has a game key.
    // Nothing marks it as her game yet, so it is stored as an entry of its own.
    const auto copy = s->add(old(alices, QStringLiteral("thief"))); // taken before the keys were kept
    const auto brief = s->add(old(shortOne, QStringLiteral("carol")));
    NewEntry broken = old(bobs, QStringLiteral("dave"));
    // The record is changed so that this does not pass for bob's own game, and the answers are
    // replaced by text that cannot be decoded into evidence.
    broken.Record = QStringLiteral("another-record");
    broken.Answers = QStringLiteral("not evidence");
    const auto unreadable = s->add(broken);
    ASSERT_TRUE(a && b && copy && brief && unreadable) << s->lastError().toStdString();
    ASSERT_TRUE(copy->created);

    // Batches of two: the back-fill goes on past the first batch.
    const server::BackfillOutcome first = server::BackfillGameKeys(*s, 2);
    EXPECT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    // The five entries divide into three that get keys (alice, bob and carol), one whose game
    // already belongs to an earlier entry, and one whose answers cannot be read. With two to a
    // batch, this takes more than one round.
    EXPECT_EQ(first.keyed, 3);
    EXPECT_EQ(first.sameGame, QList<qint64>{copy->entry.Id});
    EXPECT_EQ(first.unreadable, QList<qint64>{unreadable->entry.Id});

    // A copy of alice's game or of bob's under a new name is taken; the
    // short game (no timing key) is still one game.
    for (const auto &[g, owner] : {std::pair{alices, a->entry.Id}, std::pair{bobs, b->entry.Id},
                                   std::pair{shortOne, brief->entry.Id}}) {
        NewEntry again = old(g, QStringLiteral("eve"));
        // The keys are derived here from the evidence and the replay, apart from the back-fill. A
        // match shows that both arrive at the same keys for the same game.
        const server::GameKeys keys = server::KeysOf(g.evidence, g.replay);
        again.GameKey = QString::fromLatin1(keys.game);
        again.TimingKey = QString::fromLatin1(keys.timing);
        const auto added = s->add(again);
        ASSERT_TRUE(added) << s->lastError().toStdString();
        EXPECT_TRUE(added->taken);
        EXPECT_FALSE(added->created);
        // For alice's game the owner must be her own entry and not the copy, which was stored
        // later and got no key.
        EXPECT_EQ(added->entry.Id, owner);
    }

    // A second start finds only the entries it could not key.
    const server::BackfillOutcome second = server::BackfillGameKeys(*s, 2);
    // The copy and the unreadable entry still have no key, so a later run meets them again and
    // reports them again, while the three keyed ones are left alone. Running the back-fill at each
    // start therefore changes nothing once the work is done.
    EXPECT_EQ(second.keyed, 0);
    EXPECT_EQ(second.sameGame, QList<qint64>{copy->entry.Id});
    EXPECT_EQ(second.unreadable, QList<qint64>{unreadable->entry.Id});
}
} // namespace storetest
