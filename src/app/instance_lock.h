#pragma once

#include <QString>

namespace brolo::app {

// Tells whether this is the only running instance for the user.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // True when this process now holds the lock (and keeps it while it lives).
    virtual bool tryAcquire() = 0;
};

// An advisory lock (flock) on a file in the user's runtime folder. The kernel
// drops it when the holder dies, however it dies, so a crash never leaves a
// stale lock behind.
class FileInstanceLock : public InstanceLock {
public:
    explicit FileInstanceLock(QString path = DefaultPath());
    ~FileInstanceLock() override;
    bool tryAcquire() override;
    // Both "" when no private folder can be had: the window then runs alone,
    // without a lock or a hand-over.
    static QString DefaultPath();
    // The local socket the running window listens on, beside the lock.
    static QString DefaultHandoverPath();
    // The user's runtime folder where it is private, else a private one of
    // the user's own under the cache folder; "" when neither can be had.
    static QString PrivateFolder();
    // The same, with `runtime` for the runtime folder Qt gives.
    static QString PrivateFolder(const QString &runtime);

private:
    QString path_;
    int fd_ = -1;
};

} // namespace brolo::app
