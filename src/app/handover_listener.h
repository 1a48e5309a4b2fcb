#pragma once
// The running window's end of the hand-over: a local socket of the user's
// own that later starts write one message to. It holds no more than a few
// connections at once, drops one that says nothing, never takes another
// user's, and rides out a process out of descriptors without giving up its
// name.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class QLocalSocket;
class QSocketNotifier;

namespace brolo::app {

class HandoverListener : public QObject {
public:
    // At most this many connections are held; a new one past it replaces the oldest.
    static constexpr int kMaxConnections = 8;
    // A connection that has sent nothing for this long is dropped.
    static constexpr int kIdleMilliseconds = 2000;
    // Accepting stops for this long when the process has no descriptor to spare.
    static constexpr int kPauseMilliseconds = 250;

    explicit HandoverListener(std::function<void(const QByteArray &)> received, QObject *parent = nullptr);
    ~HandoverListener() override;

    // Listens at `path` (a socket left there by a dead instance is replaced:
    // the caller holds the instance lock); false when it cannot.
    bool listen(const QString &path);
    int connections() const { return static_cast<int>(open_.size()); }

private:
    void accept();
    void take(int fd);
    void drop(QLocalSocket *socket);
    // Takes a connection off the list; false when it was not on it (dropped already).
    bool forget(QLocalSocket *socket);

    std::function<void(const QByteArray &)> received_;
    QString path_;
    int fd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    std::deque<QLocalSocket *> open_; // oldest first
};

} // namespace brolo::app
