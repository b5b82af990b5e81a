#include "platform/app/running_instance.h"

#include "platform/app/application.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <memory>
#include <unistd.h>

namespace {

constexpr int ConnectTimeoutMs = 1000;
const char ShowRequest[] = "show\n";

// One name per tag and user: copies run by other users do not see each other.
QString SocketName(int32_t tag) {
    return QStringLiteral("oms-instance-%1-%2")
        .arg(static_cast<uint32_t>(tag))
        .arg(static_cast<qulonglong>(::getuid()));
}

} // namespace

bool FindTaggedInstance(int32_t tag) {
    QLocalSocket socket;
    socket.connectToServer(SocketName(tag));
    const bool found = socket.waitForConnected(ConnectTimeoutMs);
    socket.abort();
    return found;
}

void ShowTaggedInstance(int32_t tag) {
    QLocalSocket socket;
    socket.connectToServer(SocketName(tag));
    if (!socket.waitForConnected(ConnectTimeoutMs)) {
        return;
    }
    socket.write(ShowRequest);
    socket.waitForBytesWritten(ConnectTimeoutMs);
    socket.disconnectFromServer();
}

bool TagInstance(int32_t tag, std::function<void()> showRequest) {
    QObject* owner =
        Application != nullptr ? static_cast<QObject*>(Application) : QCoreApplication::instance();
    auto listening = std::make_unique<QLocalServer>();
    listening->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = SocketName(tag);
    // Nobody answered under this name (the caller looked first): a socket file left behind by
    // a copy that did not end cleanly is removed.
    if (!listening->listen(name)) {
        QLocalServer::removeServer(name);
        if (!listening->listen(name)) {
            return false;
        }
    }
    QLocalServer* server = listening.release();
    server->setParent(owner); // freed with the application object
    QObject::connect(server, &QLocalServer::newConnection, server, [server, showRequest] {
        while (QLocalSocket* client = server->nextPendingConnection()) {
            const auto readRequest = [client, showRequest] {
                if (client->readAll().contains('\n') && showRequest) {
                    showRequest();
                }
            };
            QObject::connect(client, &QLocalSocket::readyRead, client, readRequest);
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            readRequest(); // what came before the connection was taken
        }
    });
    return true;
}
