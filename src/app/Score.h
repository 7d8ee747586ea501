#pragma once
// A ranked table of (score, name) entries with an optional block of extra
// bytes per entry, stored in a small binary file. The game keeps one table of
// ten entries, higher scores first, in data\scores.dat.

#include <cstdint>
#include <string>
#include <vector>

class CScore {
public:
    // Written before the entry count of a table that can grow.
    static constexpr uint32_t kVariableMarker = 0xCDCDCDCDu;

    // count > 0 makes a fixed table of that many entries; 0 a variable one.
    CScore(int count, int extraSize, bool higherIsBetter);

    int EntryCount() const { return static_cast<int>(m_entries.size()); }
    bool IsFixed() const { return m_fixedCount > 0; }
    int GetExtraSize() const { return m_extraSize; }
    bool IsHigherBetter() const { return m_higherIsBetter; }

    // Places are 1-based; out of range gives 0 / "" / nullptr.
    int GetScore(int place) const;
    std::string GetName(int place) const;
    const uint8_t* GetExtra(int place) const;

    // The place the score would take: ties go before the existing entry.
    // 0 when it takes none in a fixed table, count + 1 at the end of a
    // variable one.
    int Position(int score) const;
    // extra (may be null) supplies extra-size bytes.
    bool SetEntry(int place, int score, const std::string& name, const void* extra = nullptr);
    // Puts the score in its place; false when it takes none.
    bool Insert(int score, const std::string& name, const void* extra = nullptr);

    // Writes a temporary file beside the path and renames it over the old
    // table, so a crash never leaves a truncated table behind.
    bool Save(const std::string& path) const;
    // False, leaving the table as it was, when the file is missing, of the
    // other kind, or damaged: a record that does not read whole, or a name
    // with a control byte in it.
    bool Load(const std::string& path);

private:
    struct Entry {
        std::string name;
        int32_t score = 0;
        std::vector<uint8_t> extra;
    };
    Entry MakeEntry() const;
    bool ReadEntry(class CFile& file, Entry& entry) const;

    std::vector<Entry> m_entries;
    int m_fixedCount = 0;
    int m_extraSize = 0;
    bool m_higherIsBetter = true;
};
