/*
 * Drives TemporaryFile on real files: create makes the file under a temporary name, commit moves
 * it to the final one, and drop or the destructor removes it if neither commit nor release came
 * first. Calls return 0 or an errno value, which the tests compare exactly. Between the steps the
 * tests change the folder behind the object's back, to show that it acts on a name only while that
 * name still leads to its own file.
 */
#include "temporary_file.h"

#include "file_identity.h"
#include "read_write.h"

#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace brolo {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::vector<unsigned char> Bytes(const std::string &text) { return {text.begin(), text.end()}; }

// Writes through the descriptor, not the name, so the file must have been created and not yet
// committed or released.
bool Write(TemporaryFile &file, const std::string &text) { return WriteAll(file.fd(), text.data(), text.size()); }

TEST(TemporaryFile, TakesItsNameOnlyByCommitAndOtherwiseLeavesNothing) {
    TempDir dir;
    const std::string temporary = dir / "film.bin.partial", target = dir / "film.bin";
    {
        // The inner scope ends without a commit, so the destructor alone has to clear the
        // temporary name.
        TemporaryFile file;
        ASSERT_EQ(file.create(temporary), 0);
        ASSERT_TRUE(Write(file, "whole"));
        EXPECT_EQ(file.flush(), 0);
        EXPECT_FALSE(Exists(target));
    }
    // Never committed: gone with the object, and nothing took the name.
    EXPECT_FALSE(Exists(temporary));
    EXPECT_FALSE(Exists(target));

    TemporaryFile file;
    ASSERT_EQ(file.create(temporary), 0);
    ASSERT_TRUE(Write(file, "whole"));
    ASSERT_EQ(file.commit(target, false), 0);
    EXPECT_FALSE(file.made());
    EXPECT_FALSE(Exists(temporary));
    EXPECT_EQ(ReadFile(target), Bytes("whole"));
    file.drop(); // nothing of ours is left: the committed file stays
    EXPECT_EQ(ReadFile(target), Bytes("whole"));
}

TEST(TemporaryFile, NeverOpensOrReplacesWhatWasThere) {
    TempDir dir;
    const std::string temporary = dir / "x.tmp", target = dir / "x";
    WriteFile(temporary, std::string("someone's"));
    WriteFile(target, std::string("the user's"));
    {
        TemporaryFile file;
        EXPECT_EQ(file.create(temporary), EEXIST);
        // A failed create leaves the object owning nothing, so its destructor at the end of this
        // scope must not touch the file that was there.
        EXPECT_FALSE(file.made());
    }
    EXPECT_EQ(ReadFile(temporary), Bytes("someone's"));

    std::filesystem::remove(temporary);
    TemporaryFile file;
    ASSERT_EQ(file.create(temporary), 0);
    ASSERT_TRUE(Write(file, "new"));
    // Without replace a file at the target stays, and so does ours.
    EXPECT_EQ(file.commit(target, false), EEXIST);
    EXPECT_EQ(ReadFile(target), Bytes("the user's"));
    // The refused commit did not end ownership, so the same object can try again, now with replace
    // set.
    EXPECT_TRUE(file.ours());
    ASSERT_EQ(file.commit(target, true), 0);
    EXPECT_EQ(ReadFile(target), Bytes("new"));
}

// Whatever stands at the name of ours once it no longer leads to the file
// made there is someone else's: it is neither removed nor given the final name.
TEST(TemporaryFile, ANameTakenOverIsLeftAlone) {
    TempDir dir;
    const std::string temporary = dir / "x.tmp", target = dir / "x", aside = dir / "aside";
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "drop");
        TemporaryFile file;
        ASSERT_EQ(file.create(temporary), 0);
        // Renaming keeps the created file alive under another name, so the new file written at the
        // old name is certain to have a different identity.
        std::filesystem::rename(temporary, aside);
        WriteFile(temporary, std::string("someone's"));
        EXPECT_FALSE(file.ours());
        if (commit) {
            // Even with replace allowed, the commit reports ENOENT, as if the temporary file were
            // gone, because what stands at its name is not the one created.
            EXPECT_EQ(file.commit(target, true), ENOENT);
        }
        file.drop();
        EXPECT_EQ(ReadFile(temporary), Bytes("someone's"));
        EXPECT_FALSE(Exists(target));
        // The second round creates the same name again and would get EEXIST if this file stayed.
        std::filesystem::remove(temporary);
        std::filesystem::remove(aside);
    }
}

TEST(TemporaryFile, ReleasedAndMovedFilesKeepTheirOneOwner) {
    TempDir dir;
    const std::string temporary = dir / "x.tmp";
    TemporaryFile kept;
    {
        TemporaryFile file;
        ASSERT_EQ(file.create(temporary), 0);
        const auto id = file.id();
        // Ownership passes with the move, so the inner object's destructor runs while the file has
        // to live on in kept.
        kept = std::move(file);
        EXPECT_FALSE(file.made());
        EXPECT_EQ(kept.id(), id);
    }
    // The moved-from object removed nothing.
    EXPECT_TRUE(Exists(temporary));
    // Release returns the path and gives up ownership without deleting, which leaves the drop
    // after it nothing to remove.
    EXPECT_EQ(kept.release(), temporary);
    kept.drop();
    EXPECT_TRUE(Exists(temporary));
}

TEST(TemporaryFile, ALockedNameIsHeldAgainstAnotherRunAndALeftoverCleared) {
    TempDir dir;
    const std::string path = dir / "set.brolo-lock";
    TemporaryFile held;
    // With true, a leftover at the name may be taken over, but only if no one holds its lock: a
    // held one gives EWOULDBLOCK. With false, any existing file gives EEXIST, held or not.
    ASSERT_EQ(held.createLocked(path, true), 0);
    TemporaryFile other;
    EXPECT_EQ(other.createLocked(path, true), EWOULDBLOCK);
    EXPECT_EQ(other.createLocked(path, false), EEXIST);
    EXPECT_TRUE(held.ours());
    // A killed run's: there, but no run holds it.
    held.release();
    ASSERT_TRUE(Exists(path));
    EXPECT_EQ(other.createLocked(path, false), EEXIST);
    ASSERT_EQ(other.createLocked(path, true), 0);
    EXPECT_TRUE(other.ours());
    other.drop();
    EXPECT_FALSE(Exists(path));
}

} // namespace
} // namespace brolo
