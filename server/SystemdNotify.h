#pragma once

#include <QByteArray>

namespace server {

// Tells the service manager how the service stands ("READY=1" once it
// listens, "STOPPING=1" when it begins to stop), as sd_notify(3) does:
// one datagram to the Unix socket named by $NOTIFY_SOCKET (a path, or
// "@name" for an abstract socket). Does nothing and returns true when the
// variable is not set (started by hand); false when the message could not
// be sent.
bool NotifyServiceManager(const QByteArray &state);

} // namespace server
