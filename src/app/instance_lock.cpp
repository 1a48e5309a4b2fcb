#include "instance_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brolo::app {

namespace {

// A folder of this user's that no one else may enter.
bool IsPrivateFolder(const QString &folder) {
    struct stat st{};
    return !folder.isEmpty() && QDir::isAbsolutePath(folder) && ::lstat(folder.toLocal8Bit().constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

QString FileInstanceLock::PrivateFolder() {
    return PrivateFolder(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

QString FileInstanceLock::PrivateFolder(const QString &runtime) {
    // Qt makes the runtime folder private to the user when XDG_RUNTIME_DIR is
    // unset; one that is set but open to others (or not there) is not used:
    // the lock and the socket go to a folder of the user's own under the
    // cache folder, never to the current folder.
    if (IsPrivateFolder(runtime))
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        return {};
    const QString own = QDir(cache).filePath(QStringLiteral("brolo-runtime"));
    QDir().mkpath(cache);
    ::mkdir(own.toLocal8Bit().constData(), 0700);
    return IsPrivateFolder(own) ? own : QString();
}

QString FileInstanceLock::DefaultPath() {
    const QString folder = PrivateFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("brolo.lock"));
}

QString FileInstanceLock::DefaultHandoverPath() {
    const QString lock = DefaultPath();
    return lock.isEmpty() ? QString() : QFileInfo(lock).dir().filePath(QStringLiteral("brolo.socket"));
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
