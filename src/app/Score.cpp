#include "app/Score.h"

#include <cstdio>
#include <cstring>

#include "util/Bytes.h"
#include "util/DebugLog.h"
#include "util/Stream.h"

namespace {

// The smallest record: score and name length.
constexpr uint32_t kMinRecordSize = 8;
// Extra data belongs to the program, not to the file: keep it sane.
constexpr int kMaxExtraSize = 1 << 20;
// No name anyone typed or any server sent is longer; a longer one is damage.
constexpr uint32_t kMaxNameLength = 4096;

}  // namespace

CScore::CScore(int count, int extraSize, bool higherIsBetter)
    : m_fixedCount(count > 0 ? count : 0),
      m_extraSize(extraSize > 0 ? (extraSize > kMaxExtraSize ? kMaxExtraSize : extraSize) : 0),
      m_higherIsBetter(higherIsBetter)
{
    m_entries.resize(static_cast<size_t>(m_fixedCount), MakeEntry());
}

CScore::Entry CScore::MakeEntry() const
{
    Entry e;
    e.extra.assign(static_cast<size_t>(m_extraSize), 0);
    return e;
}

int CScore::GetScore(int place) const
{
    return place >= 1 && place <= EntryCount() ? m_entries[static_cast<size_t>(place - 1)].score : 0;
}

std::string CScore::GetName(int place) const
{
    return place >= 1 && place <= EntryCount() ? m_entries[static_cast<size_t>(place - 1)].name : std::string();
}

const uint8_t* CScore::GetExtra(int place) const
{
    if (place < 1 || place > EntryCount() || m_extraSize == 0)
        return nullptr;
    return m_entries[static_cast<size_t>(place - 1)].extra.data();
}

int CScore::Position(int score) const
{
    for (int i = 0; i < EntryCount(); ++i) {
        const int existing = m_entries[static_cast<size_t>(i)].score;
        if (m_higherIsBetter ? existing <= score : existing >= score)
            return i + 1;
    }
    return IsFixed() ? 0 : EntryCount() + 1;
}

bool CScore::SetEntry(int place, int score, const std::string& name, const void* extra)
{
    if (place < 1 || place > EntryCount()) {
        DebugLog("CScore::SetEntry %d out of bounds", place);
        return false;
    }
    Entry& e = m_entries[static_cast<size_t>(place - 1)];
    e.score = score;
    e.name = name;
    if (extra && m_extraSize)
        std::memcpy(e.extra.data(), extra, static_cast<size_t>(m_extraSize));
    return true;
}

bool CScore::Insert(int score, const std::string& name, const void* extra)
{
    const int place = Position(score);
    if (place == 0)
        return false;
    if (IsFixed()) {
        // Move the entries below the place down by one; the last one drops out.
        for (int i = EntryCount() - 1; i >= place; --i)
            m_entries[static_cast<size_t>(i)] = std::move(m_entries[static_cast<size_t>(i - 1)]);
        if (place < EntryCount())
            m_entries[static_cast<size_t>(place - 1)] = MakeEntry();
    } else {
        m_entries.insert(m_entries.begin() + (place - 1), MakeEntry());
    }
    return SetEntry(place, score, name, extra);
}

bool CScore::Save(const std::string& path) const
{
    // Short writes are caught by the file's failed flag.
    return SaveFileSafely(path, [&](CFile& file) {
        if (!IsFixed()) {
            file.WriteU32(kVariableMarker);
            file.WriteU32(static_cast<uint32_t>(EntryCount()));
        }
        for (const Entry& e : m_entries) {
            file.WriteU32(static_cast<uint32_t>(e.score));
            file.WriteString(e.name);
            if (m_extraSize)
                file.Write(e.extra.data(), static_cast<unsigned>(m_extraSize));
        }
        return true;
    });
}

bool CScore::ReadEntry(CFile& file, Entry& entry) const
{
    entry = MakeEntry();
    uint8_t head[8];
    if (file.Read(head, 8) != 8)
        return false;
    entry.score = static_cast<int32_t>(GetLE32(head));
    const uint32_t length = GetLE32(head + 4);
    if (length > kMaxNameLength)
        return false;
    entry.name.resize(length);
    if (length && file.Read(entry.name.data(), length) != length)
        return false;
    // Names are typed text: a control byte means the file is not a table.
    for (const char c : entry.name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return !m_extraSize || file.Read(entry.extra.data(), static_cast<unsigned>(m_extraSize)) ==
                               static_cast<unsigned>(m_extraSize);
}

bool CScore::Load(const std::string& path)
{
    CFile file;
    if (!file.Open(path.c_str(), FILE_READ))
        return false;
    if (IsFixed()) {
        // Read into a copy first: a file of the other kind changes nothing.
        std::vector<Entry> entries(m_entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i == 0 && file.GetSize() >= 4) {
                if (file.ReadU32() == kVariableMarker)
                    return false;
                file.Seek(0, SEEK_ORIGIN_BEGIN);
            }
            if (!ReadEntry(file, entries[i])) {
                DebugLog("CScore::Load %s: entry %zu does not read whole", path.c_str(), i + 1);
                return false;
            }
        }
        m_entries = std::move(entries);
        return true;
    }
    if (file.ReadU32() != kVariableMarker)
        return false;
    const uint32_t count = file.ReadU32();
    // The count comes from the file: every record needs at least its score
    // and name length, so more records than that cannot be there.
    const uint32_t size = file.GetSize();
    const uint64_t room = size > 8 ? size - 8 : 0;
    if (static_cast<uint64_t>(count) * (kMinRecordSize + static_cast<uint64_t>(m_extraSize)) > room) {
        DebugLog("CScore::Load %s: %u entries do not fit the file", path.c_str(), count);
        return false;
    }
    std::vector<Entry> entries(count);
    for (size_t i = 0; i < entries.size(); ++i)
        if (!ReadEntry(file, entries[i])) {
            DebugLog("CScore::Load %s: entry %zu does not read whole", path.c_str(), i + 1);
            return false;
        }
    m_entries = std::move(entries);
    return true;
}
