/*
 * Defines the category behind lcRanking, with info as its lowest default level.
 */
#include "server/http/Log.h"

Q_LOGGING_CATEGORY(lcRanking, "huevex.ranking", QtInfoMsg)
