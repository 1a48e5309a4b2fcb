// Stands in for the help viewer (Wine's needs Gecko, which a test run has
// not): appends the file it was asked to open to the file BROLO_HELP_LOG names.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t **argv) {
    const wchar_t *log = _wgetenv(L"BROLO_HELP_LOG");
    if (argc < 2 || log == nullptr)
        return 2;
    // UTF-8, one line each, a bare line feed.
    char line[4096] = {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, line, sizeof(line) - 1, nullptr, nullptr);
    FILE *out = _wfopen(log, L"ab");
    if (out == nullptr || length <= 0)
        return 1;
    std::fprintf(out, "%s\n", line);
    std::fclose(out);
    return 0;
}
