#include "server/Store.h"

#include "server/StorePrivate.h"
#include "sql/Values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include <sys/stat.h>
#include <unistd.h>

namespace server {

namespace {

using sql::Text;

const QString SqliteDriver = QStringLiteral("QSQLITE");
const QString PostgresDriver = QStringLiteral("QPSQL");

// A game or timing key as bound: no key is NULL, which the unique indexes
// let any number of entries share.
QVariant Key(const QString &key)
{
    return key.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(key);
}

} // namespace

Store::Store(QObject *parent)
    : Store(SchemaSteps(), parent)
{
}

Store::Store(QList<SchemaStep> steps, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, std::move(steps)))
{
    Q_ASSERT(!d->steps.isEmpty());
}

Store::~Store()
{
    close();
}

bool Store::open(const QString &target, Access access)
{
    close();
    d->error.clear();
    // Checked before anything is made, so a mistyped address never becomes
    // the name of a folder or a file.
    if (const QString problem = TargetShapeProblem(target); !problem.isEmpty()) {
        d->setError(problem);
        return false;
    }
    d->postgres = IsPostgresTarget(target);
    d->readOnly = access == Access::ReadOnly;
    const QString driver = d->postgres ? PostgresDriver : SqliteDriver;
    if (!sql::DriverAvailable(d->postgres ? sql::Dialect::Postgres : sql::Dialect::Sqlite)) {
        d->setError(QStringLiteral("the Qt SQL driver %1 is not installed").arg(driver));
        return false;
    }
    if (d->postgres) {
        QString why;
        d->server = ParsePostgresTarget(target, &why);
        if (!d->server) {
            d->setError(why);
            return false;
        }
    } else {
        if (target.isEmpty()) {
            d->setError(QStringLiteral("no database file given"));
            return false;
        }
        if (access != Access::Create && !QFileInfo(target).isFile()) {
            d->setError(QStringLiteral("there is no database file %1").arg(target));
            return false;
        }
        const QString folder = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(folder)) {
            d->setError(QStringLiteral("cannot create the folder %1").arg(folder));
            return false;
        }
        d->file = target;
    }
    if (!d->connect() || !d->migrate()) {
        const QString why = d->error;
        d->closeConnection();
        d->error = why;
        return false;
    }
    d->opened = true;
    if (!d->postgres) {
        d->refreshDataVersion();
        struct stat st{};
        if (::stat(QFile::encodeName(d->file).constData(), &st) == 0) {
            d->fileDevice = st.st_dev;
            d->fileInode = st.st_ino;
        }
    }
    return true;
}

void Store::close()
{
    d->closeConnection();
}

void Store::setSqliteBusyTimeoutMs(int ms)
{
    d->sqliteBusyTimeoutMs = ms;
}

bool Store::isPostgres() const
{
    return d->postgres;
}

QString Store::lastError() const
{
    return d->error;
}

QSqlDatabase Store::database() const
{
    return d->connection.database();
}

int Store::schemaVersion()
{
    if (!d->ready())
        return -1;
    const sql::Migrator::Outcome v = d->migrator().inspect(d->connection);
    if (v.status == sql::Migrator::Outcome::Status::Failed) {
        d->setError(v.error);
        return -1;
    }
    return v.found;
}

std::optional<AddResult> Store::add(const NewEntry &entry, const RecordRule &record)
{
    return addAll({Addition{entry, record}}).front();
}

std::vector<std::optional<AddResult>> Store::addAll(const std::vector<Addition> &additions)
{
    std::vector<std::optional<AddResult>> results(additions.size());
    if (additions.empty() || !d->ready())
        return results;
    if (d->addInOne(additions, results) || additions.size() == 1)
        return results;
    // The shared transaction failed and was rolled back: each entry is
    // stored on its own, so that what failed one fails only that one.
    QString failure = d->error;
    for (std::size_t i = 0; i < additions.size(); ++i) {
        if (!d->ready() || !d->addInOne(std::span(&additions[i], 1), std::span(&results[i], 1)))
            failure = d->error;
    }
    d->error = failure;
    return results;
}

bool Store::Private::addInOne(std::span<const Store::Addition> additions, std::span<std::optional<AddResult>> results)
{
    const auto failed = [&] {
        rollback();
        std::fill(results.begin(), results.end(), std::nullopt);
        return false;
    };
    if (!begin(sql::Transaction::Write))
        return false;
    bool created = false;
    for (std::size_t i = 0; i < additions.size(); ++i) {
        results[i] = addOne(additions[i]);
        if (!results[i])
            return failed();
        created = created || results[i]->created;
    }
    if (created && !notifyOthers())
        return failed();
    if (!commit())
        return failed();
    if (created)
        ++stamp;
    return true;
}

std::optional<AddResult> Store::Private::addOne(const Store::Addition &addition)
{
    QSqlQuery *insert = statement(Statement::Insert);
    QSqlQuery *byKey = statement(Statement::FindByKey);
    if (!insert || !byKey)
        return std::nullopt;

    NewEntry entry = addition.entry;
    NameUse name = NameUse::Use;
    if (!judgeName(entry, &name))
        return std::nullopt;
    if (name == NameUse::Refused) {
        AddResult owned;
        owned.nameOwned = true;
        return owned;
    }
    const Store::RecordRule &record = addition.record;
    if (record) {
        RecordContext context;
        if (!lockRegistrations() || !recordContext(entry.Kind, entry.Name, &context))
            return std::nullopt;
        record(entry, context);
    }

    const QString registered = clock().toUTC().toString(Qt::ISODateWithMs);
    insert->bindValue(QStringLiteral(":kind"), entry.Kind);
    insert->bindValue(QStringLiteral(":name"), Text(entry.Name));
    insert->bindValue(QStringLiteral(":url"), Text(entry.Url));
    insert->bindValue(QStringLiteral(":record"), Text(entry.Record));
    insert->bindValue(QStringLiteral(":score"), entry.Score);
    insert->bindValue(QStringLiteral(":speed"), Text(entry.Speed));
    insert->bindValue(QStringLiteral(":success"), entry.Success);
    insert->bindValue(QStringLiteral(":failer"), entry.Failer);
    insert->bindValue(QStringLiteral(":record_time"), Text(entry.RecordTime));
    insert->bindValue(QStringLiteral(":registered"), registered);
    insert->bindValue(QStringLiteral(":answers"), Text(entry.Answers));
    insert->bindValue(QStringLiteral(":verified"), entry.Verified ? 1 : 0);
    insert->bindValue(QStringLiteral(":held"), entry.Held ? 1 : 0);
    insert->bindValue(QStringLiteral(":held_reason"), Text(entry.HeldReason));
    insert->bindValue(QStringLiteral(":interference"),
                      entry.Interference ? QVariant(*entry.Interference) : QVariant(QMetaType::fromType<double>()));
    insert->bindValue(QStringLiteral(":game_key"), Key(entry.GameKey));
    insert->bindValue(QStringLiteral(":timing_key"), Key(entry.TimingKey));
    if (!run(*insert))
        return std::nullopt;
    // The insert returns the new row's id; no row when something was there.
    AddResult result;
    qint64 id = 0;
    if (insert->next()) {
        result.created = true;
        id = insert->value(0).toLongLong();
    }
    const QSqlError insertError = insert->lastError();
    insert->finish();
    if (insertError.isValid()) {
        setError(insertError);
        return std::nullopt;
    }

    if (result.created) {
        if (!keepName(entry, id, name))
            return std::nullopt;
        // Stored as given: the entry is what was bound, read back as the
        // store reads its time.
        result.entry = entry;
        result.entry.Id = id;
        result.entry.Registered = QDateTime::fromString(registered, Qt::ISODateWithMs).toUTC();
    } else {
        byKey->bindValue(QStringLiteral(":kind"), entry.Kind);
        byKey->bindValue(QStringLiteral(":name"), Text(entry.Name));
        byKey->bindValue(QStringLiteral(":record"), Text(entry.Record));
        auto rows = entries(*byKey);
        if (!rows)
            return std::nullopt;
        if (rows->isEmpty()) {
            // Not this name's record: the same game stored before, by this
            // name (another record of it) or by another.
            std::optional<Store::GameOwner> owner;
            if (!ownerOf(entry.GameKey, entry.TimingKey, &owner))
                return std::nullopt;
            if (owner) {
                result.taken = owner->takenFrom(entry.Name);
                const auto stored = findById(owner->Id);
                if (!stored)
                    return std::nullopt;
                rows = QList<Entry>{*stored};
            }
        }
        if (rows->isEmpty()) {
            setError(QStringLiteral("the stored entry could not be read back"));
            return std::nullopt;
        }
        result.entry = rows->first();
    }

    return result;
}

std::optional<Entry> Store::find(qint64 id)
{
    if (!d->ready())
        return std::nullopt;
    return d->findById(id);
}

bool Store::Private::ownerOf(const QString &gameKey, const QString &timingKey, std::optional<GameOwner> *owner)
{
    owner->reset();
    QSqlQuery *q = statement(Statement::FindByGame);
    if (!q)
        return false;
    q->bindValue(QStringLiteral(":game_key"), Key(gameKey));
    q->bindValue(QStringLiteral(":timing_key"), Key(timingKey));
    if (!run(*q))
        return false;
    if (q->next())
        *owner = GameOwner{q->value(0).toLongLong(), q->value(1).toString()};
    const QSqlError e = q->lastError();
    q->finish();
    if (e.isValid()) {
        setError(e);
        return false;
    }
    return true;
}

std::optional<Store::GameOwner> Store::ownerOf(const QString &gameKey, const QString &timingKey)
{
    std::optional<GameOwner> owner;
    if (!d->ready() || !d->ownerOf(gameKey, timingKey, &owner))
        return std::nullopt;
    return owner;
}

QList<Entry> Store::list(std::optional<int> kind, int offset, int limit)
{
    offset = std::max(offset, 0);
    if (!d->ready() || limit <= 0)
        return {};
    QSqlQuery *q = d->statement(kind ? Statement::ListKind : Statement::ListAll);
    if (!q)
        return {};
    if (kind)
        q->bindValue(QStringLiteral(":kind"), *kind);
    q->bindValue(QStringLiteral(":limit"), limit);
    q->bindValue(QStringLiteral(":offset"), offset);
    return d->entries(*q).value_or(QList<Entry>());
}

QList<Entry> Store::held(int offset, int limit)
{
    offset = std::max(offset, 0);
    if (!d->ready() || limit <= 0)
        return {};
    QSqlQuery *q = d->statement(Statement::ListHeld);
    if (!q)
        return {};
    q->bindValue(QStringLiteral(":limit"), limit);
    q->bindValue(QStringLiteral(":offset"), offset);
    return d->entries(*q).value_or(QList<Entry>());
}

bool Store::remove(qint64 id)
{
    return d->changeOne(Statement::Remove, id);
}

bool Store::approve(qint64 id)
{
    return d->changeOne(Statement::Approve, id, d->clock().toUTC().toString(Qt::ISODateWithMs));
}

QList<Store::Unkeyed> Store::unkeyed(qint64 afterId, int limit)
{
    QList<Unkeyed> out;
    if (!d->ready() || limit <= 0)
        return out;
    QSqlQuery *q = d->statement(Statement::ListUnkeyed);
    if (!q)
        return out;
    q->bindValue(QStringLiteral(":after"), afterId);
    q->bindValue(QStringLiteral(":limit"), limit);
    if (!d->run(*q))
        return out;
    while (q->next())
        out.append({q->value(0).toLongLong(), q->value(1).toInt(), q->value(2).toString()});
    const QSqlError e = q->lastError();
    q->finish();
    if (e.isValid()) {
        d->setError(e);
        out.clear();
    }
    return out;
}

std::optional<QList<std::pair<bool, bool>>> Store::giveKeys(const QList<GivenKeys> &keys)
{
    if (!d->ready())
        return std::nullopt;
    QSqlQuery *gameKey = d->statement(Statement::GiveGameKey);
    QSqlQuery *timingKey = d->statement(Statement::GiveTimingKey);
    if (!gameKey || !timingKey)
        return std::nullopt;
    if (!d->begin(sql::Transaction::Write))
        return std::nullopt;
    // Registrations that judge a record wait until the keys are given; any
    // other of the same game that comes in between is refused by the keys'
    // unique indexes, and the batch fails whole.
    if (!d->lockRegistrations()) {
        d->rollback();
        return std::nullopt;
    }
    const auto give = [this](QSqlQuery *q, qint64 id, const QString &key) -> std::optional<bool> {
        if (key.isEmpty())
            return false;
        q->bindValue(QStringLiteral(":key"), key);
        q->bindValue(QStringLiteral(":id"), id);
        q->bindValue(QStringLiteral(":other"), key);
        if (!d->run(*q))
            return std::nullopt;
        const bool given = q->numRowsAffected() > 0;
        q->finish();
        return given;
    };
    QList<std::pair<bool, bool>> given;
    for (const GivenKeys &k : keys) {
        const auto game = give(gameKey, k.id, k.game);
        const auto timing = game ? give(timingKey, k.id, k.timing) : std::nullopt;
        if (!game || !timing) {
            d->rollback();
            return std::nullopt;
        }
        given.append({*game, *timing});
    }
    if (!d->commit()) {
        d->rollback();
        return std::nullopt;
    }
    return given;
}

bool Store::ping()
{
    if (!d->ready())
        return false;
    QSqlQuery *q = d->statement(Statement::Ping);
    if (!q)
        return false;
    const auto n = d->numbers<1>(*q);
    return n && (*n)[0] == 1;
}

bool Store::fileIntact()
{
    d->error.clear();
    if (d->postgres || !d->opened)
        return d->opened;
    const QByteArray path = QFile::encodeName(d->file);
    struct stat st{};
    if (::stat(path.constData(), &st) != 0) {
        d->setError(QStringLiteral("the database file %1 is gone").arg(d->file));
        return false;
    }
    if (st.st_dev != d->fileDevice || st.st_ino != d->fileInode) {
        d->setError(QStringLiteral("the database file %1 was replaced by another file").arg(d->file));
        return false;
    }
    // No write permission for anyone (which root would ignore), or none for
    // this process, or a file system mounted read-only.
    if (!d->readOnly
        && ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.constData(), W_OK) != 0)) {
        d->setError(QStringLiteral("the database file %1 cannot be written").arg(d->file));
        return false;
    }
    return true;
}

qint64 Store::knownChangeStamp() const
{
    return d->stamp;
}

qint64 Store::changeStamp()
{
    if (!d->opened)
        return d->stamp;
    if (d->postgres) {
        // A lost session (seen by the driver when the server closed it) is
        // made again here, which moves the stamp: notifications sent
        // meanwhile were missed.
        if (!d->connection.isOpen())
            d->reconnect();
    } else {
        // Reading data_version is cheap: no table is touched.
        d->refreshDataVersion();
    }
    return d->stamp;
}

void Store::setClock(std::function<QDateTime()> utcNow)
{
    d->clock = std::move(utcNow);
}

} // namespace server
