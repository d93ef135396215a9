/*
 * Carries window messages between processes over a local socket whose name derives from a window
 * class. Listen claims the name and answers for one window, SendMessageToClass is the sending
 * side, and IsClassServed only tests whether a connection is accepted. Each connection serves one
 * exchange: a line of three numbers comes in, a line with the result or "-" goes back, and the
 * server disconnects. The server is driven by socket signals, so it answers only while its thread
 * runs an event loop.
 */
#include "platform/ui/ClassServer.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace ui {

namespace {

// The longest request of three 64-bit-safe numbers is 10 + 20 + 20 characters plus two spaces and
// a newline, 53 bytes.
constexpr qint64 kMaxRequest = 128;

// One socket per class in the user's own runtime folder (mode 0700), where no other user can
// put a socket of the same name first.
QString socketName(const std::wstring& className)
{
    // Hashing turns a class name of any length and characters into a fixed 32 hex digits that fit
    // a file name.
    const QByteArray digest =
        QCryptographicHash::hash(QString::fromStdWString(className).toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder + QStringLiteral("/vantrel-window-") + QString::fromLatin1(digest.left(32));
}

// "msg wParam lParam\n" with decimal numbers.
bool parseRequest(const QByteArray& line, unsigned& msg, uintptr_t& wParam, intptr_t& lParam)
{
    // Empty pieces count, so a doubled space makes four parts and the line is refused.
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() != 3)
        return false;
    bool ok1 = false;
    bool ok2 = false;
    bool ok3 = false;
    msg = parts[0].toUInt(&ok1);
    wParam = static_cast<uintptr_t>(parts[1].toULongLong(&ok2));
    lParam = static_cast<intptr_t>(parts[2].toLongLong(&ok3));
    return ok1 && ok2 && ok3;
}

} // namespace

WindowClassServer::WindowClassServer() = default;
WindowClassServer::~WindowClassServer() = default;

bool WindowClassServer::Listen(const Window& window, const std::wstring& className, std::vector<unsigned> accepted)
{
    const QString name = socketName(className);
    // The probe must come before removeServer, which would also remove the socket of a live
    // instance.
    if (IsClassServed(className, 200))
        return false; // served by a running instance
    QLocalServer::removeServer(name); // a stale name from an instance that died
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        server_.reset();
        return false;
    }
    // The handle is kept instead of the pointer, so a window destroyed later is simply not found.
    window_ = window.Handle();
    accepted_ = std::move(accepted);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // A request may arrive in pieces: wait for its newline, but drop a sender that
                // exceeds the limit without one.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxRequest)
                        socket->disconnectFromServer();
                    return;
                }
                unsigned msg = 0;
                uintptr_t wParam = 0;
                intptr_t lParam = 0;
                // Stays the answer for a malformed line, a message not in accepted_ or a window
                // that is gone.
                QByteArray answer = "-\n";
                if (parseRequest(socket->readLine(kMaxRequest), msg, wParam, lParam) &&
                    std::find(accepted_.begin(), accepted_.end(), msg) != accepted_.end()) {
                    Window* target = FromHandle(window_);
                    if (target)
                        answer = QByteArray::number(static_cast<qlonglong>(target->SendMessage(msg, wParam, lParam))) + "\n";
                }
                socket->write(answer);
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool IsClassServed(const std::wstring& className, int timeoutMs)
{
    QLocalSocket probe;
    probe.connectToServer(socketName(className));
    return probe.waitForConnected(timeoutMs);
}

// Blocks the caller, and timeoutMs applies to each wait anew, so the total can be longer. An empty
// result can also follow a request that was delivered, when the answer came too late; a result of
// 0 is a real answer.
std::optional<intptr_t> SendMessageToClass(const std::wstring& className, unsigned msg, uintptr_t wParam,
                                           intptr_t lParam, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketName(className));
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    socket.write(QByteArray::number(msg) + ' ' + QByteArray::number(static_cast<qulonglong>(wParam)) + ' ' +
                 QByteArray::number(static_cast<qlonglong>(lParam)) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs) || socket.bytesAvailable() > kMaxRequest)
            return std::nullopt;
    }
    const QByteArray line = socket.readLine(kMaxRequest).trimmed();
    bool ok = false;
    const qlonglong result = line.toLongLong(&ok);
    // The server's "-" is no number and ends here.
    if (!ok)
        return std::nullopt;
    return static_cast<intptr_t>(result);
}

} // namespace ui
