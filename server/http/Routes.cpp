/*
 * Keeps routes in a list and searches it from the front, so a broad Below route added early hides
 * later ones under it.
 */
#include "server/http/Routes.h"

namespace server::http {

void RouteTable::add(Match match, const QString &path, QList<QByteArray> methods, Handler handler)
{
    Route route{match, path, std::move(methods), {}, std::move(handler)};
    route.allow = route.methods.join(", ");
    m_routes.append(std::move(route));
}

RouteTable::Found RouteTable::find(const QByteArray &method, const QString &path) const
{
    for (const Route &route : m_routes) {
        const bool matches = route.match == Match::Exact ? path == route.path
                                                         : path.startsWith(route.path);
        if (!matches)
            continue;
        Found found;
        found.pathKnown = true;
        found.allow = route.allow;
        // HEAD is matched only when listed; GET does not imply it. The pointer leads into
        // m_routes, so it must not be kept across a later add.
        if (route.methods.contains(method))
            found.handler = &route.handler;
        return found;
    }
    return {};
}

} // namespace server::http
