#pragma once
// What Windows offers the start-up and the close: the one-instance lock, the
// hand-over to the running window, the language kept in the user's registry
// and the association of first parts with this program.

#include "startup.h"

#include "win32.h"

#include <string>

namespace brolo::win32 {

class Win32System : public window::SystemServices {
public:
    // `programPath`: this program's file, as the association names it.
    explicit Win32System(std::wstring programPath) : programPath_(std::move(programPath)) {}
    ~Win32System() override;
    bool tryLockInstance() override;
    bool handOver(const std::string &command) override;
    std::string readSetting(const char *key) override;
    void writeSetting(const char *key, const std::string &value) override;
    void writeAssociation() override;

private:
    std::wstring programPath_;
    HANDLE lock_ = nullptr;
    bool first_ = false;
};

// The program file the association names: its folder, its base name, ".exe".
std::wstring AssociationProgramPath(const std::wstring &modulePath);
// The command that opens a first part: the program and the file, each quoted.
std::wstring OpenCommand(const std::wstring &programPath);

} // namespace brolo::win32
