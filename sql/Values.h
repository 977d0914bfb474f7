#pragma once

#include <QSqlError>
#include <QString>

namespace sql {

// A text to bind, never NULL: a null QString would be stored as NULL, and
// the columns that hold texts do not take NULL.
inline QString Text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// Which of a failure's texts its reason is made of.
enum class Words {
    Database,          // the database's own words; the driver's only when it has none
    DatabaseAndDriver, // both, as Qt joins them
};

// Why a statement failed, trimmed; `unknown` when the error says nothing.
QString Reason(const QSqlError &e, const QString &unknown, Words words = Words::Database);

} // namespace sql
