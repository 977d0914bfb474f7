#pragma once

#include <QStringList>

namespace sql {

// One step of a schema: the statements that bring a database from the
// version before it to `version`. A released step never changes.
struct Step {
    int version = 0;
    QStringList statements;
};

} // namespace sql
