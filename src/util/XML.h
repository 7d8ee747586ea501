#pragma once
// The small XML dialect our data files use: configuration, set descriptions
// and GUI layouts. A single-pass scanner reads a file into a tree of
// CXMLElement; the writer puts one element per line, two spaces per level.
//
// It is not a general XML processor: elements, attributes, text, CDATA,
// comments and the xml declaration, nothing else. Bytes are 8-bit characters
// and files declare ISO-8859-1.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CXMLElement {
public:
    explicit CXMLElement(const std::string& name = std::string(), const std::string& text = std::string());
    virtual ~CXMLElement();
    CXMLElement(const CXMLElement&) = delete;
    CXMLElement& operator=(const CXMLElement&) = delete;

    std::string GetName() const { return m_name; }
    // escaped = false: the text as stored. escaped = true: CDATA text as
    // "![CDATA[...]]", other text with the five markup characters as entities.
    std::string GetText(bool escaped = false) const;
    // Decodes the entities &lt; &amp; &gt; &apos; &quot; (any letter case).
    void SetText(const std::string& text);
    void SetCData(const std::string& text);
    // Stores the text unchanged (no entity decoding) as ordinary text; the
    // writer escapes it, so it reads back as given.
    void SetRawText(const std::string& text);
    bool IsCData() const { return m_cdata; }

    // "" when the element has no such attribute.
    std::string GetAttribute(const std::string& name) const;
    bool HasAttribute(const std::string& name) const;
    // Replaces an existing value in place, else appends.
    void SetAttribute(const std::string& name, const std::string& value);
    const std::vector<std::pair<std::string, std::string>>& GetAttributes() const { return m_attributes; }

    // Takes ownership.
    void AddChild(CXMLElement* child);
    void AddChild(std::unique_ptr<CXMLElement> child);
    CXMLElement* FirstChild() const;
    CXMLElement* NextSibling() const;
    // The next element in document order, or nullptr past the last one.
    CXMLElement* NextElement() const;
    CXMLElement* GetParent() const { return m_parent; }
    size_t GetChildCount() const { return m_children.size(); }
    CXMLElement* GetChild(size_t index) const { return index < m_children.size() ? m_children[index].get() : nullptr; }

    // Number of ancestors (a document's root counts).
    int Depth() const;
    // This element or the first match in its subtree, in document order.
    CXMLElement* FindElement(const std::string& name);

    // The element as the writer lays it out, indented by its depth.
    std::string ToString() const;

private:
    friend class CXML;

    std::string m_text;
    bool m_cdata = false;
    CXMLElement* m_parent = nullptr;
    std::vector<std::pair<std::string, std::string>> m_attributes;
    std::vector<std::unique_ptr<CXMLElement>> m_children;
    std::string m_name;
};

class CXML {
public:
    // schemaMode checks every element name against the known-name table
    // (names of the schema vocabulary and types declared by xs:element /
    // xs:simpleType). Ordinary documents pass false.
    explicit CXML(bool schemaMode = false);
    ~CXML();
    CXML(const CXML&) = delete;
    CXML& operator=(const CXML&) = delete;

    // Reads a file and appends its top-level element to the document.
    bool Load(const char* path);
    bool Load(const std::string& path) { return Load(path.c_str()); }
    // As Load, from bytes in memory (includes resolve against the current
    // directory).
    bool LoadBuffer(const void* bytes, unsigned count);
    // Writes ToString(); false when the document is empty or the file cannot
    // be written.
    bool Save(const char* path) const;
    bool Save(const std::string& path) const { return Save(path.c_str()); }
    std::string ToString() const;

    // Takes ownership; the element becomes a top-level element.
    void AddElement(CXMLElement* element);
    void AddElement(std::unique_ptr<CXMLElement> element);
    CXMLElement* FindElement(const std::string& name);

    // The two steps of reading. ParseBuffer leaves the element it read
    // pending; Load and LoadBuffer attach it.
    bool ParseBuffer(const char* bytes, unsigned count);
    bool ParseTag(std::string_view tag);

    const CXMLElement& GetRoot() const { return m_root; }
    const std::string& GetFileName() const { return m_fileName; }

    // Nesting deeper than this is refused: a hostile file must not be able to
    // exhaust the stack of the recursive tree operations.
    static constexpr int kMaxDepth = 256;
    // Larger files are not XML documents of ours.
    static constexpr unsigned kMaxFileSize = 64u * 1024 * 1024;

private:
    bool FinishParse(bool ok);
    bool SplitTag(std::string_view s, CXMLElement& e);
    bool Include(const std::string& location);
    void RegisterKnownType(CXMLElement* e);

    std::string m_fileName;
    CXMLElement m_root;
    CXMLElement* m_current = nullptr;
    std::unique_ptr<CXMLElement> m_pendingTop;
    bool m_schemaMode = false;
    std::string m_text;
    int m_currentDepth = 0;
};
