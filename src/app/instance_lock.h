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
    static QString DefaultPath();
    // The local socket the running window listens on, beside the lock.
    static QString DefaultHandoverPath();

private:
    QString path_;
    int fd_ = -1;
};

} // namespace brolo::app
