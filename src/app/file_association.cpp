/*
 * Writes a user's MIME package, desktop entry, icon and default-application line, then runs the
 * database tools over the folders just written. A failed save does not stop the later ones, but
 * write() returns true only when all four succeed; the tools' outcome does not count. The list of
 * defaults also holds other programs' entries, so it is read and merged, while the other three
 * files are replaced whole.
 */
#include "file_association.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace brolo::app {
namespace {

QString FromEnvironment(const char *variable, const QString &fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    // A relative value is ignored just like an empty one, and the folder under the home directory
    // is used.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::home().filePath(fallbackUnderHome);
}

bool Save(const QString &path, const QByteArray &bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    // QSaveFile writes to a temporary file that replaces the old one only here. An earlier write
    // error makes commit() return false, so write() needs no check of its own.
    return file.commit();
}

QByteArray MimePackage() {
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-brolo-part\">\n"
        "    <comment>First part of a Brolo part set</comment>\n"
        "    <icon name=\"brolo\"/>\n"
        "    <glob pattern=\"*.0\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
}

// Sets key=value in [section] of an INI-like text, keeping everything else as it was.
QByteArray WithEntry(const QByteArray &original, const QByteArray &section, const QByteArray &key,
                     const QByteArray &value) {
    // A text ending in a line feed splits into a last empty piece. It is dropped because the
    // return adds the final line feed again; otherwise the file would grow by a blank line at each
    // rewrite. An empty text leaves no lines at all.
    QList<QByteArray> lines = original.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray header = '[' + section + ']';
    qsizetype sectionAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == header) {
            sectionAt = i;
            break;
        }
    }
    const QByteArray entry = key + '=' + value;
    if (sectionAt < 0) {
        if (!lines.isEmpty())
            lines.append(QByteArray());
        lines.append(header);
        lines.append(entry);
    } else {
        qsizetype i = sectionAt + 1;
        bool replaced = false;
        // The search ends at the next section's header, so the same key in another section is left
        // alone.
        for (; i < lines.size() && !lines[i].trimmed().startsWith('['); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype eq = line.indexOf('=');
            // Blanks around the key are ignored, so "key = old" is replaced too; a line without
            // "=" or with nothing before it never matches.
            if (eq > 0 && line.left(eq).trimmed() == key) {
                lines[i] = entry;
                replaced = true;
                break;
            }
        }
        // A new entry goes directly under the header, which needs no search for the section's end.
        if (!replaced)
            lines.insert(sectionAt + 1, entry);
    }
    return lines.join('\n') + '\n';
}

void Refresh(const QString &tool, const QString &folder) {
    const QString found = QStandardPaths::findExecutable(tool);
    if (found.isEmpty())
        return;
    QProcess process;
    process.start(found, {folder});
    // Waits at most 10 seconds, which bounds the delay a hanging tool can cause; QProcess kills a
    // tool still running when it is destroyed.
    process.waitForFinished(10000);
}

} // namespace

// A folder passed in is used as it stands; only the environment's values must be absolute.
FreedesktopAssociation::FreedesktopAssociation(QString dataHome, QString configHome)
    : dataHome_(dataHome.isEmpty() ? FromEnvironment("XDG_DATA_HOME", QStringLiteral(".local/share")) : dataHome),
      configHome_(configHome.isEmpty() ? FromEnvironment("XDG_CONFIG_HOME", QStringLiteral(".config")) : configHome) {}

QString FreedesktopAssociation::ExecLine(const QString &program) {
    // Inside double quotes the Exec key reserves " ` $ and \ (each escaped with
    // a back-slash), a literal % is written %%, and the desktop file's string
    // escaping then doubles every back-slash once more.
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    // Must come after the loop, so that the back-slashes added there are doubled too: a$b becomes
    // a\$b, then a\\$b, and a single back-slash ends as four. The closing %f is appended later and
    // keeps its single percent sign.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + QStringLiteral("\" %f");
}

bool FreedesktopAssociation::write(const QString &programPath) {
    // Checked before anything is saved, so a refused path leaves the existing files untouched. A
    // line feed, for instance, would end the Exec line early.
    for (const QChar c : programPath)
        if (c.category() == QChar::Other_Control)
            return false; // such a path cannot stand on an Exec line
    const QDir data(dataHome_);
    bool ok = Save(data.filePath(QStringLiteral("mime/packages/brolo-part.xml")), MimePackage());

    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Brolo\n"
                             "GenericName=File splitter and joiner\n"
                             "Comment=Cut a file into numbered parts and join them back\n"
                             "Exec=" + ExecLine(programPath).toUtf8() + "\n"
                             "Icon=brolo\n"
                             "MimeType=application/x-brolo-part;\n"
                             "Terminal=false\n"
                             "Categories=Utility;\n";
    // Save() stands to the left of "&& ok" so that it runs even after an earlier failure.
    ok = Save(data.filePath(QStringLiteral("applications/") + QString::fromUtf8(kDesktopFile)), entry) && ok;

    QFile icon(QStringLiteral(":/brolo/brolo.svg"));
    if (icon.open(QIODevice::ReadOnly))
        ok = Save(data.filePath(QStringLiteral("icons/hicolor/scalable/apps/brolo.svg")), icon.readAll()) && ok;
    else
        ok = false;

    const QString listPath = QDir(configHome_).filePath(QStringLiteral("mimeapps.list"));
    QFile list(listPath);
    QByteArray current;
    if (list.open(QIODevice::ReadOnly))
        current = list.readAll();
    list.close();
    // With no list yet, current is empty and the result is just the section header and this entry.
    ok = Save(listPath, WithEntry(current, "Default Applications", kMimeType, kDesktopFile)) && ok;

    // The tools read the folders written above, so they run last.
    Refresh(QStringLiteral("update-mime-database"), data.filePath(QStringLiteral("mime")));
    Refresh(QStringLiteral("update-desktop-database"), data.filePath(QStringLiteral("applications")));
    return ok;
}

} // namespace brolo::app
