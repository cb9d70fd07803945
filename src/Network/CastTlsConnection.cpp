// The TLS connection of a Cast channel over QSslSocket.

#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <set>

#include "Network/CastConnection.h"
#include "Network/CastPins.h"
#include "Platform/Crypto.h"
#include "Records/Loc.h"

namespace quavel {
namespace {

// How long a session being closed may take to send what was written to it
// (the last STOP and CLOSE) and say goodbye: a device that stopped reading
// must not hold anything up for longer.
constexpr int kCloseWaitMs = 1000;

// The sockets saying goodbye now; each leaves the set when it is deleted.
std::set<QSslSocket*>& closing() {
    static std::set<QSslSocket*> sockets;
    return sockets;
}

// Ends `s` without dropping what was written: the bytes still queued go out,
// then the TLS session and the connection close; after the wait it is cut.
// The socket deletes itself either way.
void closeGracefully(QSslSocket* s) {
    s->disconnect();  // no event of this socket reaches anyone any more
    if (s->state() != QAbstractSocket::ConnectedState || !s->isEncrypted()) {
        s->abort();
        s->deleteLater();
        return;
    }
    closing().insert(s);
    QObject::connect(s, &QObject::destroyed, [s] { closing().erase(s); });
    QObject::connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QAbstractSocket::errorOccurred, s, [s] {
        s->abort();
        s->deleteLater();
    });
    QTimer::singleShot(kCloseWaitMs, s, [s] {
        s->abort();
        s->deleteLater();
    });
    s->disconnectFromHost();
}

class TlsConnection : public CastConnection {
public:
    explicit TlsConnection(CastPins& pins) : pins_(pins) {}
    ~TlsConnection() override { close(); }

    void open(const NetworkDevice& device, Events events) override {
        events_ = std::move(events);
        socket_ = std::make_unique<QSslSocket>();
        QSslConfiguration config = socket_->sslConfiguration();
        config.setProtocol(QSsl::TlsV1_2OrLater);
        // Self-signed: the chain cannot be verified, the pin below stands in for it.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket_->setSslConfiguration(config);
        QSslSocket* s = socket_.get();
        QObject::connect(s, &QSslSocket::sslErrors, s, [s](const QList<QSslError>&) { s->ignoreSslErrors(); });
        QObject::connect(s, &QSslSocket::encrypted, s, [this, id = device.id, name = device.name] { encrypted(id, name); });
        QObject::connect(s, &QSslSocket::readyRead, s, [this] { read(); });
        QObject::connect(s, &QSslSocket::errorOccurred, s, [this](QAbstractSocket::SocketError) {
            broken(socket_->errorString().toStdString());
        });
        QObject::connect(s, &QSslSocket::disconnected, s, [this] { broken(Loc::translate("conexión cerrada")); });
        std::string host = device.host;
        if (!device.hostZone.empty()) host += "%" + device.hostZone;
        socket_->connectToHostEncrypted(QString::fromStdString(host), quint16(device.port));
    }

    void write(std::string bytes) override {
        if (socket_ && ready_) socket_->write(bytes.data(), qint64(bytes.size()));
    }

    void close() override {
        if (!socket_) return;
        ready_ = false;
        // A socket may still be inside one of its own signals: the event loop deletes it.
        closeGracefully(socket_.release());
    }

private:
    void encrypted(const std::string& deviceID, const std::string& name) {
        const QByteArray key = socket_->peerCertificate().publicKey().toDer();
        if (key.isEmpty() ||
            !pins_.admit(deviceID, name, Crypto::sha256Hex(std::string_view(key.constData(), size_t(key.size()))))) {
            auto failed = events_.failed;
            close();
            if (failed) failed(CastPins::refusal());
            return;
        }
        ready_ = true;
        if (events_.ready) events_.ready();
    }

    void read() {
        while (socket_ && socket_->bytesAvailable() > 0) {
            const QByteArray data = socket_->read(65536);
            if (data.isEmpty()) break;
            if (events_.received) events_.received(std::string_view(data.constData(), size_t(data.size())));
        }
    }

    void broken(std::string reason) {
        if (!socket_) return;
        const bool wasReady = ready_;
        Events events = events_;
        close();
        if (wasReady) {
            if (events.ended) events.ended();
        } else if (events.failed) {
            events.failed(std::move(reason));
        }
    }

    CastPins& pins_;
    Events events_;
    std::unique_ptr<QSslSocket> socket_;
    bool ready_ = false;
};

}  // namespace

std::unique_ptr<CastConnection> CastConnection::tls(CastPins& pins) { return std::make_unique<TlsConnection>(pins); }

void CastConnection::finishClosing() {
    // Quitting: the event loop no longer runs, so each socket is waited for here.
    const QDeadlineTimer deadline(kCloseWaitMs);
    const std::set<QSslSocket*> sockets = closing();
    for (QSslSocket* s : sockets) {
        if (s->state() != QAbstractSocket::UnconnectedState) s->waitForDisconnected(int(deadline.remainingTime()));
        s->abort();
    }
}

}  // namespace quavel
