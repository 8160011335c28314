#include "test_server.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace kx::testserver {

TestServer::TestServer() : m_http(std::make_unique<QHttpServer>())
{
    m_http->route(QStringLiteral("/CloudServer/api/<arg>"), QHttpServerRequest::Method::Post,
                  [this](const QString &guid, const QHttpServerRequest &request) {
                      Json body;
                      try {
                          body = Json::parse(request.body().toStdString());
                      } catch (const Json::exception &) {
                          body = Json::object();
                      }
                      Json answer;
                      auto it = m_handlers.find(guid.toUpper());
                      if (it == m_handlers.end())
                          answer = envelope(false, nullptr, QStringLiteral("Unknown endpoint"));
                      else
                          answer = it->second(body);
                      return QHttpServerResponse("application/json", QByteArray::fromStdString(answer.dump()));
                  });
}

TestServer::~TestServer() = default;

quint16 TestServer::listen(quint16 port)
{
    m_port = m_http->listen(QHostAddress::LocalHost, port);
    return m_port;
}

QString TestServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/CloudServer/").arg(m_port); }

void TestServer::setHandler(const QString &endpointGuid, Handler handler)
{
    m_handlers[endpointGuid.toUpper()] = std::move(handler);
}

Json TestServer::envelope(bool success, const Json &data, const QString &message)
{
    Json e = Json::object();
    e["Success"] = success;
    e["Message"] = message.toStdString();
    e["Data"] = data;
    return e;
}

} // namespace kx::testserver
