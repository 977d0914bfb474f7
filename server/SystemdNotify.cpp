/*
 * Sends one state message per call to the socket the environment names, keeping no descriptor open
 * between calls.
 */
#include "server/SystemdNotify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace server {

bool NotifyServiceManager(const QByteArray &state)
{
    const QByteArray socketName = qgetenv("NOTIFY_SOCKET");
    if (socketName.isEmpty())
        return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict bound keeps the copy inside sun_path and leaves a zero byte after the longest
    // name.
    if (socketName.size() >= qsizetype(sizeof(address.sun_path))
        || (socketName[0] != '/' && socketName[0] != '@'))
        return false;
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0'; // an abstract socket
    // Only the name's own bytes count, as trailing zeros would belong to an abstract name: "@abc"
    // adds 4 to the offset.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(socketName.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ssize_t sent;
    do {
        sent = ::sendto(fd, state.constData(), size_t(state.size()), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr *>(&address), length);
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
    return sent == state.size();
}

} // namespace server
