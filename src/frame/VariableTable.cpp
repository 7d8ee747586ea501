/*
 * Keeps settings as text and converts them on each read, so a number written by SetInt becomes
 * decimal text that GetInt parses again. Reads go through find, so asking for an absent key does
 * not add it.
 */
#include "frame/VariableTable.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Unsigned arithmetic: long texts wrap around instead of overflowing.
uint32_t ReadHex(const char* p)
{
    uint32_t value = 0;
    for (; *p; ++p) {
        // The shift happens for every character, digit or not: "1g2" gives 0x102.
        value <<= 4;
        char c = *p;
        if (c >= '0' && c <= '9')
            value += static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value += static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value += static_cast<uint32_t>(c - 'A' + 10);
    }
    return value;
}

}  // namespace

std::string CVariableTable::Get(const std::string& key) const
{
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

void CVariableTable::Set(const std::string& key, const std::string& value)
{
    values_[key] = value;
}

int32_t CVariableTable::ParseInt(const std::string& text)
{
    const char* p = text.c_str();
    if (p[0] == '#')
        return static_cast<int32_t>(ReadHex(p + 1));
    if (p[0] == '0' && p[1] == 'x')
        return static_cast<int32_t>(ReadHex(p + 2));
    uint32_t value = 0;
    const bool negative = p[0] == '-';
    if (negative)
        ++p;
    // A character that is not a digit counts as a zero: "12a3" goes 1, 12, 120, 1203.
    for (; *p; ++p) {
        value *= 10;
        if (*p >= '0' && *p <= '9')
            value += static_cast<uint32_t>(*p - '0');
    }
    // Negated while unsigned, so "-2147483648" comes out right although its positive half does not
    // fit an int32_t.
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

int32_t CVariableTable::GetInt(const std::string& key) const
{
    auto it = values_.find(key);
    return it == values_.end() ? 0 : ParseInt(it->second);
}

void CVariableTable::SetInt(const std::string& key, int32_t value)
{
    // The longest value, "-2147483648", takes 11 characters and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    values_[key] = buffer;
}

float CVariableTable::GetFloat(const std::string& key) const
{
    auto it = values_.find(key);
    return it == values_.end() ? 0.0f : static_cast<float>(std::atof(it->second.c_str()));
}

void CVariableTable::Erase(const std::string& key)
{
    values_.erase(key);
}
