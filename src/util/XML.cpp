/*
 * Parses XML text into a tree of CXMLElement nodes and writes such trees back out. Load and
 * LoadBuffer reset the parse state and pass the bytes to ParseBuffer, which hands what stands
 * between "<" and ">" to ParseTag; that builds nodes with SplitTag and moves m_current down and up
 * the tree. m_text carries the text to the closing tag that uses it. The document's own top
 * element waits in m_pendingTop and joins m_root in FinishParse only if parsing succeeded. Known
 * names and included files are shared by all CXML objects.
 */
#include "util/XML.h"

#include <cstring>
#include <map>
#include <set>

#include "util/DebugLog.h"
#include "util/Stream.h"

namespace {

// Process-wide: names a schema document accepts (nullptr for the built-in
// vocabulary, else the element that declared the type) and the files already
// pulled in by xs:include. Both live as long as the program.
std::map<std::string, const CXMLElement*>& KnownNames()
{
    // A static inside the function is built on first use, so a CXML created during program start
    // finds the table ready.
    static std::map<std::string, const CXMLElement*> table;
    return table;
}

std::set<std::string>& IncludedFiles()
{
    static std::set<std::string> files;
    return files;
}

const char* const kSchemaNames[] = {
    "xml", "xs:schema", "xs:include", "xs:element", "xs:attribute", "xs:attributeGroup",
    "xs:anyAttribute", "xs:annotation", "xs:documentation", "xs:restriction", "xs:extension",
    "xs:pattern", "xs:complexContent", "xs:simpleContent", "xs:complexType", "xs:simpleType",
    "xs:any", "xs:sequence", "xs:length", "xs:enumeration", "xs:totalDigits",
    "xs:fractionDigits", "xs:minInclusive", "xs:maxInclusive", "xs:minLength", "xs:maxLength",
};

const char* const kLineEnd = "\r\n";

// The entity name (between "&" and ";") in upper case, or "" for none of ours.
const char* EntityValue(const std::string& upperName)
{
    if (upperName == "LT") return "<";
    if (upperName == "AMP") return "&";
    if (upperName == "GT") return ">";
    if (upperName == "APOS") return "'";
    if (upperName == "QUOT") return "\"";
    return nullptr;
}

std::string Upper(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Text decoding: every "&...;" is an entity; unknown ones vanish and an "&"
// without its ";" ends the text.
std::string DecodeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '&') {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t semi = text.find(';', i + 1);
        if (semi == std::string::npos)
            break;
        std::string name;
        // An "&" inside the name is skipped, so "&&lt;" still decodes to "<". Upper case makes
        // "&lt;" and "&LT;" equal.
        for (size_t j = i + 1; j < semi; ++j)
            if (text[j] != '&')
                name.push_back(text[j]);
        if (const char* v = EntityValue(Upper(name)))
            out += v;
        i = semi + 1;
    }
    return out;
}

// Attribute values: only our five entities are decoded, anything else is
// kept as written, so values from older files with a bare "&" stay intact.
std::string DecodeValue(std::string_view value)
{
    if (value.find('&') == std::string_view::npos)
        return std::string(value);
    std::string out;
    out.reserve(value.size());
    size_t i = 0;
    while (i < value.size()) {
        if (value[i] == '&') {
            size_t semi = value.find(';', i + 1);
            // The longest entity, "&quot;", has its ";" five places after the "&", so a ";"
            // farther away cannot belong to one. If the name is not ours, control falls through
            // and the "&" is copied as it stands: "AT&T" is unchanged.
            if (semi != std::string_view::npos && semi - i <= 5) {
                if (const char* v = EntityValue(Upper(std::string(value.substr(i + 1, semi - i - 1))))) {
                    out += v;
                    i = semi + 1;
                    continue;
                }
            }
        }
        out.push_back(value[i++]);
    }
    return out;
}

// Works in one pass over the source, so the "&" of an inserted entity is not escaped again.
// DecodeText and DecodeValue turn the result back into the original characters.
std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Removes at most one pair of double quotes and then one pair of single ones. A single quote
// character on its own is shorter than a pair and stays.
std::string_view Unquote(std::string_view s)
{
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'')
        s = s.substr(1, s.size() - 2);
    return s;
}

size_t CountOf(std::string_view s, char c)
{
    size_t n = 0;
    for (size_t at = s.find(c); at != std::string_view::npos; at = s.find(c, at + 1))
        ++n;
    return n;
}

// Spaces separate the parts of a tag; tabs and line breaks count as spaces so
// that hand-written files may wrap long tags.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Accepts relative paths without a ".." part. Whole parts are compared, so "a/../b" is refused
// while "a..b" passes; a leading separator or a drive such as "c:" is refused as well.
bool IsSafeLocation(const std::string& location)
{
    if (location.empty() || location[0] == '/' || location[0] == '\\')
        return false;
    if (location.size() >= 2 && location[1] == ':')
        return false;
    size_t start = 0;
    while (start <= location.size()) {
        size_t end = location.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = location.size();
        if (location.compare(start, end - start, "..") == 0)
            return false;
        // After the last part end equals the size, so start becomes size + 1 and the loop stops.
        start = end + 1;
    }
    return true;
}

}  // namespace

// ================================================================== CXMLElement

CXMLElement::CXMLElement(const std::string& name, const std::string& text) : m_name(name) { SetText(text); }

CXMLElement::~CXMLElement() = default;

// The escaped form of a CDATA element is its unchanged content in CDATA brackets, without the
// outer "<" and ">".
std::string CXMLElement::GetText(bool escaped) const
{
    if (!escaped)
        return m_text;
    if (m_cdata)
        return "![CDATA[" + m_text + "]]";
    return Escape(m_text);
}

// Expects text as it would stand in a file and decodes its entities. Plain text that may hold an
// "&" belongs in SetRawText, since DecodeText would drop the "&" or cut the text there.
void CXMLElement::SetText(const std::string& text)
{
    m_cdata = false;
    m_text = DecodeText(text);
}

void CXMLElement::SetRawText(const std::string& text)
{
    m_cdata = false;
    m_text = text;
}

void CXMLElement::SetCData(const std::string& text)
{
    m_cdata = true;
    m_text = text;
}

// A missing attribute and an empty one both give ""; HasAttribute tells them apart.
std::string CXMLElement::GetAttribute(const std::string& name) const
{
    for (const auto& a : m_attributes)
        if (a.first == name)
            return a.second;
    return std::string();
}

bool CXMLElement::HasAttribute(const std::string& name) const
{
    for (const auto& a : m_attributes)
        if (a.first == name)
            return true;
    return false;
}

// The value is stored undecoded, since ToString escapes it on the way out. Replacing a value keeps
// the attribute's position, and with it the order of writing.
void CXMLElement::SetAttribute(const std::string& name, const std::string& value)
{
    for (auto& a : m_attributes) {
        if (a.first == name) {
            a.second = value;
            return;
        }
    }
    m_attributes.emplace_back(name, value);
}

// Takes ownership: the caller must not delete the child afterwards.
void CXMLElement::AddChild(CXMLElement* child) { AddChild(std::unique_ptr<CXMLElement>(child)); }

void CXMLElement::AddChild(std::unique_ptr<CXMLElement> child)
{
    if (!child)
        return;
    // Depth, NextSibling and NextElement rely on this link, so whoever moves a node to another
    // parent must set it too, as CXML::Include does.
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

CXMLElement* CXMLElement::FirstChild() const { return m_children.empty() ? nullptr : m_children.front().get(); }

// A node does not know its own index, so it looks for itself by address among its parent's
// children. A node without a parent has no siblings.
CXMLElement* CXMLElement::NextSibling() const
{
    if (!m_parent)
        return nullptr;
    const auto& siblings = m_parent->m_children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return i + 1 < siblings.size() ? siblings[i + 1].get() : nullptr;
    return nullptr;
}

// Steps through the tree in document order: first child, else the next sibling of the nearest node
// on the way up that has one. For a holding b and d, and b holding c, the order is a, b, c, d. The
// walk does not stop at the end of the subtree it started in.
CXMLElement* CXMLElement::NextElement() const
{
    if (CXMLElement* child = FirstChild())
        return child;
    for (const CXMLElement* e = this; e; e = e->m_parent)
        if (CXMLElement* next = e->NextSibling())
            return next;
    return nullptr;
}

// In a document m_root counts as a parent, so a top element has depth 1 and ToString indents it by
// two spaces. A detached element has depth 0.
int CXMLElement::Depth() const
{
    int depth = 0;
    for (const CXMLElement* p = m_parent; p; p = p->m_parent)
        ++depth;
    return depth;
}

// Tests this element first and then each child's whole subtree, so the first match in document
// order is returned.
CXMLElement* CXMLElement::FindElement(const std::string& name)
{
    if (m_name == name)
        return this;
    for (const auto& child : m_children)
        if (CXMLElement* found = child->FindElement(name))
            return found;
    return nullptr;
}

std::string CXMLElement::ToString() const
{
    const std::string indent(2 * static_cast<size_t>(Depth()), ' ');
    std::string out = indent + "<" + m_name;
    if (!m_attributes.empty()) {
        if (!m_name.empty())
            out += " ";
        for (size_t i = 0; i < m_attributes.size(); ++i) {
            if (i)
                out += " ";
            // Values are escaped so that quotes and angle brackets in them
            // cannot end the value or the tag early; the reader decodes them.
            out += m_attributes[i].first + "=\"" + Escape(m_attributes[i].second) + "\"";
        }
    }
    // An element with neither children nor text takes the short form, such as "<a/>", even if it
    // has attributes.
    if (m_children.empty() && m_text.empty())
        return out + "/>" + kLineEnd;
    out += ">";
    // A line break inside the element is written only when it has no text, so an element with text
    // alone stays on one line: "<a>hi</a>".
    if (m_text.empty())
        out += kLineEnd;
    // CDATA goes back out as a CDATA section unless its content could not be
    // read back as one (it would end early at "]]" or pass for a comment).
    if (m_cdata && m_text.find("]]") == std::string::npos && m_text.find("!--") == std::string::npos)
        out += "<![CDATA[" + m_text + "]]>";
    else
        out += Escape(m_text);
    for (const auto& child : m_children)
        out += child->ToString();
    if (!m_children.empty())
        out += indent;
    return out + "</" + m_name + ">" + kLineEnd;
}

// ================================================================== CXML

CXML::CXML(bool schemaMode) : m_schemaMode(schemaMode)
{
    // emplace leaves existing entries alone, so creating another schema document does not reset a
    // name that was already registered.
    if (schemaMode)
        for (const char* name : kSchemaNames)
            KnownNames().emplace(name, nullptr);
}

CXML::~CXML() = default;

// Adds to the tree and does not empty m_root, so elements from an earlier load remain.
bool CXML::Load(const char* path)
{
    m_current = nullptr;
    m_pendingTop.reset();
    m_currentDepth = 0;
    if (!path)
        return false;
    CFileStream file;
    if (!file.Open(path, STREAM_READ))
        return false;
    // Include derives the directory of included files from this name, so it must be set before
    // parsing starts.
    m_fileName = path;
    uint32_t size = file.GetSize();
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxFileSize) {
        DebugLog("CXML::Load %s too large", path);
        return false;
    }
    std::vector<char> buffer(size);
    // Only the bytes really read are parsed, even if they are fewer than the size. An empty file
    // loads successfully and adds no elements.
    unsigned got = size ? file.Read(buffer.data(), size) : 0;
    file.Close();
    return FinishParse(ParseBuffer(buffer.data(), got));
}

// Null bytes are accepted only with a count of 0. m_fileName is left alone, so an include in the
// buffer is resolved against the file of the last Load, or as a plain relative path if there was
// none.
bool CXML::LoadBuffer(const void* bytes, unsigned count)
{
    m_current = nullptr;
    m_pendingTop.reset();
    m_currentDepth = 0;
    if (!bytes && count)
        return false;
    return FinishParse(ParseBuffer(static_cast<const char*>(bytes), count));
}

// m_current points into the pending tree, so it is cleared before that tree is dropped or handed
// to m_root. After a failure the pending tree is deleted; after success, elements still open at
// the end are kept as they stand.
bool CXML::FinishParse(bool ok)
{
    m_current = nullptr;
    m_currentDepth = 0;
    if (!ok) {
        m_pendingTop.reset();
        return false;
    }
    if (m_pendingTop)
        m_root.AddChild(std::move(m_pendingTop));
    return true;
}

// A document without elements is refused before any file is touched, so an existing file keeps its
// content.
bool CXML::Save(const char* path) const
{
    if (m_root.m_children.empty() || !path)
        return false;
    const std::string text = ToString();
    // Written beside the old file and swapped in, so a crash or a full disk
    // never leaves a cut-off document.
    return SaveFileSafely(path, [&](CFile& file) {
        // A short write counts as a failure.
        return file.Write(text.data(), static_cast<unsigned>(text.size())) == text.size();
    });
}

// An empty document gives "" without the declaration line. Text bytes are written as they are
// held, with no conversion to the encoding named there.
std::string CXML::ToString() const
{
    if (m_root.m_children.empty())
        return std::string();
    std::string out = std::string("<?xml version='1.0' encoding='ISO-8859-1'?>") + kLineEnd;
    for (const auto& e : m_root.m_children)
        out += e->ToString();
    return out;
}

void CXML::AddElement(CXMLElement* element) { m_root.AddChild(element); }

void CXML::AddElement(std::unique_ptr<CXMLElement> element) { m_root.AddChild(std::move(element)); }

CXMLElement* CXML::FindElement(const std::string& name)
{
    for (const auto& top : m_root.m_children)
        if (CXMLElement* found = top->FindElement(name))
            return found;
    return nullptr;
}

bool CXML::ParseBuffer(const char* bytes, unsigned count)
{
    m_text.clear();
    if (!bytes)
        return true;
    // Text between tags is kept only from the last tag to the next one and
    // matters only before a closing tag, and only when it holds more than
    // spaces; layout whitespace is therefore looked at but never copied.
    const char* p = bytes;
    const char* const end = bytes + count;
    while (p < end) {
        const char* const textStart = p;
        bool textMatters = false;
        for (; p < end && *p != '<'; ++p) {
            // As signed values, character codes above 0x7F would be negative and be taken for
            // whitespace in the test below.
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '>') {
                DebugLog("Parse Error: Tag not opened");
                return false;
            }
            textMatters |= c > ' ';
        }
        if (textMatters) {
            m_text.clear();
            // Control characters are dropped, line breaks and tabs included, so "a", a line break
            // and "b" become "ab".
            for (const char* t = textStart; t < p; ++t)
                if (static_cast<unsigned char>(*t) >= 0x20)
                    m_text.push_back(*t);
        }
        if (p == end)
            break;

        const char* const tagStart = ++p;
        // "]]" ends a CDATA section; markup characters inside it are text.
        if (end - tagStart >= 8 && std::memcmp(tagStart, "![CDATA[", 8) == 0) {
            const char* q = tagStart + 8;
            while (q + 1 < end && !(q[0] == ']' && q[1] == ']'))
                ++q;
            if (q + 1 >= end)
                return true;
            // Goes on at the second "]", so neither the search for ">" nor the test for "<" below
            // looks at the section's content.
            p = q + 1;
        }
        const char* const close = static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(end - p)));
        const char* const limit = close ? close : end;
        // A second "<" before the closing ">" means the first tag was never ended.
        if (std::memchr(p, '<', static_cast<size_t>(limit - p))) {
            DebugLog("Parse Error: Tag not closed");
            return false;
        }
        // A tag still open at the end of the bytes is ignored.
        if (!close)
            return true;
        const std::string_view tag(tagStart, static_cast<size_t>(close - tagStart));
        if (!ParseTag(tag)) {
            DebugLog("Error parsing tag (%s)", std::string(tag).c_str());
            return false;
        }
        // Text counts only for the tag right after it. Whitespace does not overwrite m_text, so
        // without this the text before one tag could turn up at a later closing tag.
        m_text.clear();
        p = close + 1;
    }
    return true;
}

bool CXML::ParseTag(std::string_view tag)
{
    if (tag.empty()) {
        DebugLog("CXML::ParseTag empty tag");
        return false;
    }
    // ToString writes CDATA content holding "!--" as escaped text because of this test, which
    // would otherwise skip the section as a comment.
    if (tag.size() >= 3 && tag.find("!--") != std::string_view::npos)
        return true;

    std::string_view s = tag;
    bool declaration = false, closing = false, emptyElement = false;
    if (s[0] == '?') {
        declaration = true;
        // Cuts the "?" at both ends: "?xml version='1.0'?" becomes "xml version='1.0'".
        s = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string_view();
        if (s.compare(0, 3, "xml") != 0) {
            DebugLog("CXML::ParseTag no xml signature");
            return false;
        }
    }
    if (!s.empty() && s[0] == '/') {
        closing = true;
        s.remove_prefix(1);
    }
    // Removed before SplitTag, which would otherwise take the "/" into the name or the last
    // attribute.
    if (!s.empty() && s.back() == '/') {
        emptyElement = true;
        s.remove_suffix(1);
    }
    if (s.compare(0, 8, "![CDATA[") == 0) {
        if (s.size() < 10 || s.compare(s.size() - 2, 2, "]]") != 0) {
            DebugLog("CXML::ParseTag CDATA not closed correctly");
            return false;
        }
        if (!m_current) {
            DebugLog("CXML::ParseTag CDATA without enclosing element");
            return false;
        }
        // Eight characters open the section and two close it: "![CDATA[x]]" has 11, which leaves 1
        // for the content.
        m_current->SetCData(std::string(s.substr(8, s.size() - 10)));
        return true;
    }

    // A closing tag is split into an element as well, but only its name is used for the comparison
    // below; the element itself is then discarded.
    auto e = std::make_unique<CXMLElement>();
    if (!SplitTag(s, *e))
        return false;
    // The table is consulted as the tags arrive, so a declared type must come before the first
    // element that uses it.
    if (m_schemaMode && KnownNames().find(e->m_name) == KnownNames().end()) {
        DebugLog("Unknown element type %s", e->m_name.c_str());
        return false;
    }
    // The declaration is checked for form and then dropped; ToString writes its own.
    if (declaration)
        return true;

    // Stays valid after e is moved, because the move passes on ownership and leaves the element at
    // its address.
    CXMLElement* placed = e.get();
    if (!m_current) {
        m_pendingTop = std::move(e);
        m_current = placed;
        m_currentDepth = 1;
    } else if (closing) {
        if (e->m_name != m_current->m_name) {
            DebugLog("mismatching closed tag!");
            return false;
        }
        // CDATA content takes precedence over loose text before the closing tag, and text of
        // nothing but spaces leaves the element empty.
        if (!m_current->m_cdata && m_text.find_first_not_of(' ') != std::string::npos)
            m_current->SetText(m_text);
        // The top element is not in m_root yet and has no parent, so closing it sets m_current to
        // null. Were it added to m_root earlier, m_current would end up at m_root instead.
        m_current = m_current->m_parent;
        --m_currentDepth;
        return true;
    } else {
        // Also limits how deep ToString and FindElement recurse on a parsed tree.
        if (m_currentDepth >= kMaxDepth) {
            DebugLog("CXML::ParseTag nesting too deep (%s)", e->m_name.c_str());
            return false;
        }
        m_current->AddChild(std::move(e));
        // An element such as "<b/>" gets no closing tag, so m_current stays with its parent.
        if (!emptyElement) {
            m_current = placed;
            ++m_currentDepth;
        }
    }
    if (m_schemaMode)
        RegisterKnownType(placed);

    // Done in and out of schema mode, so that files loaded by Include can include others in turn.
    if (placed->m_name == "xs:include") {
        const std::string location = placed->GetAttribute("schemaLocation");
        if (!location.empty())
            return Include(location);
    }
    return true;
}

// Splits a tag into its name and attribute pieces at separators outside quotes. In a b="1 2" the
// first space ends the name, the quoted space is jumped over, and the piece b="1 2" gives the
// value 1 2. Spaces around the "=" are refused, since each piece needs its own "=".
bool CXML::SplitTag(std::string_view s, CXMLElement& e)
{
    char quote = 0;
    bool named = false;
    size_t attrStart = 0;

    auto finish = [&](size_t end) {
        // The search runs past the piece, so a result at or beyond its end belongs to a later
        // attribute and this piece has none.
        size_t eq = s.find('=', attrStart);
        if (eq == std::string_view::npos) {
            DebugLog("no param set (kein '=')");
            return false;
        }
        if (eq >= end) {
            DebugLog("no param set ('=' zuweit weg)");
            return false;
        }
        const std::string_view name = Unquote(s.substr(attrStart, eq - attrStart));
        std::string value = DecodeValue(Unquote(s.substr(eq + 1, end - eq - 1)));
        // As SetAttribute, without copying the strings once more.
        for (auto& a : e.m_attributes)
            if (a.first == name) {
                // With a repeated attribute the last value wins, at the position of the first.
                a.second = std::move(value);
                return true;
            }
        e.m_attributes.emplace_back(std::string(name), std::move(value));
        return true;
    };

    // Attribute pieces end at separators, so their number is at most that of
    // the "=" signs; reserving for them spares the vector its regrowth.
    e.m_attributes.reserve(CountOf(s, '='));

    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            // Inside quotes only the same quote matters.
            const size_t closing = s.find(c, i + 1);
            if (closing == std::string_view::npos) {
                quote = c;
                break;
            }
            i = closing;
        } else if (IsSeparator(c)) {
            if (!named) {
                e.m_name = std::string(s.substr(0, i));
                // The name is everything before the first separator; from here on, pieces are
                // attributes.
                named = true;
            } else if (i > attrStart && !finish(i)) {
                return false;
            }
            // A run of separators counts as one.
            attrStart = i + 1;
        }
    }
    if (quote) {
        DebugLog("Parse error - no closing '\"'");
        return false;
    }
    if (!named) {
        e.m_name = std::string(s);
        return true;
    }
    // The last piece has no separator behind it, so the loop has not handled it.
    if (attrStart < s.size() && !finish(s.size()))
        return false;
    return true;
}

void CXML::RegisterKnownType(CXMLElement* e)
{
    if (e->m_name != "xs:element" && e->m_name != "xs:simpleType")
        return;
    const std::string name = e->GetAttribute("name");
    if (name.empty())
        return;
    // Replaces an earlier entry of the same name. From now on ParseTag accepts elements with this
    // name in schema mode.
    KnownNames()[name] = e;
    DebugLog("AddKnownType %s", name.c_str());
}

bool CXML::Include(const std::string& location)
{
    // The location comes from the file: it may only name files in the
    // document's own directory or below it.
    if (!IsSafeLocation(location)) {
        DebugLog("xs::include (%s) failed", location.c_str());
        return false;
    }
    std::string dir;
    // For "data/a.xsd" and the location "sub\b.xsd" the path becomes "data/sub/b.xsd". Separators
    // in the location are unified so that both spellings give the same entry in the set.
    size_t sep = m_fileName.find_last_of("/\\");
    if (sep != std::string::npos)
        dir = m_fileName.substr(0, sep + 1);
    std::string path = dir;
    for (char c : location)
        path.push_back(c == '\\' ? '/' : c);

    auto& included = IncludedFiles();
    // Counts as success but adds nothing, even if it was another document that included the file.
    if (included.count(path))
        return true;
    // Entered before loading, so a file that includes itself (directly or
    // through others) ends the chain instead of recursing forever.
    included.insert(path);
    // Without schema mode the included file is not checked against the known names and registers
    // no types. Its own includes are resolved against its own directory.
    CXML other(false);
    if (!other.Load(path.c_str())) {
        // Taken out again so that a later attempt is not mistaken for a file already included.
        included.erase(path);
        DebugLog("xs::include (%s) failed", location.c_str());
        return false;
    }
    for (auto& top : other.m_root.m_children) {
        // The old parent is the root inside other, which ends with this function. The link must be
        // set before the move, which leaves top empty. These elements land ahead of the including
        // document's own top element, which is still pending.
        top->m_parent = &m_root;
        m_root.m_children.push_back(std::move(top));
    }
    other.m_root.m_children.clear();
    return true;
}
