// Cuts from a pipe and joins into one: the same set and the same bytes as
// with files, and every refusal leaves nothing behind.

#include "file_handle.h"
#include "join_engine.h"
#include "part_format.h"
#include "split_engine.h"

#include "scripted_host.h"
#include "temp_dir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace brolo {
namespace {

using test::Listing;
using test::ReadFile;
using test::ScriptedHost;

// The data arrives through a real pipe, in whatever pieces the pipe gives.
SplitResult CutFromPipe(ScriptedHost &host, const std::vector<unsigned char> &data, const std::string &name,
                        std::int64_t partSize, const std::string &folder) {
    // A cut that stops reading closes the pipe under the writer: an error, not a signal.
    test::IgnoreBrokenPipes();
    const test::PipeEnds ends = test::MakePipe();
    // Writing needs its own thread: a pipe holds a limited amount, so a writer on this thread
    // would block before SplitStream started to read. The thread borrows data by reference, which
    // holds because it is joined before the function returns.
    std::thread writer([&data, fd = ends.write] {
        std::size_t at = 0;
        while (at < data.size()) {
            const long long put = test::WriteSome(fd, data.data() + at, std::min<std::size_t>(data.size() - at, 70000));
            if (put <= 0)
                break; // the cut stopped reading
            // A pipe may accept fewer bytes than offered, so the position moves on by what was
            // really taken.
            at += static_cast<std::size_t>(put);
        }
        // Closing the write end is what gives the cut its end of data; without it, SplitStream
        // would go on waiting for more.
        test::CloseDescriptor(fd);
    });
    const SplitResult result = SplitStream({ends.read, name, partSize, folder, host.storeCrc}, host);
    // Must come before the join. After an early refusal the writer may be stuck on a full pipe,
    // and only the closing of the read end makes its write fail and lets the thread finish.
    test::CloseDescriptor(ends.read); // a writer still at work meets a closed pipe
    writer.join();
    return result;
}

// Keeps the verdict of the join beside the bytes that came through, because a join can fail after
// its data has already been sent.
struct Piped {
    JoinResult result;
    std::vector<unsigned char> bytes;
};

Piped JoinIntoPipe(ScriptedHost &host, const std::string &firstPart) {
    const test::PipeEnds ends = test::MakePipe();
    Piped out;
    // Drains the pipe while JoinSet writes, or the join would block once the pipe is full. The
    // thread touches only out.bytes and this function only out.result until the join, so no lock
    // is needed.
    std::thread reader([&out, fd = ends.read] {
        unsigned char buffer[65536];
        for (long long got; (got = test::ReadSome(fd, buffer, sizeof buffer)) > 0;)
            out.bytes.insert(out.bytes.end(), buffer, buffer + got);
        test::CloseDescriptor(fd);
    });
    JoinRequest request{firstPart};
    request.output = ends.write;
    out.result = JoinSet(request, host);
    // The reader stops at the end of the data, which comes only when the write end is closed;
    // joining the thread first would hang. The descriptor is closed here, so it stays the caller's
    // to close and JoinSet must leave it open.
    test::CloseDescriptor(ends.write);
    reader.join();
    return out;
}

// The header at the front of part 0 holds the total length and the CRC, which a pipe reveals only
// at its end. The finished files must still match a cut of the file byte for byte.
TEST(StreamCut, GivesTheSameSetAsACutOfTheFile) {
    struct Case {
        std::size_t length;
        std::int64_t partSize;
        bool crc;
    };
    const Case cases[] = {
        {3000000, 1048576, true}, // the documented example's shape
        {2500, 1000, false},
        {3000, 1000, true},       // the last part exactly full
        {1001, 1000, true},       // a last part of one byte
        {999 * 7 + 3, 7, true},   // 1000 parts, the most a set has
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes at " << c.partSize);
        test::TempDir fromFile, fromPipe;
        const auto data = test::PatternBytes(c.length, static_cast<std::uint32_t>(c.length));
        test::WriteFile(fromFile / "d.bin", data);
        ScriptedHost fileHost, pipeHost;
        fileHost.storeCrc = pipeHost.storeCrc = c.crc;
        ASSERT_TRUE(test::Cut(fileHost, fromFile / "d.bin", c.partSize, fromFile.str()).good());
        // Takes the source away so that the folder lists parts only and can be compared directly
        // with the other one.
        std::filesystem::remove(fromFile / "d.bin");

        const SplitResult result = CutFromPipe(pipeHost, data, "d.bin", c.partSize, fromPipe.str());
        ASSERT_TRUE(result.good()) << result.error;
        const auto parts = Listing(fromFile.path());
        EXPECT_EQ(result.partCount, static_cast<int>(parts.size()));
        EXPECT_EQ(result.firstPart, fromPipe / "d.bin.0");
        ASSERT_EQ(Listing(fromPipe.path()), parts) << "no holding file or other stray is left";
        for (const auto &name : parts)
            EXPECT_EQ(ReadFile(fromPipe / name), ReadFile(fromFile / name)) << name;
        EXPECT_EQ(pipeHost.lastTotal, 0) << "the whole is unknown while the data comes";
    }
}

// Length refusals become certain only after data has been read, so whatever was written by then
// has to be cleaned up. The source of 250,000 bytes at 100 a part would need 2500 parts and so
// passes the limit in the middle of the stream.
TEST(StreamCut, RefusalsAndCancelsLeaveNothing) {
    struct Case {
        const char *what;
        std::size_t length;
        std::int64_t partSize;
        std::string name;
        RunError error;
        bool cancel = false;
    };
    const Case cases[] = {
        {"not longer than one part", 1000, 1000, "d.bin", RunError::SourceNotLonger},
        {"exactly 1000 parts' worth", 1000, 1, "d.bin", RunError::TooManyParts},
        {"past 1000 parts", 250000, 100, "d.bin", RunError::TooManyParts},
        {"a name with a folder in it", 5000, 1000, "a/d.bin", RunError::NameNotStorable},
        {"a name with blanks at its end", 5000, 1000, "d.bin ", RunError::NameNotStorable},
        {"cancelled", 3000000, 100000, "d.bin", RunError::Cancelled, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        // A bystander file: the clean-up may remove what this cut made and nothing else.
        test::WriteFile(dir / "other.txt", std::string("not ours"));
        ScriptedHost host;
        host.cancelAtBlock = c.cancel ? 2 : 0;
        const auto data = test::PatternBytes(c.length);
        const SplitResult result = CutFromPipe(host, data, c.name, c.partSize, dir.str());
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"other.txt"});
        // Holds for TooManyParts too, whereas the refusal of a file with a known length reports
        // 1000 parts.
        EXPECT_EQ(result.partCount, 0);
        if (c.error == RunError::TooManyParts) {
            EXPECT_GE(result.size, 1000 * c.partSize) << "how far the data got is told";
        }
    }
}

// A cut from a pipe does not take over an earlier set as a cut of a file does. The number of parts
// is unknown at the start, so even d.bin.7 is refused though 5000 bytes need five parts, and so is
// d.bin.1234, a number no set of at most 1000 parts reaches.
TEST(StreamCut, AnyFileNamedLikeAPartIsRefusedUntouched) {
    for (const char *existing : {"d.bin.0", "d.bin.7", "d.bin.1234"}) {
        SCOPED_TRACE(existing);
        test::TempDir dir;
        test::WriteFile(dir / existing, std::string("an earlier set, or someone's file"));
        ScriptedHost host;
        const SplitResult result = CutFromPipe(host, test::PatternBytes(5000), "d.bin", 1000, dir.str());
        EXPECT_EQ(result.error, RunError::ForeignFile);
        EXPECT_EQ(result.path, dir / existing);
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{existing});
        EXPECT_TRUE(host.blocks.empty()) << "refused before a byte was read";
    }
}

TEST(StreamJoin, SendsTheRebuiltBytesDownAPipe) {
    test::TempDir dir;
    const auto data = test::MakeSet(dir, "d.bin", 2500000, 1000000);
    ScriptedHost host;
    host.removeParts = true; // a pipe can fail after the bytes left: parts are never deleted
    const Piped piped = JoinIntoPipe(host, dir / "d.bin.0");
    ASSERT_TRUE(piped.result.good()) << piped.result.error;
    EXPECT_EQ(piped.bytes, data);
    EXPECT_EQ(piped.result.length, 2500000);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"d.bin.0", "d.bin.1", "d.bin.2"}));
    // With a descriptor as output there is no target file, so the host must not be asked about
    // replacing one.
    EXPECT_TRUE(host.replaceQuestions.empty());
}

// A missing or short part shows before any data is sent, so the pipe stays empty. A wrong byte
// shows only in the CRC over the whole set, when the 250,000 bytes have already gone out.
TEST(StreamJoin, FailuresAreReportedAfterOrBeforeTheBytes) {
    struct Case {
        const char *what;
        std::function<void(const test::TempDir &)> damage;
        RunError error;
        bool bytesLeft; // whether data went down the pipe before the failure was known
    };
    const Case cases[] = {
        {"a flipped byte", [](const test::TempDir &dir) {
             auto part = ReadFile(dir / "d.bin.1");
             part[10] ^= 1;
             test::WriteFile(dir / "d.bin.1", part);
         }, RunError::CrcMismatch, true},
        {"a missing part", [](const test::TempDir &dir) { std::filesystem::remove(dir / "d.bin.1"); },
         RunError::PartMissing, false},
        {"a short part", [](const test::TempDir &dir) { std::filesystem::resize_file(dir / "d.bin.1", 10); },
         RunError::PartWrongSize, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::MakeSet(dir, "d.bin", 250000, 100000);
        c.damage(dir);
        ScriptedHost host;
        const Piped piped = JoinIntoPipe(host, dir / "d.bin.0");
        EXPECT_EQ(piped.result.error, c.error);
        EXPECT_EQ(piped.bytes.size(), c.bytesLeft ? 250000u : 0u);
    }
}

// The request carries just a descriptor and no path for the output, so the join has to recognise
// the part by the open file itself, and do so before it writes.
TEST(StreamJoin, AnOutputThatIsAPartOfTheSetIsRefused) {
    test::TempDir dir;
    test::MakeSet(dir, "d.bin", 2500, 1000);
    // Read before the file is opened for writing, so that a change made by the opening would show
    // as well as one made by the join.
    const auto before = ReadFile(dir / "d.bin.2");
    FileHandle part = FileHandle::OpenWriteExisting(dir / "d.bin.2");
    ASSERT_TRUE(part.valid());
    ScriptedHost host;
    JoinRequest request{dir / "d.bin.0"};
    request.output = part.fd();
    EXPECT_EQ(JoinSet(request, host).error, RunError::TargetIsPart);
    part.close();
    EXPECT_EQ(ReadFile(dir / "d.bin.2"), before);
}

} // namespace
} // namespace brolo
