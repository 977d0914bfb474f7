#pragma once

#include <QLoggingCategory>

// The ranking service's log: one line per failed request and per database
// error. Warnings show by default; QT_LOGGING_RULES="huevex.ranking.debug=true"
// also shows the requests that were refused (4xx), and
// "huevex.ranking=false" silences the service.
Q_DECLARE_LOGGING_CATEGORY(lcRanking)
