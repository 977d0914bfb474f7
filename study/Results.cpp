/*
 * Converts onset sources and session statuses to their output names and back, by position in two
 * tables.
 */
#include "study/Results.h"

namespace study {

namespace {

// Entries stand in enumerator order, because the enum value is the index; a new enumerator needs
// its name here and a higher loop bound below.
const char *const kSourceNames[] = {"wp_presentation", "x11_present", "glx_oml", "handover"};
const char *const kStatusNames[] = {"complete", "stopped", "incomplete"};

} // namespace

QString OnsetSourceName(OnsetSource source)
{
    return QString::fromLatin1(kSourceNames[int(source)]);
}

std::optional<OnsetSource> OnsetSourceNamed(const QString &name)
{
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(kSourceNames[i]))
            return OnsetSource(i);
    return std::nullopt;
}

QString SessionStatusName(SessionStatus status)
{
    return QString::fromLatin1(kStatusNames[int(status)]);
}

std::optional<SessionStatus> SessionStatusNamed(const QString &name)
{
    for (int i = 0; i < 3; ++i)
        if (name == QLatin1String(kStatusNames[i]))
            return SessionStatus(i);
    return std::nullopt;
}

} // namespace study
