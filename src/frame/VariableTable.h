#pragma once
// A table of string settings with integer and float access. Keys are kept in
// byte-wise order, which is the order the console lists them in.

#include <cstdint>
#include <map>
#include <string>

class CVariableTable {
public:
    // Empty when absent.
    std::string Get(const std::string& key) const;
    void Set(const std::string& key, const std::string& value);
    // 0 when absent. "#..." and "0x..." are hexadecimal; decimal otherwise.
    int32_t GetInt(const std::string& key) const;
    // Stored as decimal text.
    void SetInt(const std::string& key, int32_t value);
    // atof of the text; 0 when absent.
    float GetFloat(const std::string& key) const;
    void Erase(const std::string& key);
    bool Has(const std::string& key) const { return values_.count(key) != 0; }

    const std::map<std::string, std::string>& Values() const { return values_; }
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }

    // The integer reading rules on their own. Characters that are not digits
    // are skipped but still shift the value, as the settings files expect.
    static int32_t ParseInt(const std::string& text);

private:
    std::map<std::string, std::string> values_;
};
