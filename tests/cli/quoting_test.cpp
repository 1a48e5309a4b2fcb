// Names in brolo-cli's lines, quoted as a shell reads them back.
#include "typed_paths.h"

#include "path_rules.h"

#include <gtest/gtest.h>

namespace brolo::cli {
namespace {

TEST(Quoted, AsAShellReadsItBack) {
    const struct {
        std::string name, shown;
    } cases[] = {
        {"film.bin", "film.bin"},
        {"dir/part-2_x+y,z=1@h:%.0", "dir/part-2_x+y,z=1@h:%.0"},
        {"café 日本.bin", "'café 日本.bin'"},
        {"café.bin", "café.bin"}, // letters of any script need no quotes
        {" lead and trail ", "' lead and trail '"},
        {"it's", "'it'\\''s'"},
        {"tab\tname", "'tab'$'\\t''name'"},
        {"\tfirst", "$'\\t''first'"},
        {"last\n", "'last'$'\\n'"},
        {"a\x01z", "'a'$'\\001''z'"},
        {"bad\xff.bin", "'bad'$'\\377''.bin'"},
        {"~home", "'~home'"},
        {"#tag", "'#tag'"},
        {"a#b~c", "a#b~c"},
        {"why?", "'why?'"},
        {"$HOME", "'$HOME'"},
        {"", "''"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Quoted(c.name), c.shown) << c.name;
    // The separator of Windows paths needs no quotes there, as a shell's \ does here.
    EXPECT_EQ(Quoted("C:\\films\\a.bin"), kWindowsNames ? "C:\\films\\a.bin" : "'C:\\films\\a.bin'");
}

} // namespace
} // namespace brolo::cli
