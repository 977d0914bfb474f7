#pragma once

#include "server/Entry.h"
#include "server/PostgresTarget.h"
#include "server/Schema.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The ranking's entries in a database: SQLite (a file) by default, or a
// PostgreSQL server shared by several service instances. Every statement
// binds its values; no text that a player sent is ever part of SQL.
namespace server {

struct AddResult {
    Entry entry;          // the stored entry (the existing one for a duplicate)
    bool created = false; // false: the same kind, name and record, or the same game, was there already
    // The same game (its game or timing key) is stored under another name:
    // nothing was stored, and entry is that one.
    bool taken = false;
    // The name is another player's (server/NameOwners.h): nothing was
    // stored, and entry is empty.
    bool nameOwned = false;
};

class Store : public QObject
{
    Q_OBJECT
public:
    // target: a file path for SQLite, or a "postgresql://user:password@host:port/dbname"
    // address (also "postgres://", and "?host=/socket/folder" for a Unix socket).
    explicit Store(QObject *parent = nullptr);
    // A store that knows other schema steps than this program's (tests use
    // it to be a later version of the program). steps must not be empty.
    explicit Store(QList<SchemaStep> steps, QObject *parent = nullptr);
    ~Store() override;

    enum class Access {
        Create,   // SQLite: the file and its folder are made when missing
        Existing, // reads and writes a database that is there already
        ReadOnly, // only reads one that is there, at this program's schema version
    };
    // Opens the database and, unless ReadOnly, brings its schema to the
    // current version. False with lastError() set on failure.
    bool open(const QString &target, Access access = Access::Create);
    void close();
    // How long an SQLite statement waits for another connection's write
    // lock before it fails (5 s unless set): for the connections opened
    // after it is set.
    void setSqliteBusyTimeoutMs(int ms);
    bool isPostgres() const;
    // The database's (or the driver's) message for the last operation that
    // failed; every operation clears it first.
    QString lastError() const;

    static constexpr int SchemaVersion = 6;
    int schemaVersion(); // as stored in the database; 0 for none, -1 on an error

    // Judges an entry against what stands on the board of its kind and the
    // player's own best (RecordContext), and may hold it.
    using RecordRule = std::function<void(NewEntry &entry, const RecordContext &context)>;

    // Stores the entry unless one with the same kind, name and record, or
    // with the same game key or timing key, exists; either way returns the
    // stored one, and says when that one has another name (taken). One
    // transaction, committed before it returns. nullopt on a database error.
    // A record rule is given what stands, read in that transaction, after
    // any other registration's that gives one (SQLite's write lock, a
    // PostgreSQL transaction lock), so that registrations at once through
    // several instances are each judged against the one stored before. An
    // entry stands once a moderator approved it, or a day after it was
    // stored shown (the store's clock).
    // Before all that, the entry's name is judged (server/NameOwners.h):
    // under another player's name nothing is stored (nameOwned); a new name
    // is bound to the key of a signed entry, and a signed entry under a name
    // used without a key is held as a claim.
    std::optional<AddResult> add(const NewEntry &entry, const RecordRule &record = {});

    // Registrations that arrived together, stored as add() stores each, in
    // their order, in one transaction: each is judged and stored as if the
    // ones before it had been added on their own, and one commit keeps them
    // all. Where that transaction fails, each is stored in one of its own,
    // so that a failure is only the failing one's. A result is nullopt
    // where that entry could not be stored (lastError() tells the last
    // such error).
    struct Addition {
        NewEntry entry;
        RecordRule record;
    };
    std::vector<std::optional<AddResult>> addAll(const std::vector<Addition> &additions);

    // nullopt for an unknown id (lastError() empty) or an error (lastError() set).
    std::optional<Entry> find(qint64 id);
    // Who stored a game first: the entry with the game key or the timing key
    // (an empty one matches nothing) registered first. A game has one owner:
    // under another name it is taken.
    struct GameOwner {
        qint64 Id = 0;
        QString Name;
        bool takenFrom(const QString &name) const { return Name != name; }
    };
    // nullopt for none or an error (lastError() set).
    std::optional<GameOwner> ownerOf(const QString &gameKey, const QString &timingKey);
    // The public key that owns a name's normal form (common::NameKey): empty
    // for a name used without one, nullopt for a new name or an error
    // (lastError() set).
    std::optional<QString> nameOwner(const QString &nameKey);
    int count(int kind); // -1 on an error

    // A page of the ranking of one kind: highest score first, equal scores in
    // the order they were registered. offset counts from 0.
    struct Ranked {
        Entry entry;
        int rank = 0;
    };
    QList<Ranked> page(int kind, int offset, int limit);

    // Moderation: entries in the order they were registered (by id).
    QList<Entry> list(std::optional<int> kind, int offset, int limit);
    bool remove(qint64 id); // true when an entry was deleted
    // Held entries, oldest first, and the moderator's approval of one: it
    // joins the boards. True when a held entry was approved.
    QList<Entry> held(int offset, int limit);
    bool approve(qint64 id);

    // Verified entries with answers but without a game key: stored before
    // the keys were kept (or left without one, below). After the id, in id
    // order; empty on an error too (lastError() set).
    struct Unkeyed {
        qint64 id = 0;
        int kind = 0;
        QString answers;
    };
    QList<Unkeyed> unkeyed(qint64 afterId, int limit);
    // Gives such entries their keys, in one transaction: each key only to an
    // entry without it and only where no other entry has it (that one was
    // stored first and holds the game). Per entry, which of its keys were
    // given (game, timing); nullopt on an error.
    struct GivenKeys {
        qint64 id = 0;
        QString game;
        QString timing; // empty: none (a short game)
    };
    std::optional<QList<std::pair<bool, bool>>> giveKeys(const QList<GivenKeys> &keys);

    // True when the database answers a trivial query.
    bool ping();
    // SQLite: true while the file that was opened is still there under its
    // name (not deleted, not replaced) and may be written; what is wrong in
    // lastError() otherwise. A connection keeps writing to a deleted file,
    // which is then lost. PostgreSQL: true.
    bool fileIntact();

    // A number that changes whenever any process changed the entries. It is
    // a counter of this Store: bumped by its own add() (when it stored a new
    // entry) and remove() (when it deleted one), on SQLite whenever PRAGMA
    // data_version shows another connection's commit, on PostgreSQL by every
    // notification from another connection (delivered by the event loop) and
    // after a lost connection is made again. Pages cached under one value are
    // stale once it differs.
    qint64 changeStamp();
    // The counter as it stands, without asking the database about other
    // connections: moves only with this Store's own changes and with what
    // changeStamp() or a notification has already seen.
    qint64 knownChangeStamp() const;

    // The open connection, for maintenance tools and tests. Statements run on
    // it share this Store's session; drop every copy before close().
    QSqlDatabase database() const;

    // What the page of one entry shows: the entry with its rank on a board,
    // the board's total and the entries ranked just above and below it
    // (before entries above, after entries below, the entry itself in the
    // middle), all from one read transaction, so that the figures agree
    // while others register entries.
    struct EntryView {
        Ranked entry;
        int total = 0;
        QList<Ranked> around;
    };

    // Which entries a board ranks: those registered in [from, to) (ISO-8601
    // UTC texts as `registered` holds them; empty for no bound), either
    // every one or each name's best (highest score, the earliest of equal
    // ones). Held entries are on no board.
    struct Board {
        bool bestPerPlayer = false;
        QString from;
        QString to;
        bool everyEntryOfAllTime() const { return !bestPerPlayer && from.isEmpty() && to.isEmpty(); }
    };
    int count(int kind, const Board &board); // -1 on an error
    QList<Ranked> page(int kind, const Board &board, int offset, int limit);
    // The entry and, when it is on the board, its rank there, the board's
    // total and the entries around it; around is empty (and the rank 0)
    // when the board leaves the entry out, as every board leaves out a held
    // entry. nullopt for an unknown id (lastError() empty) or an error
    // (lastError() set).
    std::optional<EntryView> entryView(qint64 id, const Board &board, int before, int after);

    // Where registration times come from (UTC); the system clock by default.
    void setClock(std::function<QDateTime()> utcNow);

signals:
    // PostgreSQL: another instance (or a moderator) changed the entries, or
    // the connection was lost and made again (changes may have been missed).
    void changedElsewhere();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace server
