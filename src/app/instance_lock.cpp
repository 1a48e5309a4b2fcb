#include "instance_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brolo::app {

QString FileInstanceLock::DefaultPath() {
    // Qt creates the runtime folder private to the user when XDG_RUNTIME_DIR is unset.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(QStringLiteral("brolo.lock"));
}

QString FileInstanceLock::DefaultHandoverPath() {
    return QDir(QFileInfo(DefaultPath()).path()).filePath(QStringLiteral("brolo.socket"));
}

FileInstanceLock::FileInstanceLock(QString path) : path_(std::move(path)) {}

FileInstanceLock::~FileInstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileInstanceLock::tryAcquire() {
    if (fd_ >= 0)
        return true;
    const QByteArray name = path_.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return true; // no place for a lock: better to run than to refuse for good
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

} // namespace brolo::app
