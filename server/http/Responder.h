#pragma once

#include "server/http/Reply.h"

#include <QPointer>

// The answer to one request, given after its handler has returned: the
// handler takes it from the request (Request::answerLater), keeps it as long
// as it likes, moves it where it likes, and answers through it once.
namespace server::http {

class Server;

class Responder
{
public:
    // Empty: answers nothing.
    Responder() = default;
    Responder(Responder &&other) noexcept;
    Responder &operator=(Responder &&other) noexcept;
    Responder(const Responder &) = delete;
    Responder &operator=(const Responder &) = delete;
    // One that goes without answering is a fault of its handler: the
    // server logs it and answers the request with 500, so that the
    // connection's line of answers never waits for ever.
    ~Responder();

    // True while it holds an answer still to give.
    explicit operator bool() const { return m_ticket != 0; }

    // Gives the request's answer and leaves the responder empty. Nothing
    // happens when the connection has gone (or the server): the answer
    // has no one to go to. Called from another thread, the answer is
    // handed to the server's thread.
    void answer(Reply reply);

private:
    friend class Server;
    Responder(Server *server, quint64 ticket);
    void abandon();

    QPointer<Server> m_server;
    quint64 m_ticket = 0;
};

} // namespace server::http
