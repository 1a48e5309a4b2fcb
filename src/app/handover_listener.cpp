#include "handover_listener.h"

#include "startup.h"

#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace brolo::app {

HandoverListener::HandoverListener(std::function<void(const QByteArray &)> received, QObject *parent)
    : QObject(parent), received_(std::move(received)) {}

HandoverListener::~HandoverListener() {
    // Dropped first: a connection's end then finds it no longer listed and passes nothing on.
    const std::deque<QLocalSocket *> open = std::move(open_);
    open_.clear();
    for (QLocalSocket *socket : open)
        socket->abort();
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.toLocal8Bit().constData());
    }
}

bool HandoverListener::listen(const QString &path) {
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Only a socket may be replaced at the name: a dead instance's.
    struct stat st{};
    if (::lstat(name.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(name.constData());
    // Made private before anyone can connect: the folder is the user's, and the socket too.
    const mode_t mask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::umask(mask);
    if (!bound || ::listen(fd, 64) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    notifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { accept(); });
    return true;
}

void HandoverListener::accept() {
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            take(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // No descriptor to spare: the connection waits in the backlog, and
            // the name stays, until descriptors are free again.
            notifier_->setEnabled(false);
            QTimer::singleShot(kPauseMilliseconds, this, [this] {
                notifier_->setEnabled(true);
                accept();
            });
        }
        return;
    }
}

void HandoverListener::take(int fd) {
    // Another user's process never gets this far where the folder is
    // private; where it is not, it is turned away here.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    if (static_cast<int>(open_.size()) >= kMaxConnections)
        drop(open_.front());
    auto *socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(static_cast<qintptr>(fd))) {
        ::close(fd);
        delete socket;
        return;
    }
    open_.push_back(socket);
    auto message = std::make_shared<QByteArray>();
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->start(kIdleMilliseconds);
    QObject::connect(idle, &QTimer::timeout, socket, [this, socket] { drop(socket); });
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, message, idle] {
        message->append(socket->readAll());
        idle->start(kIdleMilliseconds);
        if (message->size() > static_cast<qsizetype>(window::kMaxHandover))
            drop(socket);
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket, message] {
        if (!forget(socket))
            return; // dropped: whatever it sent is not a message
        message->append(socket->readAll());
        socket->deleteLater();
        received_(*message);
    });
}

bool HandoverListener::forget(QLocalSocket *socket) {
    const auto at = std::find(open_.begin(), open_.end(), socket);
    if (at == open_.end())
        return false;
    open_.erase(at);
    return true;
}

void HandoverListener::drop(QLocalSocket *socket) {
    if (!forget(socket))
        return;
    socket->abort();
    socket->deleteLater();
}

} // namespace brolo::app
