#include "cli_texts.h"

#include "messages.h"

namespace brolo::cli {

std::string LineText(Line line, std::initializer_list<std::pair<char, std::string_view>> fill) {
    static constexpr const char *kLines[] = {
        "{N} parts written: {X}.0 ... .{S}",
        "Rebuilt {X} ({N} bytes).",
        "The part [{X}] is missing; the join stopped.",
        "The set carries no CRC: the rebuilt file was checked by its length only.",
        "[{X}] exists already; use --force to replace it.",
        "All {N} parts are present and the data matches the CRC.",
        "All {N} parts are present with the right sizes; the set carries no CRC to check.",
        "The set is incomplete: {N} of its parts must be sent again.",
        "All parts are present, but their data does not match the CRC.",
        "missing: {X}",
        "wrong size: {X} has {N} bytes, {S} expected",
        "not a regular file: {X} (a link, a folder or a device is never read)",
        "extra: {X} is past the set's last part and not part of it",
        "Interrupted.",
        "[{X}] is not the first part of a set, or it is damaged.",
        " [y/N] ",
    };
    return FillText(kLines[static_cast<int>(line)], fill);
}

} // namespace brolo::cli
