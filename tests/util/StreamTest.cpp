/*
 * Checks the binary file layer from both sides: bytes written through CFile or CFileStream are
 * compared with the raw file contents, and bytes laid out by hand are read back through CFile,
 * CFileStream, CMemoryStream or CArchive. Tests that need files make their own TempDir, so short
 * names such as "f" do not collide. Writers are closed, by scope or by Close, before the raw bytes
 * are compared. The last group saves under a file size limit to see that a short write is reported
 * at once and that the previous file survives it.
 */
#include "util/Stream.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "TempDir.h"
#include "util/XML.h"

using namespace std::string_literals;

// ------------------------------------------------------------------ CFile

TEST(File, TypedValuesAreLittleEndianAndRoundTrip)
{
    TempDir dir;
    {
        CFile f(dir.File("n.bin").c_str(), FILE_WRITE);
        ASSERT_TRUE(f.IsOpen());
        f.WriteU8(0xAB);
        f.WriteU16(0x1234);
        f.WriteU32(0xDEADBEEF);
        f.WriteString("hey");
    }
    // 1 + 2 + 4 bytes of numbers, low byte first, then a four-byte length and the three letters
    // give 14 bytes. The s suffix matters: without it the literal would end at the first zero byte
    // of the length.
    EXPECT_EQ(dir.Read("n.bin"), "\xAB\x34\x12\xEF\xBE\xAD\xDE\x03\x00\x00\x00hey"s);

    CFile f(dir.File("n.bin").c_str(), FILE_READ);
    EXPECT_EQ(f.GetSize(), 14u);
    EXPECT_EQ(f.ReadU8(), 0xAB);
    EXPECT_EQ(f.ReadU16(), 0x1234);
    EXPECT_EQ(f.ReadU32(), 0xDEADBEEFu);
    std::string s;
    EXPECT_EQ(f.ReadString(s), 3u);
    EXPECT_EQ(s, "hey");
    EXPECT_EQ(f.ReadU32(), 0u);  // nothing left
    // ReadU32 answers 0 both for a stored zero and for missing data, so BytesRead is what tells
    // the two apart.
    EXPECT_EQ(f.BytesRead(), 0u);
}

TEST(File, FileAndStreamsShareOneTypedLayout)
{
    // What either writer stores, any reader reads back: the same bytes.
    const std::string expected = "\xAB\x34\x12\xEF\xBE\xAD\xDE\x02\x00\x00\x00ok"s;
    TempDir dir;
    {
        CFile f(dir.File("file.bin").c_str(), FILE_WRITE);
        f.WriteU8(0xAB);
        f.WriteU16(0x1234);
        f.WriteU32(0xDEADBEEF);
        f.WriteString("ok");
    }
    {
        CFileStream w;
        ASSERT_TRUE(w.Open(dir.File("stream.bin"), STREAM_WRITE));
        w.WriteU8(0xAB);
        w.WriteU16(0x1234);
        w.WriteU32(0xDEADBEEF);
        w.WriteString("ok");
    }
    EXPECT_EQ(dir.Read("file.bin"), expected);
    EXPECT_EQ(dir.Read("stream.bin"), expected);

    // The stream works directly on the buffer of expected, which therefore has to outlive it.
    CMemoryStream m(expected.data(), static_cast<uint32_t>(expected.size()));
    EXPECT_EQ(m.ReadU8(), 0xAB);
    EXPECT_EQ(m.ReadU16(), 0x1234);
    EXPECT_EQ(m.ReadU32(), 0xDEADBEEFu);
    std::string text;
    EXPECT_EQ(m.ReadString(text), 2u);
    EXPECT_EQ(text, "ok");
}

TEST(File, AppendModeWritesAfterOldContents)
{
    TempDir dir;
    dir.Write("a.txt", "old");
    {
        CFile f(dir.File("a.txt").c_str(), FILE_APPEND);
        ASSERT_TRUE(f.IsOpen());
        // Write answers the number of bytes stored, not a plain success flag.
        EXPECT_EQ(f.Write("new", 3), 3u);
    }
    EXPECT_EQ(dir.Read("a.txt"), "oldnew");

    // Append also creates a missing file.
    CFile g(dir.File("b.txt").c_str(), FILE_APPEND);
    EXPECT_TRUE(g.IsOpen());
}

TEST(File, ModesDecideWhatIsAllowed)
{
    TempDir dir;
    dir.Write("x", "abcd");

    // One closed object serves for the whole group: a refused Open must leave it closed, which the
    // failing Close and the Seek result of -1 then confirm.
    CFile missing;
    EXPECT_FALSE(missing.Open(dir.File("none").c_str(), FILE_READ));
    EXPECT_FALSE(missing.Open(dir.File("x").c_str(), 0));
    EXPECT_FALSE(missing.Open(dir.File("x").c_str(), 5));
    // On POSIX systems a directory can be opened for reading at the system level, so a refusal
    // here needs a check of its own.
    EXPECT_FALSE(missing.Open(dir.Dir().c_str(), FILE_READ));
    EXPECT_FALSE(missing.Close());
    EXPECT_EQ(missing.Seek(0, SEEK_ORIGIN_BEGIN), -1);

    CFile reader(dir.File("x").c_str(), FILE_READ);
    EXPECT_FALSE(reader.Open(dir.File("x").c_str(), FILE_READ));  // already open
    EXPECT_EQ(reader.Write("zz", 2), 0u);
    // CFile adds the offset to the end, as the C library does: 4 bytes and -1 give position 3.
    // CMemoryStream counts the other way, see SeekRules, so offsets for the end origin cannot be
    // carried from one class to the other.
    EXPECT_EQ(reader.Seek(-1, SEEK_ORIGIN_END), 3);
    EXPECT_EQ(reader.ReadU8(), 'd');
    EXPECT_TRUE(reader.Close());

    CFile writer(dir.File("x").c_str(), FILE_WRITE);  // truncates
    char c;
    // The file is open, but in a mode without reading, so the read yields 0 bytes instead of
    // failing harder.
    EXPECT_EQ(writer.Read(&c, 1), 0u);
    EXPECT_EQ(writer.GetSize(), 0u);

    CFile both(dir.File("y").c_str(), FILE_READWRITE);
    both.WriteU32(7);
    // The write leaves the position at 4, so without this seek the read would find no data.
    EXPECT_EQ(both.Seek(0, SEEK_ORIGIN_BEGIN), 0);
    EXPECT_EQ(both.ReadU32(), 7u);
}

TEST(File, ReadStringWithHugeLengthStopsAtEndOfData)
{
    TempDir dir;
    // The length reads as 0x7FFFFFFF while three bytes follow. The literal is split because a, b
    // and c are hex digits and would otherwise be taken into the \x7F escape.
    dir.Write("s", "\xFF\xFF\xFF\x7F" "abc"s);
    CFile f(dir.File("s").c_str(), FILE_READ);
    std::string s;
    // The result is the count really read, not the stored length, and the string is cut to match.
    EXPECT_EQ(f.ReadString(s), 3u);
    EXPECT_EQ(s, "abc");
}

TEST(File, LongStringsReadBackWhole)
{
    TempDir dir;
    std::string big(10000, 'x');
    // A run of one letter would hide a lost or repeated block. With the alphabet, position 4096
    // holds 'o' (4096 % 26 is 14), so a block of that size read twice or skipped shows up in the
    // comparison.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    {
        CFileStream w;
        ASSERT_TRUE(w.Open(dir.File("big"), STREAM_WRITE));
        w.WriteString(big);
        // A second string behind the long one shows that the reader stops exactly at the stored
        // length and leaves the position on the next length field.
        w.WriteString("tail");
    }
    CFile f(dir.File("big").c_str(), FILE_READ);
    CFileStream r;
    ASSERT_TRUE(r.Open(dir.File("big"), STREAM_READ));
    std::string a, b;
    EXPECT_EQ(f.ReadString(a), 10000u);
    EXPECT_EQ(r.ReadString(b), 10000u);
    EXPECT_EQ(a, big);
    EXPECT_EQ(b, big);
    EXPECT_EQ(r.ReadString(b), 4u);
    EXPECT_EQ(b, "tail");
}

// ------------------------------------------------------------------ CMemoryStream

TEST(MemoryStream, ShortTypedReadReturnsZeroAndEndsAtTheEnd)
{
    // The first ReadU32 takes 1, 0, 0, 0 as the value 1 and stops at position 4. The second finds
    // two of its four bytes, answers 0 rather than a partial value, and still moves to the end at
    // 6.
    const uint8_t data[6] = {1, 0, 0, 0, 9, 9};
    CMemoryStream m(data, sizeof data);
    EXPECT_TRUE(m.IsOpen());
    EXPECT_EQ(m.ReadU32(), 1u);
    EXPECT_FALSE(m.IsEndReached());
    EXPECT_EQ(m.ReadU32(), 0u);  // only two bytes left
    EXPECT_TRUE(m.IsEndReached());
    EXPECT_EQ(m.Tell(), 6);
    // Seeking back makes the data readable again.
    EXPECT_EQ(m.Seek(-2, SEEK_ORIGIN_CURRENT), 4);
    EXPECT_FALSE(m.IsEndReached());
    EXPECT_EQ(m.ReadU16(), 0x0909);
}

TEST(MemoryStream, SeekRules)
{
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // start is reached with a first seek that must succeed; result is what the tested seek answers
    // and after is where the stream then stands. A refused seek answers -1 and leaves after equal
    // to start.
    struct Case {
        long start, offset;
        int origin;
        long result, after;
    };
    // With 10 bytes, offset 2 from the end gives 10 - 2 = 8, and offset -1 from the end gives 11,
    // which is past the size and refused. From position 5 an offset of -6 would land at -1 and is
    // refused too.
    const Case cases[] = {
        {0, 2, SEEK_ORIGIN_END, 8, 8},       // end origin counts backwards
        {0, 11, SEEK_ORIGIN_BEGIN, -1, 0},   // beyond the size: refused, position stays
        {5, 10, SEEK_ORIGIN_BEGIN, 10, 10},  // exactly the size is allowed
        {5, -6, SEEK_ORIGIN_CURRENT, -1, 5},
        {5, 3, SEEK_ORIGIN_CURRENT, 8, 8},
        {4, -1, SEEK_ORIGIN_END, -1, 4},
        {4, 0, 7, 0, 0},  // unknown origin is taken as the beginning
    };
    for (const auto& c : cases) {
        CMemoryStream m(data, sizeof data);
        ASSERT_EQ(m.Seek(c.start, SEEK_ORIGIN_BEGIN), c.start);
        EXPECT_EQ(m.Seek(c.offset, c.origin), c.result) << c.offset << "/" << c.origin;
        EXPECT_EQ(m.Tell(), c.after);
        // The handle points into the caller's own array at the current position, which shows that
        // the data is not copied.
        EXPECT_EQ(static_cast<const uint8_t*>(m.GetHandle()), data + c.after);
    }
}

TEST(MemoryStream, OpenAcceptsModeOneOnlyAndNeverWrites)
{
    const char data[] = "abc";
    CMemoryStream m;
    EXPECT_FALSE(m.IsOpen());
    // The refused mode leaves the stream closed, so the following Open with mode 1 can succeed.
    // Length 3 leaves out the terminating zero of the literal.
    EXPECT_FALSE(m.Open(data, 3, 2));
    EXPECT_TRUE(m.Open(data, 3, 1));
    EXPECT_FALSE(m.Open(data, 3, 1));  // already open
    EXPECT_EQ(m.Write("x", 1), 0u);
    EXPECT_EQ(m.GetSize(), 3u);
    // A null buffer leaves the stream closed even though a length of 5 is given. A closed stream
    // reports its end as reached, so loops that run until the end stop at once.
    CMemoryStream empty(nullptr, 5);
    EXPECT_FALSE(empty.IsOpen());
    char c;
    EXPECT_EQ(empty.Read(&c, 1), 0u);
    EXPECT_TRUE(empty.IsEndReached());
}

// ------------------------------------------------------------------ line and token reading

TEST(StreamText, ReadLineIntoString)
{
    // The text mixes CR LF and bare LF, holds one empty line and ends without a line break. An
    // empty line still counts as a line, and so does the unfinished last one.
    const std::string text = "one\r\ntwo\n\nlast";
    CMemoryStream m(text.data(), static_cast<uint32_t>(text.size()));
    std::string line;
    std::vector<std::string> lines;
    while (m.ReadLine(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
    // The call that ends the loop also clears the string, so the last line does not linger in it.
    EXPECT_EQ(line, "");
    EXPECT_FALSE(m.ReadLine(line));
}

TEST(StreamText, ReadLineIntoBufferCutsAtSizeAndStopsAtEnd)
{
    const std::string text = "abcdef\r\nxy";
    CMemoryStream m(text.data(), static_cast<uint32_t>(text.size()));
    // Four bytes hold three characters and the terminator. A longer line is handed out in pieces,
    // "abc" then "def", and the caller gets no sign that they belong together.
    char buf[4];
    EXPECT_TRUE(m.ReadLine(buf, sizeof buf));
    EXPECT_STREQ(buf, "abc");
    EXPECT_TRUE(m.ReadLine(buf, sizeof buf));
    EXPECT_STREQ(buf, "def");
    EXPECT_TRUE(m.ReadLine(buf, sizeof buf));  // the rest of that line: only CR LF
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(m.ReadLine(buf, sizeof buf));
    EXPECT_STREQ(buf, "xy");
    EXPECT_FALSE(m.ReadLine(buf, sizeof buf));
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(m.IsEndReached());

    // A one-byte buffer has room for the terminator alone: the call succeeds, stores no text and
    // overwrites the 'z'.
    char one[1] = {'z'};
    CMemoryStream n(text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_TRUE(n.ReadLine(one, 1));
    EXPECT_EQ(one[0], 0);
}

TEST(StreamText, TokensAndCStrings)
{
    const std::string text = "ab;c\r\nd;;toolongtoken"s + '\0' + "z";
    CMemoryStream m(text.data(), static_cast<uint32_t>(text.size()));
    char buf[6];
    struct Expect {
        unsigned result;
        const char* token;
    };
    // The result is the text length plus one for the separator, and CR LF counts as one separator,
    // so "c" gives 2. A token that fills the buffer follows the same sum: "toolo" gives 6, and the
    // rest of it stays in the stream.
    const Expect tokens[] = {{3, "ab"}, {2, "c"}, {2, "d"}, {1, ""}, {6, "toolo"}};
    for (const auto& e : tokens) {
        EXPECT_EQ(m.ReadToken(buf, sizeof buf), e.result);
        EXPECT_STREQ(buf, e.token);
    }
    // Reading goes on inside the cut token without losing a character: "ngtok" fills the buffer,
    // then "en" ends at the zero byte. The final "z" ends with the data and is still counted with
    // a terminator, giving 2.
    EXPECT_EQ(m.ReadCString(buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "ngtok");
    EXPECT_EQ(m.ReadCString(buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "en");
    EXPECT_EQ(m.ReadCString(buf, sizeof buf), 2u);
    EXPECT_STREQ(buf, "z");
}

// ------------------------------------------------------------------ CFileStream

TEST(FileStream, WriteFormatsAndReadsThemBack)
{
    TempDir dir;
    CFileStream w;
    ASSERT_TRUE(w.Open(dir.File("s.bin"), STREAM_WRITE));
    // WriteLine stores a zero byte between the text and CR LF, so "ab" takes five bytes.
    w.WriteLine("ab");
    w.WriteToken("tok");
    w.WriteToken("");
    w.WriteCString("c");
    w.WriteCString("");
    w.WriteString("str");
    w.WriteS32(-2);
    w.WriteFloat(1.5f);
    w.WriteU16(0xBEEF);
    w.WriteFormat("%d-%s", 42, "x");
    w.Close();
    EXPECT_EQ(dir.Read("s.bin"),
              "ab\0\r\ntok;;c\0\0\x03\0\0\0str\xFE\xFF\xFF\xFF\x00\x00\xC0\x3F\xEF\xBE"
              "42-x"s);

    CFileStream r;
    ASSERT_TRUE(r.Open(dir.File("s.bin"), STREAM_READ));
    // Position 13 is the length field of "str"; the formats before it are checked through the raw
    // bytes alone.
    EXPECT_EQ(r.Seek(13, SEEK_ORIGIN_BEGIN), 13);
    std::string s;
    EXPECT_EQ(r.ReadString(s), 3u);
    EXPECT_EQ(s, "str");
    EXPECT_EQ(r.ReadS32(), -2);
    EXPECT_EQ(r.ReadFloat(), 1.5f);
    EXPECT_EQ(r.ReadU16(), 0xBEEF);
    EXPECT_EQ(r.Tell(), 30);
    char rest[8];
    // WriteFormat adds no terminator, so this string ends with the file: four characters plus one
    // give 5.
    EXPECT_EQ(r.ReadCString(rest, sizeof rest), 5u);
    EXPECT_STREQ(rest, "42-x");
    EXPECT_EQ(r.ReadFloat(), 0.0f);
    EXPECT_TRUE(r.IsEndReached());
}

TEST(FileStream, WriteFormatCutsLongResults)
{
    TempDir dir;
    CFileStream w;
    ASSERT_TRUE(w.Open(dir.File("f"), STREAM_WRITE));
    std::string big(3000, 'q');
    w.WriteFormat("%s", big.c_str());
    w.Close();
    // A formatted result is kept up to 1023 characters; the other 1977 are dropped.
    EXPECT_EQ(dir.Read("f"), std::string(1023, 'q'));
}

TEST(FileStream, ModesRefuseTheWrongDirection)
{
    TempDir dir;
    dir.Write("f", "12345");
    // reads and writes tell whether a two-byte transfer goes through in that mode; in a refused
    // direction the transfer count must be 0.
    struct Case {
        int mode;
        bool reads, writes;
        const char* after;  // file contents after writing "AB"
    };
    const Case cases[] = {
        {STREAM_READ, true, false, "12345"},
        {STREAM_WRITE, false, true, "AB"},
        {STREAM_READWRITE, true, true, "AB"},
        {STREAM_APPEND, false, true, "12345AB"},
    };
    for (const auto& c : cases) {
        // The file is filled again for each mode because the case before may have truncated or
        // extended it.
        dir.Write("f", "12345");
        CFileStream s;
        ASSERT_TRUE(s.Open(dir.File("f"), c.mode)) << c.mode;
        EXPECT_EQ(s.Write("AB", 2), c.writes ? 2u : 0u) << c.mode;
        s.Seek(0, SEEK_ORIGIN_BEGIN);
        char b[2];
        EXPECT_EQ(s.Read(b, 2), c.reads ? 2u : 0u) << c.mode;
        // In read-write mode the file holds just "AB", and reading both bytes exactly does not yet
        // count as reaching the end. In the modes without reading the end counts as reached after
        // the refused read.
        EXPECT_EQ(s.IsEndReached(), !c.reads) << c.mode;
        s.Close();
        EXPECT_EQ(dir.Read("f"), c.after) << c.mode;
    }

    // A single stream takes the refused opens in turn; Seek answering -1 shows that it is still
    // closed before the valid Open.
    CFileStream s;
    EXPECT_FALSE(s.Open(dir.File("missing"), STREAM_READ));
    EXPECT_FALSE(s.Open(dir.Dir(), STREAM_READ));
    EXPECT_FALSE(s.Open(dir.File("f"), 0));
    EXPECT_FALSE(s.Open(dir.File("f"), 5));
    EXPECT_EQ(s.Seek(0, SEEK_ORIGIN_BEGIN), -1);
    ASSERT_TRUE(s.Open(dir.File("f"), STREAM_READ));
    EXPECT_FALSE(s.Open(dir.File("f"), STREAM_READ));
}

TEST(FileStream, CopiesShareOneHandle)
{
    TempDir dir;
    dir.Write("f", "abcd");
    CFileStream a;
    ASSERT_TRUE(a.Open(dir.File("f"), STREAM_READ));
    // The copy refers to the same open file, not to a second one: reads through either object
    // advance one common position, and closing either closes both.
    CFileStream b = a;
    EXPECT_EQ(a.ReadU8(), 'a');
    EXPECT_EQ(b.ReadU8(), 'b');  // same file position
    EXPECT_EQ(a.GetFileDescriptor(), b.GetFileDescriptor());
    a.Close();
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(b.ReadU8(), 0);
}

// ------------------------------------------------------------------ archives

namespace {

// Builds one directory record: the name in a fixed field padded with zero bytes and cut if too
// long, then three 32-bit numbers, low byte first. a is the offset from the start of the file and
// b the size; c is stored but does not affect what is read.
std::string ArchiveEntry(const std::string& name, uint32_t a, uint32_t b, uint32_t c = 0)
{
    std::string e(CArchive::kNameSize, '\0');
    std::memcpy(e.data(), name.data(), std::min<size_t>(name.size(), CArchive::kNameSize));
    for (uint32_t v : {a, b, c})
        for (int i = 0; i < 4; ++i)
            e.push_back(static_cast<char>(v >> (8 * i)));
    return e;
}

// Same byte order as in ArchiveEntry; used for the entry count that follows the header.
std::string U32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

}  // namespace

TEST(Archive, LoadsEntriesAndReadsTheirData)
{
    TempDir dir;
    const std::string header(CArchive::kHeaderSize, 'H');
    // Offsets count from the start of the file, so the data begins after the header, the four-byte
    // count and both records.
    const uint32_t dataAt = CArchive::kHeaderSize + 4 + 2 * CArchive::kEntrySize;
    dir.Write("a.arc", header + U32(2) + ArchiveEntry("Data\\One.txt", dataAt, 3, 99) +
                           ArchiveEntry("two", dataAt + 3, 2) + "onetw");
    CArchive arc;
    ASSERT_TRUE(arc.Load(dir.File("a.arc")));
    ASSERT_EQ(arc.GetEntries().size(), 2u);
    // The stored name is kept as written. Lookup is what ignores case and the kind of slash, so
    // "data/one.TXT" finds it.
    EXPECT_EQ(arc.GetEntries()[0].name, "Data\\One.txt");
    EXPECT_EQ(arc.GetEntries()[1].offset, dataAt + 3);
    std::vector<uint8_t> data;
    ASSERT_TRUE(arc.ReadEntry("data/one.TXT", data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "one");
    // The vector still holds "one" here; a read replaces the contents instead of appending.
    ASSERT_TRUE(arc.ReadEntry("two", data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "tw");
    EXPECT_FALSE(arc.ReadEntry("three", data));
}

TEST(Archive, RejectsDamagedFiles)
{
    TempDir dir;
    const std::string header(CArchive::kHeaderSize, 'H');
    // Two declared records with one present must fail as a whole: the one that could be read may
    // not be left in the entry list.
    const std::string cases[] = {
        "",
        std::string(CArchive::kHeaderSize - 1, 'H'),
        header + "\x01\x00",                               // count cut short
        header + U32(0xFFFFFFFF),                          // count far beyond the file
        header + U32(2) + ArchiveEntry("only one", 0, 0),  // second entry missing
    };
    for (const auto& bytes : cases) {
        dir.Write("bad.arc", bytes);
        CArchive arc;
        EXPECT_FALSE(arc.Load(dir.File("bad.arc"))) << bytes.size();
        EXPECT_TRUE(arc.GetEntries().empty());
    }
    CArchive missing;
    EXPECT_FALSE(missing.Load(dir.File("none.arc")));
    // The path is remembered even though the load failed.
    EXPECT_EQ(missing.GetPath(), dir.File("none.arc"));
}

TEST(Archive, EntryPointingOutsideTheFileIsNotRead)
{
    TempDir dir;
    // Load accepts both records, because the range is checked when an entry is read. For "wrap",
    // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits and would seem to lie inside the file, so the check
    // must not add the two in that width.
    dir.Write("a.arc", std::string(CArchive::kHeaderSize, 'H') + U32(2) + ArchiveEntry("far", 1000, 10) +
                           ArchiveEntry("wrap", 0xFFFFFFF0u, 0x20));
    CArchive arc;
    ASSERT_TRUE(arc.Load(dir.File("a.arc")));
    std::vector<uint8_t> data;
    EXPECT_FALSE(arc.ReadEntry("far", data));
    EXPECT_FALSE(arc.ReadEntry("wrap", data));
    EXPECT_TRUE(data.empty());
}

TEST(Paths, SlashPathTurnsEveryBackslashAndKeepsTheRest)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"data\\level1.dat", "data/level1.dat"},
        {"\\\\server\\a\\b", "//server/a/b"},
        {"already/slashed\\mixed/", "already/slashed/mixed/"},
        {"Name With Spaces.DAT", "Name With Spaces.DAT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SlashPath(c.in), c.out) << c.in;
}

TEST(FileRegistry, KeepsPathsAndFindsArchives)
{
    TempDir dir;
    dir.Write("a.arc", std::string(CArchive::kHeaderSize, 'H') + U32(1) + ArchiveEntry("x.xml", 0, 1));
    auto& reg = CFileRegistry::Get();
    // The registry is one object shared by the whole process, so it is cleared before and after to
    // keep this test apart from others.
    reg.Clear();
    reg.AddPath("data\\");
    EXPECT_EQ(reg.GetPaths(), std::vector<std::string>{"data\\"});
    EXPECT_FALSE(reg.AddArchive(dir.File("none.arc")));
    ASSERT_TRUE(reg.AddArchive(dir.File("a.arc")));
    // The lookup asks for an entry name inside the registered archives, without regard to case,
    // and answers null when none has it.
    EXPECT_NE(reg.FindArchive("X.XML"), nullptr);
    EXPECT_EQ(reg.FindArchive("y.xml"), nullptr);
    reg.Clear();
}

// ------------------------------------------------------------------ failed writes and safe saves

// The writes run in a child whose files may not grow past 8 bytes: a disk
// that fills up in the middle of a save.
TEST(FailedWrites, EveryTypedWriteReportsAShortWrite)
{
    // The limit of 8 leaves two bytes after the six written first. U16 then U8 fills them exactly
    // and fails on the ninth byte; U8 then U16 fails with one byte free.
    TempDir dir;
    const std::string path = dir.File("w.bin");
    // Each case writes 6 bytes first (which fit), then the value under test,
    // which no longer fits.
    const std::vector<std::pair<const char*, std::function<bool(CFile&)>>> fileCases = {
        {"U8 then U16", [](CFile& f) { return f.WriteU16(1) && !f.WriteU8(1); }},
        {"U16", [](CFile& f) { return f.WriteU8(1) && !f.WriteU16(1); }},
        {"U32", [](CFile& f) { return !f.WriteU32(1); }},
        {"String", [](CFile& f) { return !f.WriteString("abc"); }},
    };
    for (const auto& [name, write] : fileCases) {
        const int result = SaveUnderFileSizeLimit(8, [&] {
            CFile f(path.c_str(), FILE_WRITE);
            // The flag must be clear here and set after the write under test, which ties it to
            // that write. The write itself has to answer false, so bytes merely parked in a buffer
            // would fail the case.
            const bool before = f.WriteU32(0) && f.WriteU16(0) && !f.HasWriteFailed();
            return before && write(f) && f.HasWriteFailed();
        });
        EXPECT_EQ(result, 1) << name;
    }
    // Separators count towards the size: "a" as a line takes four bytes with its zero and CR LF,
    // and "abc" as a token or C string takes four as well, so 6 + 4 passes the limit.
    const std::vector<std::pair<const char*, std::function<bool(CStream&)>>> streamCases = {
        {"U8", [](CStream& s) { return s.WriteU16(1) && !s.WriteU8(1); }},
        {"U16", [](CStream& s) { return s.WriteU8(1) && !s.WriteU16(1); }},
        {"U32", [](CStream& s) { return !s.WriteU32(1); }},
        {"S32", [](CStream& s) { return !s.WriteS32(-1); }},
        {"Float", [](CStream& s) { return !s.WriteFloat(1.0f); }},
        {"Line", [](CStream& s) { return !s.WriteLine("a"); }},
        {"Format", [](CStream& s) { return !s.WriteFormat("%d", 12345); }},
        {"Token", [](CStream& s) { return !s.WriteToken("abc"); }},
        {"String", [](CStream& s) { return !s.WriteString("x"); }},
        {"CString", [](CStream& s) { return !s.WriteCString("abc"); }},
    };
    for (const auto& [name, write] : streamCases) {
        const int result = SaveUnderFileSizeLimit(8, [&] {
            CFileStream s;
            // A failed Open ends as 0 and cannot be mistaken for the expected 1.
            if (!s.Open(path, STREAM_WRITE))
                return false;
            return s.WriteU32(0) && s.WriteU16(0) && write(s);
        });
        EXPECT_EQ(result, 1) << name;
    }
}

TEST(SafeSave, AFailedSaveLeavesTheOldFileWhole)
{
    TempDir dir;
    const std::string path = dir.File("doc.bin");
    const std::string old(3000, 'o');
    dir.Write("doc.bin", old);
    const std::string fresh(2000, 'n');
    // The first 1000 bytes fit under the limit of 1024 and the second 1000 do not. The callback
    // still answers true, so the failure has to come from the file's own flag.
    auto save = [&] {
        return SaveFileSafely(path, [&](CFile& f) {
            // Ignores what Write answers: the file's failed flag still counts.
            f.Write(fresh.data(), 1000);
            f.Write(fresh.data() + 1000, 1000);
            return true;
        });
    };
    EXPECT_EQ(SaveUnderFileSizeLimit(1024, save), 0);
    EXPECT_EQ(dir.Read("doc.bin"), old);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A writer that gives up also keeps the old file.
    EXPECT_FALSE(SaveFileSafely(path, [](CFile& f) { return f.WriteU8(1) && false; }));
    EXPECT_EQ(dir.Read("doc.bin"), old);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // With room, the new contents replace the old.
    EXPECT_TRUE(save());
    EXPECT_EQ(dir.Read("doc.bin"), fresh);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SafeSave, XmlDocumentsKeepTheOldFileWhenTheDiskIsFull)
{
    TempDir dir;
    const std::string path = dir.File("doc.xml");
    const std::string old = "<?xml version='1.0'?><Old/>";
    dir.Write("doc.xml", old);
    CXML doc(false);
    auto root = std::make_unique<CXMLElement>("Options");
    // 4000 characters are well past the limit of 1024, whatever the declaration and tags add.
    root->SetRawText(std::string(4000, 'x'));
    doc.AddElement(std::move(root));
    EXPECT_EQ(SaveUnderFileSizeLimit(1024, [&] { return doc.Save(path); }), 0);
    EXPECT_EQ(dir.Read("doc.xml"), old);
    EXPECT_TRUE(doc.Save(path));
    // Searches for the text instead of comparing the whole file, because the declaration and the
    // layout surround it.
    EXPECT_NE(dir.Read("doc.xml").find(std::string(4000, 'x')), std::string::npos);
}
