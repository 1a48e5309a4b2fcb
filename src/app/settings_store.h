#pragma once
// The one setting the program keeps between runs, addressed by application,
// section and key.

#include "startup.h"

#include <QString>

namespace brolo::app {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // "" when there is no such entry or it cannot be read.
    virtual QString read(const QString &application, const QString &section, const QString &key) = 0;
    virtual void write(const QString &application, const QString &section, const QString &key,
                       const QString &value) = 0;
};

// The per-user Qt settings (an INI file under the user's configuration folder);
// `file` overrides where it lives.
class QtSettingsStore : public SettingsStore {
public:
    QtSettingsStore() = default;
    explicit QtSettingsStore(QString file) : file_(std::move(file)) {}
    QString read(const QString &application, const QString &section, const QString &key) override;
    void write(const QString &application, const QString &section, const QString &key,
               const QString &value) override;

private:
    QString file_;
};

using window::kSettingsApplication;
using window::kSettingsKey;
using window::kSettingsSection;

} // namespace brolo::app
