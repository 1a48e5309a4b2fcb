/*
 * Opens the settings afresh for each read or write, from the given file or the per-user place, so
 * no QSettings object outlives a call.
 */
#include "settings_store.h"

#include <QSettings>
#include <memory>

namespace brolo::app {
namespace {

std::unique_ptr<QSettings> Open(const QString &file, const QString &application) {
    if (!file.isEmpty())
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    // The application name serves as the organisation too, so it names both the folder and the INI
    // file in it.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, application, application);
}

} // namespace

QString QtSettingsStore::read(const QString &application, const QString &section, const QString &key) {
    auto settings = Open(file_, application);
    if (settings->status() != QSettings::NoError)
        return {};
    settings->beginGroup(section);
    // A missing entry gives an invalid QVariant, whose text is empty.
    return settings->value(key).toString();
}

void QtSettingsStore::write(const QString &application, const QString &section, const QString &key,
                            const QString &value) {
    auto settings = Open(file_, application);
    settings->beginGroup(section);
    settings->setValue(key, value);
    settings->endGroup();
    settings->sync(); // a failure is not reported: the language is simply not kept
}

} // namespace brolo::app
