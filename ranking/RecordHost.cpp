/*
 * Shares one process-wide host pointer through a setter and getter.
 */
#include "ranking/RecordHost.h"

namespace ranking {

namespace {
RecordHost *g_recordHost = nullptr;
} // namespace

RecordHost *recordHost()
{
    return g_recordHost;
}

void setRecordHost(RecordHost *host)
{
    // The replaced host is not deleted.
    g_recordHost = host;
}

} // namespace ranking
