/*
 * Moves bytes between the program and its files or memory blocks, and builds numbers, strings,
 * lines, tokens, safe saves and archive lookups on top. The typed calls of CFile and the streams
 * pass through shared templates down to each class's own Read or Write, which for files end in
 * ReadAll and WriteAll on a descriptor. There is no buffering in between, so the position is the
 * descriptor's own. Archives use a CFile that Load leaves open for ReadEntry, and the registry
 * owns the archives it has loaded.
 */
#include "util/Stream.h"

#include "util/Bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Never reserve more than this up front for a length read from a file: the
// string still grows to the full length when the bytes are really there.
constexpr uint32_t kMaxReserve = 64 * 1024;

// An unknown origin counts as the beginning rather than failing.
int WhenceOf(int origin)
{
    switch (origin) {
    case SEEK_ORIGIN_CURRENT: return SEEK_CUR;
    case SEEK_ORIGIN_END: return SEEK_END;
    default: return SEEK_SET;
    }
}

// One read may deliver less than asked, so this loops until the count is met, the end is reached
// or an error occurs. End and error look the same to the caller: a result below count.
unsigned ReadAll(int fd, void* buffer, unsigned count)
{
    unsigned done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        ssize_t n = ::read(fd, out + done, count - done);
        // A signal that arrives before any byte moved is no failure; the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<unsigned>(n);
    }
    return done;
}

// The counterpart of ReadAll. A result of 0 also ends the loop, so a descriptor that takes nothing
// cannot keep it spinning.
unsigned WriteAll(int fd, const void* buffer, unsigned count)
{
    unsigned done = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        ssize_t n = ::write(fd, in + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<unsigned>(n);
    }
    return done;
}

uint32_t SizeOf(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 0)
        return 0;
    // Sizes are 32-bit throughout, so a larger file answers the maximum instead of wrapping: 4 GiB
    // plus 10 bytes would otherwise look like 10 bytes.
    if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFu)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(st.st_size);
}

// Opens the descriptor for CFile and CFileStream alike; -1 on failure. A
// directory opens fine for reading but every read fails, so a reader is
// refused one; an appending writer starts at the end.
int OpenDescriptor(const char* path, int flags, bool append)
{
    // The permissions 0644 matter only when O_CREAT makes a new file, and the umask still narrows
    // them. O_CLOEXEC keeps the descriptor out of programs started with exec.
    int fd = ::open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    // The access mode is a small number within the flags, not a set of separate bits, so it is
    // masked out and compared.
    if ((flags & O_ACCMODE) == O_RDONLY) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            return -1;
        }
    }
    // The move happens once, at opening. O_APPEND is not set, so a later Seek changes where the
    // following writes land.
    if (append)
        ::lseek(fd, 0, SEEK_END);
    return fd;
}

// Typed access for CFile and the streams alike: both move raw bytes with
// Read and Write, and the numbers and strings on top are the same for all.
// (CFile is a plain class beside the stream family, so the two share these
// helpers rather than a base.) A short read answers 0.

template <class TIO>
uint8_t ReadU8From(TIO& io)
{
    // A stored 0 and a failed read give the same answer. Callers that must tell them apart look at
    // BytesRead on a CFile or IsEndReached on a stream.
    uint8_t b = 0;
    return io.Read(&b, 1) == 1 ? b : 0;
}

template <class TIO>
uint16_t ReadU16From(TIO& io)
{
    uint8_t b[2];
    return io.Read(b, 2) == 2 ? GetLE16(b) : 0;
}

template <class TIO>
uint32_t ReadU32From(TIO& io)
{
    uint8_t b[4];
    return io.Read(b, 4) == 4 ? GetLE32(b) : 0;
}

// Turns a byte count into the yes or no of the typed writes. Zero bytes count as success, even
// from a Write that always answers 0.
template <class TIO>
bool WriteAllTo(TIO& io, const void* buffer, unsigned count)
{
    return io.Write(buffer, count) == count;
}

template <class TIO>
bool WriteU16To(TIO& io, uint16_t value)
{
    uint8_t b[2];
    PutLE16(b, value);
    return WriteAllTo(io, b, 2);
}

template <class TIO>
bool WriteU32To(TIO& io, uint32_t value)
{
    uint8_t b[4];
    PutLE32(b, value);
    return WriteAllTo(io, b, 4);
}

// 4-byte length, then the characters.
template <class TIO>
bool WriteStringTo(TIO& io, const std::string& text)
{
    // The length counts bytes and has no terminator after it, so "abc" takes 4 + 3 = 7 bytes. If
    // the length fails, the characters are not tried.
    if (!io.WriteU32(static_cast<uint32_t>(text.size())))
        return false;
    return WriteAllTo(io, text.data(), static_cast<unsigned>(text.size()));
}

// If the length itself is cut short, ReadU32 answers 0 and the result is an empty string. The
// claimed length is not passed on, so a caller sees a truncated text only through the end-reached
// flag or BytesRead.
template <class TIO>
unsigned ReadStringFrom(TIO& io, std::string& text)
{
    text.clear();
    uint32_t length = io.ReadU32();
    text.reserve(std::min(length, kMaxReserve));
    // In chunks rather than byte by byte; the string only grows by what
    // really arrives, whatever length the file claims.
    unsigned got = 0;
    char chunk[4096];
    while (got < length) {
        // A length of 10000 is fetched as 4096, 4096 and 1808 bytes. Getting less than wanted
        // means the source has run out, and the loop ends with what arrived.
        const unsigned want = std::min<uint32_t>(length - got, sizeof chunk);
        const unsigned n = io.Read(chunk, want);
        text.append(chunk, n);
        got += n;
        if (n < want)
            break;
    }
    return got;
}

}  // namespace

// ================================================================== CFile

CFile::CFile(const char* path, int mode) { Open(path, mode); }

// The result of this Close is lost, so a writer that needs to know about a late failure must call
// Close itself.
CFile::~CFile() { Close(); }

bool CFile::Open(const char* path, int mode)
{
    // An open file is not replaced: the second Open is refused and the first file stays as it was.
    if (IsOpen() || !path)
        return false;
    int flags = 0;
    bool readable = false, writable = false;
    switch (mode) {
    case FILE_READ: flags = O_RDONLY; readable = true; break;
    case FILE_WRITE: flags = O_WRONLY | O_CREAT | O_TRUNC; writable = true; break;
    case FILE_APPEND: flags = O_WRONLY | O_CREAT; writable = true; break;
    case FILE_READWRITE: flags = O_RDWR | O_CREAT | O_TRUNC; readable = writable = true; break;
    default: return false;
    }
    const int fd = OpenDescriptor(path, flags, mode == FILE_APPEND);
    if (fd < 0)
        return false;
    // Only a hint for read-ahead, with length 0 meaning up to the end of the file. Its result does
    // not matter to correctness.
    if (mode == FILE_READ)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The members change only once the descriptor is valid, so a failed Open leaves the object
    // closed. This is also the one place where the write-failed flag is reset.
    m_handle = fd;
    m_mode = mode;
    m_readable = readable;
    m_writable = writable;
    m_bytesRead = m_bytesWritten = 0;
    m_writeFailed = false;
    return true;
}

bool CFile::Close()
{
    if (!IsOpen())
        return false;
    // Some file systems report a failed write only here.
    const bool closed = ::close(m_handle) == 0;
    // The handle is dropped even when close reports an error, since a second close could hit a
    // descriptor number already reused for another file. The byte counters and the write-failed
    // flag keep their values until the next Open.
    m_handle = -1;
    m_mode = 0;
    m_readable = m_writable = false;
    return closed;
}

uint32_t CFile::GetSize() const { return SizeOf(m_handle); }

unsigned CFile::Read(void* buffer, unsigned count)
{
    // Holds the result of the latest call only, so a refused read leaves 0 here and not the
    // previous count.
    m_bytesRead = 0;
    if (!IsOpen() || !m_readable || !buffer)
        return 0;
    m_bytesRead = ReadAll(m_handle, buffer, count);
    return m_bytesRead;
}

unsigned CFile::Write(const void* buffer, unsigned count)
{
    m_bytesWritten = 0;
    if (!IsOpen() || !m_writable || (!buffer && count)) {
        // A refused write of one byte or more counts as a failed one, but a write of zero bytes
        // does not. The flag is only ever added to here, so a later good write cannot hide an
        // earlier loss.
        m_writeFailed = m_writeFailed || count > 0;
        return 0;
    }
    m_bytesWritten = WriteAll(m_handle, buffer, count);
    if (m_bytesWritten != count)
        m_writeFailed = true;
    return m_bytesWritten;
}

uint8_t CFile::ReadU8() { return ReadU8From(*this); }
uint16_t CFile::ReadU16() { return ReadU16From(*this); }
uint32_t CFile::ReadU32() { return ReadU32From(*this); }
bool CFile::WriteU8(uint8_t value) { return WriteAllTo(*this, &value, 1); }
bool CFile::WriteU16(uint16_t value) { return WriteU16To(*this, value); }
bool CFile::WriteU32(uint32_t value) { return WriteU32To(*this, value); }
bool CFile::WriteString(const std::string& text) { return WriteStringTo(*this, text); }
unsigned CFile::ReadString(std::string& text) { return ReadStringFrom(*this, text); }

long CFile::Seek(long distance, int method)
{
    if (!IsOpen())
        return -1;
    off_t pos = ::lseek(m_handle, distance, WhenceOf(method));
    return pos < 0 ? -1 : static_cast<long>(pos);
}

bool CFile::Flush()
{
    if (!IsOpen())
        return false;
    // A file opened for reading has nothing to push out and answers true without an fsync.
    return !m_writable || ::fsync(m_handle) == 0;
}

std::string SlashPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// ================================================================== saving

bool SaveFileSafely(const std::string& path, const std::function<bool(CFile&)>& writer)
{
    // The temporary file sits in the same folder because rename can only replace a file within one
    // file system.
    const std::string temp = path + ".tmp";
    // Holds the first reason for failure; null means all is well so far.
    const char* failed = nullptr;
    {
        CFile file;
        if (!file.Open(temp, FILE_WRITE)) {
            DebugLog("Could not save %s: cannot create %s (%s)", path.c_str(), temp.c_str(), std::strerror(errno));
            return false;
        }
        // The new file keeps the old one's permissions.
        struct stat old {};
        // When there is no old file, stat fails and the new one keeps the permissions it was
        // created with. The mask strips the file type from st_mode and leaves the permission bits.
        if (::stat(path.c_str(), &old) == 0)
            ::fchmod(file.GetDescriptor(), old.st_mode & 07777);
        // The checks run in this order so that the data is complete and on the disk before the
        // rename. The write-failed flag catches a writer that answers true without looking at its
        // own writes.
        if (!writer(file))
            failed = "the data could not be written";
        else if (file.HasWriteFailed())
            failed = "a write failed";
        else if (!file.Flush())
            failed = "it could not be flushed to the disk";
        // Close stands first in the condition so that it runs even after a failure, while an
        // earlier reason is kept.
        if (!file.Close() && !failed)
            failed = "it could not be closed";
    }
    // The rename swaps the files in one step, so another reader finds either the whole old file or
    // the whole new one.
    if (!failed && std::rename(temp.c_str(), path.c_str()) != 0)
        failed = "it could not replace the old file";
    if (failed) {
        std::remove(temp.c_str());
        DebugLog("Could not save %s: %s", path.c_str(), failed);
        return false;
    }
    // Make the rename itself durable; the file is saved either way.
    const size_t slash = path.find_last_of('/');
    // The folder part of "data/a.xml" is "data", of "/a.xml" it is "/", and of "a.xml" it is ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// ================================================================== CStream

bool CStream::Open(const char*, int) { return false; }

// m_mode is left alone, so GetMode still answers the last mode after closing.
void CStream::Close()
{
    m_open = false;
    m_endReached = false;
}

// These base answers describe a stream with nothing behind it; a derived class overrides what it
// supports.
bool CStream::Flush() { return false; }
bool CStream::IsOpen() const { return false; }
uint32_t CStream::GetSize() const { return 0; }

uint8_t CStream::ReadU8() { return ReadU8From(*this); }
uint16_t CStream::ReadU16() { return ReadU16From(*this); }
uint32_t CStream::ReadU32() { return ReadU32From(*this); }

int32_t CStream::ReadS32() { return static_cast<int32_t>(ReadU32()); }

float CStream::ReadFloat()
{
    uint8_t b[4];
    if (Read(b, 4) != 4)
        return 0.0f;
    // The four bytes are first put together as an integer and then copied bit for bit, which keeps
    // the value independent of the machine's byte order and avoids an aliasing cast. The bytes 00
    // 00 80 3F give 1.0.
    uint32_t bits = GetLE32(b);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool CStream::ReadLine(std::string& line)
{
    line.clear();
    // Set by any byte, even a dropped carriage return. A last line without a line feed is
    // therefore still returned as true, and the next call answers false.
    bool any = false;
    for (;;) {
        char c;
        // Each character is a Read of its own, which on a CFileStream means one system call per
        // byte.
        if (Read(&c, 1) != 1)
            return any;
        any = true;
        if (c == '\n')
            return true;
        if (c != '\r')
            line.push_back(c);
    }
}

bool CStream::ReadLine(char* buffer, unsigned size)
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = 0;
    char c;
    if (Read(&c, 1) != 1)
        return false;
    unsigned n = 0;
    for (;;) {
        if (c == '\n')
            break;
        if (c != '\r' && n < size - 1)
            buffer[n++] = c;
        // A full buffer ends the call and the rest of the line waits for the next one: with size
        // 4, "abcdef" gives "abc" and then "def".
        if (n >= size - 1)
            break;
        if (Read(&c, 1) != 1)
            break;
    }
    buffer[n] = 0;
    return true;
}

unsigned CStream::ReadToken(char* buffer, unsigned size)
{
    if (!buffer || size == 0)
        return 0;
    unsigned n = 0;
    // One byte stays free for the terminator. If the buffer fills first, the separator has not
    // been read and is met by the next call.
    while (n < size - 1) {
        char c;
        if (Read(&c, 1) != 1)
            break;
        if (c == '\n' || c == ';')
            break;
        if (c != '\r')
            buffer[n++] = c;
    }
    buffer[n] = 0;
    // The length includes the terminator, so "ab;" answers 3. An empty token and the end of the
    // data both answer 1, and only the end-reached flag tells them apart; 0 means the buffer was
    // unusable.
    return n + 1;
}

unsigned CStream::ReadString(std::string& text) { return ReadStringFrom(*this, text); }

unsigned CStream::ReadCString(char* buffer, unsigned size)
{
    if (!buffer || size == 0)
        return 0;
    unsigned n = 0;
    while (n < size - 1) {
        char c;
        // The zero byte is consumed but not stored. As in ReadToken, a full buffer stops the loop
        // before the terminator has been read.
        if (Read(&c, 1) != 1 || c == 0)
            break;
        buffer[n++] = c;
    }
    buffer[n] = 0;
    return n + 1;
}

bool CStream::WriteU8(uint8_t value) { return WriteAllTo(*this, &value, 1); }
bool CStream::WriteU16(uint16_t value) { return WriteU16To(*this, value); }
bool CStream::WriteU32(uint32_t value) { return WriteU32To(*this, value); }

bool CStream::WriteS32(int32_t value) { return WriteU32(static_cast<uint32_t>(value)); }

bool CStream::WriteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteU32(bits);
}

// A stream without its own Write, such as CMemoryStream, uses this one, so every typed write of at
// least one byte answers false there.
unsigned CStream::Write(const void*, unsigned) { return 0; }

bool CStream::WriteLine(const char* text)
{
    if (!text)
        text = "";
    // The + 1 sends the terminating zero as well: "ab" goes out as five bytes, the two letters, 0,
    // CR and LF.
    return WriteAllTo(*this, text, static_cast<unsigned>(std::strlen(text)) + 1) && WriteAllTo(*this, "\r\n", 2);
}

bool CStream::WriteFormat(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // An empty result is a success with nothing to write; a negative one is a formatting error.
    if (n <= 0)
        return n == 0;
    // vsnprintf answers the length the full text would have had, which can exceed the buffer.
    // Measuring the stored text instead makes a 2000-character result go out as 1023 bytes.
    return WriteAllTo(*this, buffer, static_cast<unsigned>(std::strlen(buffer)));
}

bool CStream::WriteToken(const char* text)
{
    // A null text is written as an empty token, that is, the separator alone.
    const unsigned length = text ? static_cast<unsigned>(std::strlen(text)) : 0;
    return WriteAllTo(*this, text, length) && WriteAllTo(*this, ";", 1);
}

bool CStream::WriteString(const std::string& text) { return WriteStringTo(*this, text); }

bool CStream::WriteCString(const char* text)
{
    const unsigned length = text ? static_cast<unsigned>(std::strlen(text)) : 0;
    return WriteAllTo(*this, text, length) && WriteU8(0);
}

long CStream::Seek(long, int) { return 0; }
long CStream::Tell() const { return 0; }
void* CStream::GetHandle() const { return nullptr; }

// ================================================================== CFileStream

CFileStream::Handle::~Handle() { CloseHandle(); }

void CFileStream::Handle::CloseHandle()
{
    if (fd >= 0)
        ::close(fd);
    // Marks the shared handle as closed, so the destructor does not close the same number again
    // and every copy of the stream sees -1.
    fd = -1;
}

bool CFileStream::Open(const char* path, int mode)
{
    if (IsOpen() || !path)
        return false;
    int flags = 0;
    // The numbers differ from CFile's: 3 is read and write here but append there, so the constants
    // of the two classes must not be mixed.
    switch (mode) {
    case STREAM_READ: flags = O_RDONLY; break;
    case STREAM_WRITE: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case STREAM_READWRITE: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case STREAM_APPEND: flags = O_WRONLY | O_CREAT; break;
    default: return false;
    }
    const int fd = OpenDescriptor(path, flags, mode == STREAM_APPEND);
    if (fd < 0)
        return false;
    // Every Open makes a new Handle. Copies taken before an earlier Close stay tied to the old,
    // closed one and do not follow this stream to the new file.
    m_handle = std::make_shared<Handle>();
    m_handle->fd = fd;
    m_open = true;
    m_endReached = false;
    m_mode = mode;
    return true;
}

void CFileStream::Close()
{
    // Closing goes through the shared Handle and so reaches all copies; the reset after it only
    // drops this stream's own reference.
    if (m_handle)
        m_handle->CloseHandle();
    m_handle.reset();
    CStream::Close();
}

bool CFileStream::Flush()
{
    int fd = GetFileDescriptor();
    if (fd < 0)
        return false;
    return m_mode == STREAM_READ || ::fsync(fd) == 0;
}

// Both parts are needed: after another copy has closed the file, m_open is still true here and
// only the shared descriptor shows it.
bool CFileStream::IsOpen() const { return m_open && GetFileDescriptor() >= 0; }

int CFileStream::GetFileDescriptor() const { return m_handle ? m_handle->fd : -1; }

void* CFileStream::GetHandle() const
{
    // Descriptor 0 becomes a null pointer and a closed stream a non-null one, so the result cannot
    // be tested against null.
    return reinterpret_cast<void*>(static_cast<intptr_t>(GetFileDescriptor()));
}

uint32_t CFileStream::GetSize() const { return SizeOf(GetFileDescriptor()); }

unsigned CFileStream::Read(void* buffer, unsigned count)
{
    int fd = GetFileDescriptor();
    if (!m_open || fd < 0 || m_mode == STREAM_WRITE || m_mode == STREAM_APPEND || !buffer) {
        // A refused read also sets the flag, so a loop that waits for the end does stop.
        m_endReached = true;
        return 0;
    }
    unsigned got = ReadAll(fd, buffer, count);
    // Set only when bytes are missing. Reading exactly 10 bytes of a 10-byte file leaves it false;
    // the next read sets it.
    m_endReached = got < count;
    return got;
}

unsigned CFileStream::Write(const void* buffer, unsigned count)
{
    int fd = GetFileDescriptor();
    // Unlike CFile, a stream remembers no failed write, so each answer has to be checked.
    if (fd < 0 || m_mode == STREAM_READ || (!buffer && count))
        return 0;
    return WriteAll(fd, buffer, count);
}

long CFileStream::Seek(long offset, int origin)
{
    int fd = GetFileDescriptor();
    if (fd < 0)
        return -1;
    // Copies share the descriptor and with it the position, so a move here moves them too; the
    // end-reached flag is each copy's own.
    off_t pos = ::lseek(fd, offset, WhenceOf(origin));
    if (pos < 0)
        return -1;
    m_endReached = false;
    return static_cast<long>(pos);
}

long CFileStream::Tell() const
{
    int fd = GetFileDescriptor();
    if (fd < 0)
        return -1;
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    return pos < 0 ? -1 : static_cast<long>(pos);
}

// ================================================================== CMemoryStream

CMemoryStream::CMemoryStream(const void* buffer, uint32_t size)
    : m_data(static_cast<const uint8_t*>(buffer)), m_size(buffer ? size : 0)
{
    m_mode = STREAM_READ;
    // A null buffer leaves the stream closed, while a block of size 0 is open and reaches its end
    // on the first read of a byte.
    m_open = buffer != nullptr;
}

bool CMemoryStream::Open(const void* buffer, uint32_t size, int mode)
{
    if (mode != STREAM_READ || m_open)
        return false;
    m_data = static_cast<const uint8_t*>(buffer);
    m_size = buffer ? size : 0;
    m_position = 0;
    m_mode = mode;
    m_open = buffer != nullptr;
    m_endReached = false;
    return m_open;
}

void CMemoryStream::Close()
{
    // The block belongs to the caller, so it is only forgotten here and not freed.
    CStream::Close();
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
}

bool CMemoryStream::IsOpen() const { return m_open; }
uint32_t CMemoryStream::GetSize() const { return m_size; }

unsigned CMemoryStream::Read(void* buffer, unsigned count)
{
    if (!m_open || !buffer) {
        m_endReached = true;
        return 0;
    }
    // Cannot wrap below zero, because Read and Seek keep the position at or below the size.
    uint32_t left = m_size - m_position;
    // With 2 bytes left, asking for 2 succeeds and leaves the flag clear; asking for 4 delivers 2
    // and sets it.
    if (count <= left) {
        std::memcpy(buffer, m_data + m_position, count);
        m_position += count;
        m_endReached = false;
        return count;
    }
    if (left)
        std::memcpy(buffer, m_data + m_position, left);
    m_position = m_size;
    m_endReached = true;
    return left;
}

long CMemoryStream::Seek(long offset, int origin)
{
    // Wide enough that adding or subtracting an offset to a 32-bit position does not wrap. From
    // the end the offset counts backwards: size 100 and offset 10 give 90.
    long long target;
    if (origin == SEEK_ORIGIN_END)
        target = static_cast<long long>(m_size) - offset;
    else if (origin == SEEK_ORIGIN_CURRENT)
        target = static_cast<long long>(m_position) + offset;
    else
        target = offset;
    // The position just behind the last byte is allowed. A refused move changes neither the
    // position nor the flag.
    if (target < 0 || target > static_cast<long long>(m_size))
        return -1;
    m_position = static_cast<uint32_t>(target);
    m_endReached = false;
    return static_cast<long>(target);
}

long CMemoryStream::Tell() const { return m_position; }

void* CMemoryStream::GetHandle() const { return const_cast<uint8_t*>(m_data + m_position); }

// ================================================================== archives

namespace {

// Gives both sides of a comparison one form: "Data\Level1.DAT" becomes "data/level1.dat". Only A
// to Z are folded, whatever the locale, and other bytes must match exactly.
std::string NormaliseEntryName(const std::string& name)
{
    std::string out = SlashPath(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// Whatever was loaded before is dropped first, so a failed Load leaves no entries and a closed
// file. After a success the file stays open, because ReadEntry fetches the data from it later.
bool CArchive::Load(const char* path)
{
    m_entries.clear();
    m_path.clear();
    m_file.Close();
    if (!path)
        return false;
    m_path = path;
    if (!m_file.Open(path, FILE_READ))
        return false;
    uint8_t header[kHeaderSize];
    if (m_file.Read(header, kHeaderSize) != kHeaderSize) {
        m_file.Close();
        return false;
    }
    uint8_t countBytes[4];
    if (m_file.Read(countBytes, 4) != 4) {
        m_file.Close();
        return false;
    }
    uint32_t count = GetLE32(countBytes);
    // The count comes from the file: it must fit in what the file really holds.
    uint64_t available = m_file.GetSize() - std::min<uint32_t>(m_file.GetSize(), kHeaderSize + 4);
    // A file of 307 bytes has 280 left after the 27 in front, which is room for two entries of
    // 140. A count of 3 needs 420 and is refused. The product is taken in 64 bits so that a huge
    // count cannot wrap, and the reserve below stays within the file's size.
    if (static_cast<uint64_t>(count) * kEntrySize > available) {
        m_file.Close();
        return false;
    }
    m_entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t raw[kEntrySize];
        if (m_file.Read(raw, kEntrySize) != kEntrySize) {
            m_entries.clear();
            m_file.Close();
            return false;
        }
        Entry e;
        // A name that fills all 128 bytes has no terminator, so the search for one must stop at
        // the field's end.
        e.name.assign(reinterpret_cast<const char*>(raw), strnlen(reinterpret_cast<const char*>(raw), kNameSize));
        // Offset and size are taken as they stand; whether they lie within the file is checked
        // only by ReadEntry.
        e.offset = GetLE32(raw + kNameSize);
        e.size = GetLE32(raw + kNameSize + 4);
        m_entries.push_back(std::move(e));
    }
    return true;
}

// Goes through the entries in file order, so the first of two equal names wins. The pointer leads
// into m_entries and is good only until the next Load.
const CArchive::Entry* CArchive::Find(const std::string& name) const
{
    std::string wanted = NormaliseEntryName(name);
    for (const auto& e : m_entries)
        if (NormaliseEntryName(e.name) == wanted)
            return &e;
    return nullptr;
}

bool CArchive::ReadEntry(const std::string& name, std::vector<uint8_t>& data)
{
    data.clear();
    const Entry* e = Find(name);
    if (!e || !m_file.IsOpen())
        return false;
    // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and pass
    // the check below.
    uint64_t end = static_cast<uint64_t>(e->offset) + e->size;
    if (end > m_file.GetSize())
        return false;
    // All entries share the one file position, so each call must set it and cannot rely on where
    // the last one ended.
    if (m_file.Seek(static_cast<long>(e->offset), SEEK_ORIGIN_BEGIN) != static_cast<long>(e->offset))
        return false;
    data.resize(e->size);
    // An entry of size 0 succeeds with empty data. After a short read the partly filled block is
    // emptied, so false never comes with data.
    if (e->size && m_file.Read(data.data(), e->size) != e->size) {
        data.clear();
        return false;
    }
    return true;
}

CFileRegistry& CFileRegistry::Get()
{
    // Built by the first call and shared by all later ones.
    static CFileRegistry registry;
    return registry;
}

void CFileRegistry::AddPath(const std::string& path) { m_paths.push_back(path); }

bool CFileRegistry::AddArchive(const std::string& path)
{
    auto archive = std::make_unique<CArchive>();
    // A failed archive is destroyed on return and leaves the list untouched. The order of
    // successful calls decides which archive FindArchive prefers.
    if (!archive->Load(path))
        return false;
    m_archives.push_back(std::move(archive));
    return true;
}

// The registry keeps ownership, so the pointer is valid only until Clear.
CArchive* CFileRegistry::FindArchive(const std::string& name) const
{
    for (const auto& a : m_archives)
        if (a->Find(name))
            return a.get();
    return nullptr;
}

void CFileRegistry::Clear()
{
    m_paths.clear();
    // Destroying the archives also closes the files they hold open.
    m_archives.clear();
}
