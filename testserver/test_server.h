#pragma once
// Stand-in cloud server on loopback: REST endpoints dispatched by GUID,
// answering the result envelope.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

class QHttpServer;

namespace kx::testserver {

using Json = nlohmann::ordered_json;

class TestServer : public QObject {
public:
    // Handler of one endpoint: gets the request body, returns the envelope.
    using Handler = std::function<Json(const Json &body)>;

    TestServer();
    ~TestServer() override;

    // Listens on 127.0.0.1; 0 picks a free port. Returns the port, 0 on failure.
    quint16 listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    QString baseUrl() const;   // http://127.0.0.1:<port>/CloudServer/

    void setHandler(const QString &endpointGuid, Handler handler);

    static Json envelope(bool success, const Json &data = nullptr, const QString &message = {});

private:
    std::unique_ptr<QHttpServer> m_http;
    std::map<QString, Handler> m_handlers;
    quint16 m_port = 0;
};

} // namespace kx::testserver
