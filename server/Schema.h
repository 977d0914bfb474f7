#pragma once

#include "sql/Step.h"

#include <QList>
#include <QStringList>

// The schema of the ranking's database, step by step.
namespace server {

// One step of the schema: the statements that bring a database from the
// version before it to `version`, for each kind of database.
struct SchemaStep {
    int version = 0;
    QStringList sqlite;
    QStringList postgres;

    sql::Step forDatabase(bool postgresql) const { return {version, postgresql ? postgres : sqlite}; }
};

// This program's steps, oldest first; the last one's version is
// Store::SchemaVersion.
const QList<SchemaStep> &SchemaSteps();

} // namespace server
