#pragma once
// Registers the program as the opener of first parts ("*.0"). Rewritten at
// every interactive start, so a moved program repairs its own association.
// Failures are ignored by the caller: the association then stays as it was.

#include <QString>

namespace brolo::app {

class FileAssociation {
public:
    virtual ~FileAssociation() = default;
    // programPath: the running program's file.
    virtual bool write(const QString &programPath) = 0;
};

// The freedesktop layer, per user: a MIME type for "*.0", a desktop entry that
// opens it with this program, our icon, the entry as the type's default
// application, and the MIME and desktop databases refreshed when their tools exist.
class FreedesktopAssociation : public FileAssociation {
public:
    // Empty folders mean $XDG_DATA_HOME and $XDG_CONFIG_HOME (or their defaults).
    FreedesktopAssociation(QString dataHome = {}, QString configHome = {});
    bool write(const QString &programPath) override;

    // A desktop entry's Exec value that runs `program` with one file argument.
    static QString ExecLine(const QString &program);

    static constexpr const char *kMimeType = "application/x-brolo-part";
    static constexpr const char *kDesktopFile = "brolo.desktop";

private:
    QString dataHome_;
    QString configHome_;
};

} // namespace brolo::app
