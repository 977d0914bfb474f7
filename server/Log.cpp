/*
 * Defines the ranking's logging category, with debug messages off by default.
 */
#include "server/Log.h"

Q_LOGGING_CATEGORY(lcRanking, "huevex.ranking", QtInfoMsg)
