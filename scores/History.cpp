#include "scores/History.h"

#include "scores/HistoryPrivate.h"

#include <QDir>

#include <algorithm>

namespace scores {

namespace {

const QString FileName = QStringLiteral("history.sqlite");

} // namespace

History::History(QString folder)
    : History(std::move(folder), Migrations())
{
}

History::History(QString folder, QList<Migration> migrations)
    : d(std::make_unique<Private>(std::move(migrations)))
{
    d->folder = folder.isEmpty() ? QStringLiteral(".") : folder;
    d->file = QDir(d->folder).filePath(FileName);
}

History::~History()
{
    d->close();
}

QString History::path() const
{
    return d->file;
}

void History::setBusyTimeoutMs(int ms)
{
    d->settings.busyTimeoutMs = std::max(0, ms);
    d->connection.setBusyTimeoutMs(d->settings.busyTimeoutMs);
}

bool History::open()
{
    return d->open();
}

bool History::save(game::FinishedGame &game)
{
    d->error.clear();
    // A connection a read opened while the file was read-only stays so
    // even when the file is writable again: open afresh.
    if (d->opened && d->readOnly)
        d->close();
    if (!open() || !d->saveGame(game)) {
        d->failed(QStringLiteral("成績の履歴を保存できませんでした。"));
        return false;
    }
    return true;
}

QList<game::GameSummary> History::games(std::optional<int> mode)
{
    d->error.clear();
    if (d->openForReading() != Private::ReadOpen::Open)
        return {};
    d->measureOlderGames();
    const auto games = d->inReadTransaction([&] { return d->readGames(mode); });
    if (!games) {
        d->readFailed();
        return {};
    }
    return *games;
}

std::optional<game::FinishedGame> History::load(qint64 id)
{
    d->error.clear();
    if (d->openForReading() != Private::ReadOpen::Open)
        return std::nullopt;
    d->reason.clear();
    auto game = d->inReadTransaction([&] { return d->readGame(id); });
    if (!game && !d->reason.isEmpty())
        d->readFailed();
    return game;
}

std::optional<game::FinishedGame> History::latest()
{
    d->error.clear();
    if (d->openForReading() != Private::ReadOpen::Open)
        return std::nullopt;
    d->reason.clear();
    // The game saved last: the highest id, in the same read as its answers.
    auto game = d->inReadTransaction([&]() -> std::optional<game::FinishedGame> {
        const auto id = d->value(QStringLiteral("SELECT MAX(id) FROM games"));
        if (!id || id->isNull())
            return std::nullopt;
        return d->readGame(id->toLongLong());
    });
    if (!game && !d->reason.isEmpty())
        d->readFailed();
    return game;
}

QString History::errorText() const
{
    return d->error;
}

} // namespace scores
