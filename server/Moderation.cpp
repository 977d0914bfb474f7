/*
 * Runs the moderation commands on a store that is already open and turns each outcome into an exit
 * status, 0 or 1. Listings and exports share one paging loop, the held queue is read in a single
 * call, and approvals and deletions go id by id. Results go to standard output, while errors and
 * the trace of changes go to standard error, so that output can be piped.
 */
#include "server/Moderation.h"

#include "common/CsvWriter.h"
#include "common/RankingContract.h"
#include "server/AnswersExport.h"

#include <QFile>
#include <QTextStream>

#include <climits>
#include <cstdio>

#include <syslog.h>

namespace server {

namespace {

// Returns 1 in every case, so that a branch can report and end with the failure status in one
// statement.
int Fail(const QString &message)
{
    std::fprintf(stderr, "huevex-ranking: %s\n", qPrintable(message));
    return 1;
}

// Held: off the boards until approved; verified: played again from its
// answers; unverified: shown without them.
const char *StatusOf(const Entry &e)
{
    // Held is tested first: an entry both held and verified reads "held", which is why the held
    // listing prints Verified in a column of its own.
    return e.Held ? "held" : e.Verified ? "verified" : "unverified";
}

// The entry's page, as the site serves it.
QString EntryPage(qint64 id)
{
    return QStringLiteral("%1?id=%2").arg(QLatin1String(common::EntryPagePath)).arg(id);
}

// What a moderator changed, on standard error and in the system log, so
// that every approval and deletion leaves a trace.
void LogChange(const QString &line)
{
    std::fprintf(stderr, "huevex-ranking: %s\n", qPrintable(line));
    openlog("huevex-ranking", LOG_PID, LOG_USER);
    // The line contains a player's name, so it is passed as an argument to "%s"; used as the
    // format itself, a percent sign in the name would be read as a directive.
    syslog(LOG_NOTICE, "%s", line.toUtf8().constData());
    closelog();
}

QString Described(const Entry &e)
{
    // Name and status are filled in by one call to arg. With two chained calls, a name containing
    // "%7" would have the status put inside it.
    return QStringLiteral("entry %1 (mode %2, score %3, %4 right, %5 wrong, name \"%6\", %7)")
        .arg(e.Id)
        .arg(e.Kind)
        .arg(e.Score)
        .arg(e.Success)
        .arg(e.Failer)
        .arg(e.Name, QLatin1String(StatusOf(e)));
}

} // namespace

bool IsModerationCommand(const QString &command)
{
    return command == u"list" || command == u"held" || command == u"approve" || command == u"delete"
           || command == u"export";
}

Store::Access AccessFor(const QString &command)
{
    if (command == u"list" || command == u"export" || command == u"held")
        return Store::Access::ReadOnly;
    // Approve and delete write, but only to a database that exists. Any other command gets Create,
    // so a new moderation command has to be added here as well as in IsModerationCommand, or it
    // could create a missing database.
    return command == u"delete" || command == u"approve" ? Store::Access::Existing : Store::Access::Create;
}

int Moderate(Store &store, const ModerationRequest &request)
{
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);

    if (request.command == u"list" || request.command == u"export") {
        const bool csv = request.command == u"export";
        const bool rawCells = request.raw;
        // The export's rows go straight to standard output as they are read;
        // one that cannot be written fails the command.
        QFile stdoutFile;
        // Opened on the descriptor of stdout, which QFile leaves open when it is destroyed. Export
        // rows are written only through this file and list rows only through the text stream, so
        // the two never mix.
        stdoutFile.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered);
        common::CsvWriter csvOut(stdoutFile, common::CsvWriter::LineEnd::Lf);
        // The answers export does its own reading and takes only the mode from the request's
        // filters; offset and limit play no part.
        if (csv && request.answers) {
            if (!WriteAnswersCsv(store, request.mode, csvOut, rawCells))
                return Fail(csvOut.hasError() ? QStringLiteral("cannot write the export: %1").arg(csvOut.errorString())
                                              : QStringLiteral("cannot read the entries: %1").arg(store.lastError()));
            return 0;
        }
        if (csv)
            csvOut.row({"id", "mode", "name", "url", "score", "speed", "right", "wrong", "record_time",
                        "registered", "record", "status"});
        else
            out << "id\tmode\tscore\tspeed\tright\twrong\tregistered\tname\turl\tstatus\n";
        const int pageSize = 1000;
        // An export starts at the first entry and has no practical limit; only list honours offset
        // and limit.
        int skip = csv ? 0 : request.offset;
        int left = csv ? INT_MAX : request.limit;
        // A limit of 2500 asks for pages of 1000, 1000 and 500. A limit of zero or less prints the
        // header alone. A write error stops the export without reading further pages.
        while (left > 0 && !csvOut.hasError()) {
            const QList<Entry> rows = store.list(request.mode, skip, std::min(left, pageSize));
            if (rows.isEmpty())
                break;
            for (const Entry &e : rows) {
                const QString registered = e.Registered.toUTC().toString(Qt::ISODateWithMs);
                if (csv) {
                    // The order of these cells must match the header row above, which differs from
                    // the order list uses.
                    csvOut.numberField(e.Id);
                    csvOut.numberField(e.Kind);
                    // Names and URLs are the players' text: a spreadsheet
                    // must not run them (unless --raw asks for the bytes).
                    if (rawCells) {
                        csvOut.textField(e.Name);
                        csvOut.textField(e.Url);
                    } else {
                        csvOut.spreadsheetTextField(e.Name);
                        csvOut.spreadsheetTextField(e.Url);
                    }
                    csvOut.numberField(e.Score);
                    csvOut.textField(e.Speed);
                    csvOut.numberField(e.Success);
                    csvOut.numberField(e.Failer);
                    csvOut.textField(e.RecordTime);
                    csvOut.textField(registered);
                    csvOut.textField(e.Record);
                    csvOut.textField(QLatin1String(StatusOf(e)));
                    csvOut.endRow();
                } else {
                    // Control characters cannot reach a stored entry; the URL
                    // is shown as stored.
                    out << e.Id << '\t' << e.Kind << '\t' << e.Score << '\t' << e.Speed << '\t'
                        << e.Success << '\t' << e.Failer << '\t' << registered << '\t' << e.Name
                        << '\t' << e.Url << '\t' << StatusOf(e) << '\n';
                }
            }
            // Advances by the rows received, not by the page size. An export of 1200 entries skips
            // 0, 1000 and then 1200, where the empty page ends the loop.
            skip += rows.size();
            left -= rows.size();
        }
        // Covers both an error that stopped the loop and one that shows only when the last rows
        // are flushed.
        if (!csvOut.flush())
            return Fail(QStringLiteral("cannot write the export: %1").arg(csvOut.errorString()));
        out.flush();
        return 0;
    }
    if (request.command == u"held") {
        // The review queue, oldest first: what was held, the rule it broke
        // with its figures, its URL and the page that shows it.
        out << "id\tmode\tscore\tright\twrong\tverified\tregistered\tname\turl\tpage\treason\n";
        const QList<Entry> rows = store.held(request.offset, request.limit);
        for (const Entry &e : rows) {
            out << e.Id << '\t' << e.Kind << '\t' << e.Score << '\t' << e.Success << '\t' << e.Failer
                << '\t' << (e.Verified ? "yes" : "no") << '\t'
                << e.Registered.toUTC().toString(Qt::ISODateWithMs) << '\t' << e.Name << '\t' << e.Url << '\t'
                << EntryPage(e.Id) << '\t' << e.HeldReason << '\n';
        }
        out.flush();
        // Checked after printing, since a failed read may look like an empty queue; the header may
        // then already be out.
        if (!store.lastError().isEmpty())
            return Fail(QStringLiteral("cannot read the held entries: %1").arg(store.lastError()));
        return 0;
    }
    if (request.command == u"delete" || request.command == u"approve") {
        const bool approve = request.command == u"approve";
        if (request.ids.isEmpty())
            return Fail(QStringLiteral("%1 needs the ids of the entries").arg(request.command));
        int failures = 0;
        for (const QString &idText : request.ids) {
            bool ok = false;
            const qint64 id = idText.toLongLong(&ok);
            // Read before the change, because a deleted entry could no longer be described in the
            // log. An id that is not a number skips the lookup and counts as a failure.
            const std::optional<Entry> before = ok ? store.find(id) : std::nullopt;
            if (before && (approve ? store.approve(id) : store.remove(id))) {
                out << (approve ? "approved " : "deleted ") << id << '\n';
                if (approve)
                    LogChange(QStringLiteral("approved %1: now shown on the boards (was held: %2)")
                                  .arg(Described(*before), before->HeldReason));
                else
                    LogChange(QStringLiteral("deleted %1%2").arg(Described(*before),
                                  before->Held ? QStringLiteral(" (held: %1)").arg(before->HeldReason) : QString()));
            } else {
                // One failure does not stop the rest: with three ids of which one is unknown, the
                // other two are still attempted, and the exit status is 1.
                ++failures;
                std::fprintf(stderr, "huevex-ranking: no %sentry %s%s\n", approve ? "held " : "", qPrintable(idText),
                             store.lastError().isEmpty() ? "" : qPrintable(QStringLiteral(": ") + store.lastError()));
            }
        }
        out.flush();
        return failures ? 1 : 0;
    }
    return Fail(QStringLiteral("\"%1\" is no moderation command").arg(request.command));
}

} // namespace server
