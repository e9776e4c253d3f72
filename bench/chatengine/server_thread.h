#pragma once

// The scripted model server on a thread of its own, with FakeModelServer's calls: a bench that
// times the thread an answer streams into would otherwise count the server's writes of that
// answer (all of it at once, without a pause) as that thread's work.
#include "support/fake_model_server.h"

#include <QThread>
#include <QUrl>

namespace quillora::bench {

class ServerThread
{
public:
    // With `ownThread` false the server runs on the caller's thread, as a FakeModelServer of its
    // own would: the figures then compare with those taken so.
    explicit ServerThread(bool ownThread = true)
        : m_call(ownThread ? Qt::BlockingQueuedConnection : Qt::DirectConnection)
    {
        if (ownThread) {
            m_context.moveToThread(&m_thread);
            m_thread.start();
        }
        onServerThread([this] {
            m_server = new test::FakeModelServer;
            m_listening = m_server->listen();
        });
    }
    ~ServerThread()
    {
        onServerThread([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    // As FakeModelServer's: the server listens from the start, this tells whether it does.
    [[nodiscard]] bool listen() const { return m_listening; }
    [[nodiscard]] QUrl baseUrl() const { return m_server->baseUrl(); }
    void enqueue(const test::ScriptedResponse &response)
    {
        onServerThread([this, &response] { m_server->enqueue(response); });
    }
    void forgetRequests()
    {
        onServerThread([this] { m_server->forgetRequests(); });
    }

private:
    template<typename F> void onServerThread(F &&work)
    {
        QMetaObject::invokeMethod(&m_context, std::forward<F>(work), m_call);
    }

    const Qt::ConnectionType m_call;
    QThread m_thread;
    QObject m_context;
    test::FakeModelServer *m_server = nullptr;
    bool m_listening = false;
};

} // namespace quillora::bench
