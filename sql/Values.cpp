#include "sql/Values.h"

namespace sql {

QString Reason(const QSqlError &e, const QString &unknown, Words words)
{
    QString text;
    if (words == Words::DatabaseAndDriver) {
        text = e.text().trimmed();
    } else {
        // Qt's text says which step failed; it stands in for SQLite's or
        // PostgreSQL's words only when those are missing.
        text = e.databaseText().trimmed();
        if (text.isEmpty())
            text = e.driverText().trimmed();
    }
    return text.isEmpty() ? unknown : text;
}

} // namespace sql
