#pragma once
// Files and streams. Every file the program touches goes through these small
// wrappers: CFile for plain sequential access (XML, image readers, levels,
// scores) and the CStream family, which adds typed, line and token reading and
// formatted output over a file (CFileStream) or a read-only block of memory
// (CMemoryStream).
//
// Numbers are stored little-endian; the byte order is assembled explicitly so
// the files stay the same whatever machine reads them. Nothing here throws:
// failures answer 0, false or -1 and readers watch the end-reached flag.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/DebugLog.h"

// ------------------------------------------------------------------ CFile

// Open modes of CFile.
enum : int {
    FILE_READ = 1,       // read, the file must exist
    FILE_WRITE = 2,      // write, created or truncated
    FILE_APPEND = 3,     // write, opened or created, position at the end
    FILE_READWRITE = 4,  // read and write, created or truncated
};

// Seek origins shared by CFile and the streams.
enum : int {
    SEEK_ORIGIN_BEGIN = 0,
    SEEK_ORIGIN_CURRENT = 1,
    SEEK_ORIGIN_END = 2,
};

class CFile {
public:
    CFile() = default;
    CFile(const char* path, int mode);
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False when already open, when the mode is unknown or the open fails.
    bool Open(const char* path, int mode);
    bool Open(const std::string& path, int mode) { return Open(path.c_str(), mode); }
    // False when not open.
    bool Close();
    bool IsOpen() const { return m_handle >= 0; }
    // Size of the file in bytes (0 when closed).
    uint32_t GetSize() const;

    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    unsigned Read(void* buffer, unsigned count);

    // Every write answers whether all its bytes went out; a short write also
    // sets the failed flag below, which stays until the file is closed, so a
    // writer may check once at the end.
    bool WriteU8(uint8_t value);
    bool WriteU16(uint16_t value);
    bool WriteU32(uint32_t value);
    unsigned Write(const void* buffer, unsigned count);

    // 4-byte length, then the characters.
    bool WriteString(const std::string& text);
    // Returns the number of characters read; stops at the first byte that
    // cannot be read.
    unsigned ReadString(std::string& text);

    // method: SEEK_ORIGIN_BEGIN / CURRENT / END. Returns the new position or
    // -1 when closed or when the move fails.
    long Seek(long distance, int method);
    // Pushes the written bytes to the disk (fsync); false when that fails.
    bool Flush();
    // True once any write since opening was short.
    bool HasWriteFailed() const { return m_writeFailed; }
    // The open descriptor, or -1.
    int GetDescriptor() const { return m_handle; }

    int GetMode() const { return m_mode; }
    unsigned BytesRead() const { return m_bytesRead; }
    unsigned BytesWritten() const { return m_bytesWritten; }
    bool IsReadable() const { return m_readable; }
    bool IsWritable() const { return m_writable; }

private:
    int m_mode = 0;
    unsigned m_bytesRead = 0;
    unsigned m_bytesWritten = 0;
    int m_handle = -1;
    bool m_readable = false;
    bool m_writable = false;
    bool m_writeFailed = false;
};

// Saves a user's file so that a failed save never damages the old one: the
// writer fills a temporary file beside `path` ("<path>.tmp"), which is then
// flushed to the disk and renamed over `path`. False, with a log line, when
// the temporary file cannot be made, the writer answers false, any write was
// short, or the flush or rename fails; the temporary file is then removed and
// `path` is as it was.
bool SaveFileSafely(const std::string& path, const std::function<bool(CFile&)>& writer);

// A path in the program's own syntax ("data\level1.dat") with every backslash
// turned into the '/' the file system takes.
std::string SlashPath(std::string path);

// ------------------------------------------------------------------ CStream

class CStream {
public:
    CStream() = default;
    virtual ~CStream() = default;

    virtual bool Open(const char* name, int mode);
    virtual void Close();
    virtual bool Flush();
    virtual bool IsOpen() const;
    virtual uint32_t GetSize() const;

    virtual uint8_t ReadU8();
    virtual uint16_t ReadU16();
    virtual uint32_t ReadU32();
    virtual int32_t ReadS32();
    virtual float ReadFloat();
    virtual unsigned Read(void* buffer, unsigned count) = 0;
    // Clears the string and collects one line; carriage returns are dropped,
    // a line feed ends the line. False only when the end came before any
    // character.
    virtual bool ReadLine(std::string& line);
    // As above into a buffer of `size` bytes (at most size - 1 characters,
    // always zero-terminated). False when the end was reached before a byte
    // could be read.
    virtual bool ReadLine(char* buffer, unsigned size);
    // Reads up to ";" or a line feed; returns the stored length + 1.
    virtual unsigned ReadToken(char* buffer, unsigned size);
    // 4-byte length, then that many characters; returns the count read.
    virtual unsigned ReadString(std::string& text);
    // Reads up to a zero byte; returns the stored length + 1.
    virtual unsigned ReadCString(char* buffer, unsigned size);

    // The typed writes answer whether every byte went out.
    virtual bool WriteU8(uint8_t value);
    virtual bool WriteU16(uint16_t value);
    virtual bool WriteU32(uint32_t value);
    virtual bool WriteS32(int32_t value);
    virtual bool WriteFloat(float value);
    virtual unsigned Write(const void* buffer, unsigned count);
    // The text with its terminating zero byte, then CR LF (the line format the
    // older tools expect).
    virtual bool WriteLine(const char* text);
    // printf-style into 1024 characters (longer results are cut).
    virtual bool WriteFormat(const char* format, ...) KESTREL_PRINTF(2, 3);
    virtual bool WriteToken(const char* text);
    virtual bool WriteString(const std::string& text);
    virtual bool WriteCString(const char* text);

    virtual long Seek(long offset, int origin);
    virtual long Tell() const;
    virtual void* GetHandle() const;

    bool IsEndReached() const { return m_endReached; }
    int GetMode() const { return m_mode; }

protected:
    bool m_open = false;
    bool m_endReached = false;
    int m_mode = 0;
};

// ------------------------------------------------------------------ CFileStream

// Open modes of CFileStream (note: not the same numbering as CFile).
enum : int {
    STREAM_READ = 1,       // the file must exist
    STREAM_WRITE = 2,      // create or truncate
    STREAM_READWRITE = 3,  // create or truncate
    STREAM_APPEND = 4,     // open or create, position at the end
};

class CFileStream : public CStream {
public:
    CFileStream() = default;
    // Copies share one handle; closing any of them closes it for all.
    CFileStream(const CFileStream&) = default;
    CFileStream& operator=(const CFileStream&) = default;
    ~CFileStream() override = default;

    bool Open(const char* path, int mode) override;
    bool Open(const std::string& path, int mode) { return Open(path.c_str(), mode); }
    void Close() override;
    bool Flush() override;
    bool IsOpen() const override;
    uint32_t GetSize() const override;
    unsigned Read(void* buffer, unsigned count) override;
    unsigned Write(const void* buffer, unsigned count) override;
    long Seek(long offset, int origin) override;
    long Tell() const override;
    // The file descriptor, carried in a pointer as handles are (-1 when closed).
    void* GetHandle() const override;
    int GetFileDescriptor() const;

private:
    struct Handle {
        int fd = -1;
        ~Handle();
        void CloseHandle();
    };
    std::shared_ptr<Handle> m_handle;
};

// ------------------------------------------------------------------ CMemoryStream

// A read-only view of a block the caller keeps alive.
class CMemoryStream : public CStream {
public:
    CMemoryStream() = default;
    CMemoryStream(const void* buffer, uint32_t size);

    using CStream::Open;
    // Mode 1 only, and only while not open.
    bool Open(const void* buffer, uint32_t size, int mode);
    void Close() override;
    bool IsOpen() const override;
    uint32_t GetSize() const override;
    unsigned Read(void* buffer, unsigned count) override;
    long Seek(long offset, int origin) override;
    long Tell() const override;
    // Address of the current position.
    void* GetHandle() const override;

private:
    const uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
};

// ------------------------------------------------------------------ archives

// An archive: a 23-byte header, a 4-byte entry count, then per entry a
// 128-byte zero-padded name and three 4-byte values. We read the first two as
// the offset and size of the entry's data within the archive file.
class CArchive {
public:
    struct Entry {
        std::string name;
        uint32_t offset = 0;
        uint32_t size = 0;
    };

    static constexpr unsigned kHeaderSize = 23;
    static constexpr unsigned kNameSize = 128;
    static constexpr unsigned kEntrySize = kNameSize + 12;

    bool Load(const char* path);
    bool Load(const std::string& path) { return Load(path.c_str()); }

    const std::string& GetPath() const { return m_path; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // Case-insensitive; '/' and '\' are the same separator.
    const Entry* Find(const std::string& name) const;
    // Copies an entry's data; false when it is missing or lies outside the file.
    bool ReadEntry(const std::string& name, std::vector<uint8_t>& data);

private:
    std::string m_path;
    std::vector<Entry> m_entries;
    CFile m_file;
};

// The process-wide list of search paths and archives, created on first use.
class CFileRegistry {
public:
    static CFileRegistry& Get();

    void AddPath(const std::string& path);
    const std::vector<std::string>& GetPaths() const { return m_paths; }

    // Loads the archive and keeps it; false when it cannot be read.
    bool AddArchive(const std::string& path);
    const std::vector<std::unique_ptr<CArchive>>& GetArchives() const { return m_archives; }
    // The first archive holding the entry, or nullptr.
    CArchive* FindArchive(const std::string& name) const;

    void Clear();

private:
    CFileRegistry() = default;
    std::vector<std::string> m_paths;
    std::vector<std::unique_ptr<CArchive>> m_archives;
};
