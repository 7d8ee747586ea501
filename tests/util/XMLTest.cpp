/*
 * Turns XML text into a CXML tree and back, comparing trees through the one-line picture made by
 * Dump. Reading tests pair an input with its tree or its log message, element tests build a tree
 * by hand, and writing tests check the exact layout and then read it back. The loading tests go
 * through files in a TempDir, where includes bring further files into the same document. Log
 * output is collected by a Capture object that must exist before the call it watches.
 */
#include "util/XML.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "util/DebugLog.h"

namespace {

// A compact picture of a tree: name{attr=value,...}"text"(children) with a
// leading ! on CDATA text.
std::string Dump(const CXMLElement& e)
{
    // Empty parts are left out, so an element without attributes, text or children shows as its
    // bare name. Text is shown decoded.
    std::string out = e.GetName();
    if (!e.GetAttributes().empty()) {
        out += "{";
        for (size_t i = 0; i < e.GetAttributes().size(); ++i)
            out += (i ? "," : "") + e.GetAttributes()[i].first + "=" + e.GetAttributes()[i].second;
        out += "}";
    }
    if (!e.GetText().empty())
        out += std::string(e.IsCData() ? "!" : "") + "\"" + e.GetText() + "\"";
    if (e.GetChildCount()) {
        out += "(";
        for (size_t i = 0; i < e.GetChildCount(); ++i)
            out += (i ? " " : "") + Dump(*e.GetChild(i));
        out += ")";
    }
    return out;
}

std::string DumpDocument(const CXML& doc)
{
    // The root is a holder without a place in the picture; its children are the top-level
    // elements, joined by a bar.
    std::string out;
    for (size_t i = 0; i < doc.GetRoot().GetChildCount(); ++i)
        out += (i ? " | " : "") + Dump(*doc.GetRoot().GetChild(i));
    return out;
}

bool Parse(CXML& doc, const std::string& text) { return doc.LoadBuffer(text.data(), static_cast<unsigned>(text.size())); }

}  // namespace

// ------------------------------------------------------------------ reading

struct ReadCase {
    const char* what;
    std::string input;
    std::string tree;
};

TEST(XmlRead, DocumentsGiveTheirTrees)
{
    // An element holds one text, so a later run replaces an earlier one: "one<b/>two" keeps "two".
    // Text and attribute values treat a stray ampersand differently: "Tom & Jerry" is cut to "Tom
    // " as text but stays whole as a value. Likewise &nbsp; vanishes from text, while R&D;
    // survives in a value.
    const ReadCase cases[] = {
        {"declaration is optional", "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n<a x=\"1\"/>", "a{x=1}"},
        {"no declaration", "<a x=\"1\"/>", "a{x=1}"},
        {"layout whitespace is no text", "<a>\r\n\t<b>x</b>\r\n  <c/>\r\n</a>\r\n", "a(b\"x\" c)"},
        {"spaces only are no text", "<a>   </a>", "a"},
        {"spaces around real text stay", "<a>  x y  </a>", "a\"  x y  \""},
        {"text before a child is lost", "<a>one<b/>two</a>", "a\"two\"(b)"},
        {"empty element gets no text", "<a><b/>   </a>", "a(b)"},
        {"cdata keeps markup and wins", "<a>pre<![CDATA[<x> & y]]>post</a>", "a!\"<x> & y\""},
        {"cdata may hold a single bracket", "<a><![CDATA[v]]]></a>", "a!\"v]\""},
        {"comment splits text", "<a>one<!-- note -->two</a>", "a\"two\""},
        {"entities in any case", "<a>&Lt;&amp;&GT;&apos;&QuoT;x&nbsp;y</a>", "a\"<&>'\"xy\""},
        {"ampersand inside entity name is ignored", "<a>&a&mp;</a>", "a\"&\""},
        {"ampersand without semicolon ends text", "<a>Tom & Jerry</a>", "a\"Tom \""},
        {"quotes protect spaces and the other quote",
         "<a v=\"it's here\" w='say \"hi\"' x=plain 'y'=\"z\"/>", "a{v=it's here,w=say \"hi\",x=plain,y=z}"},
        {"repeated attribute keeps first place, last value", "<a x=\"1\" y=\"2\" x=\"3\"/>", "a{x=3,y=2}"},
        {"runs of spaces are one separator", "<a  x=\"1\"   y=\"2\"  />", "a{x=1,y=2}"},
        {"tags may wrap", "<a\r\n    x=\"1\"\r\n\ty=\"2\"/>", "a{x=1,y=2}"},
        {"values decode our entities only", "<a v=\"&lt;b&GT; &amp; R&D; Tom & Jerry\"/>", "a{v=<b> & R&D; Tom & Jerry}"},
        {"open elements stay as read", "<a><b>t", "a(b)"},
        {"an unfinished tag at the end is ignored", "<a>x</a><b", "a\"x\""},
        {"an unfinished cdata at the end is ignored", "<a>x</a><![CDATA[<b>", "a\"x\""},
        {"second top-level element replaces the first", "<a>1</a>\r\n<b>2</b>", "b\"2\""},
        {"empty tag at top level stays open", "<a/><b/>", "a(b)"},
        {"control bytes in text are dropped", "<a>x\ty\x01z</a>", "a\"xyz\""},
        {"names keep their case", "<Set Name=\"x\"><Image/></Set>", "Set{Name=x}(Image)"},
        {"empty document", "", ""},
    };
    for (const auto& c : cases) {
        // A new document for each case is needed, because parsing into a used one adds to its
        // tree.
        CXML doc;
        EXPECT_TRUE(Parse(doc, c.input)) << c.what;
        EXPECT_EQ(DumpDocument(doc), c.tree) << c.what;
    }
}

struct ErrorCase {
    const char* input;
    const char* message;
};

TEST(XmlRead, BrokenDocumentsFailWithTheirMessage)
{
    // Some messages are partly German: "kein '='" means that no equals sign was found, and "zuweit
    // weg" that it is too far from the name, here because of one space. Element names are compared
    // with case, so </A> does not close <a>.
    const ErrorCase cases[] = {
        {"<a><</a>", "Parse Error: Tag not closed"},
        {"<a>></a>", "Parse Error: Tag not opened"},
        {"<a><![CDATA[x]]<y></a>", "Parse Error: Tag not closed"},
        {"<a><></a>", "CXML::ParseTag empty tag"},
        {"<?xsl x='1'?><a/>", "CXML::ParseTag no xml signature"},
        {"<?xml version=1.0 bad?><a/>", "no param set (kein '=')"},
        {"<a><![CDATA[x]]y></a>", "CXML::ParseTag CDATA not closed correctly"},
        {"<![CDATA[x]]>", "CXML::ParseTag CDATA without enclosing element"},
        {"<a b></a>", "no param set (kein '=')"},
        {"<a b =\"1\"></a>", "no param set ('=' zuweit weg)"},
        {"<a b='x></a>", "Parse error - no closing '\"'"},
        {"<a></A>", "mismatching closed tag!"},
        {"<a><b></a></b>", "mismatching closed tag!"},
    };
    for (const auto& c : cases) {
        // The capture is made anew per case, so a message from an earlier input cannot satisfy the
        // check.
        debuglog::Capture log;
        CXML doc;
        EXPECT_FALSE(Parse(doc, c.input)) << c.input;
        EXPECT_TRUE(log.Contains(c.message)) << c.input << " -> " << (log.Lines().empty() ? "" : log.Lines()[0]);
        // Elements read before the error are dropped too; a failed parse adds nothing to the
        // document.
        EXPECT_EQ(DumpDocument(doc), "") << c.input;
    }
}

TEST(XmlRead, FailedTagIsNamedInTheLog)
{
    debuglog::Capture log;
    CXML doc;
    EXPECT_FALSE(Parse(doc, "<a><b c></b></a>"));
    // The cause is logged first, then the text of the tag it occurred in, without its brackets.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"no param set (kein '=')", "Error parsing tag (b c)"}));
}

TEST(XmlRead, DeepNestingIsRefused)
{
    std::string text;
    // No closing tags are needed, since elements still open at the end are accepted. What fails
    // here is the depth alone.
    for (int i = 0; i < CXML::kMaxDepth + 10; ++i)
        text += "<a>";
    debuglog::Capture log;
    CXML doc;
    EXPECT_FALSE(Parse(doc, text));
    EXPECT_TRUE(log.ContainsPart("nesting too deep"));

    std::string ok;
    // Exactly kMaxDepth levels are still accepted, so the limit is inclusive.
    for (int i = 0; i < CXML::kMaxDepth; ++i)
        ok += "<a>";
    CXML fine;
    EXPECT_TRUE(Parse(fine, ok));
}

// ------------------------------------------------------------------ elements

TEST(XmlElement, AttributesTextAndTreeWalk)
{
    auto top = std::make_unique<CXMLElement>("top", "a &lt; b");
    // Text given to the constructor is taken as markup and decoded; passing true returns the
    // encoded form.
    EXPECT_EQ(top->GetText(), "a < b");
    EXPECT_EQ(top->GetText(true), "a &lt; b");
    EXPECT_EQ(top->GetAttribute("none"), "");
    top->SetAttribute("k", "1");
    top->SetAttribute("j", "2");
    // Setting a known key changes its value in place, so the count stays at two.
    top->SetAttribute("k", "3");
    EXPECT_EQ(top->GetAttributes().size(), 2u);
    EXPECT_EQ(top->GetAttribute("k"), "3");

    // The tree takes over elements created with new; these pointers are kept for the comparisons
    // below and must not be deleted here.
    auto* a = new CXMLElement("a");
    auto* a1 = new CXMLElement("x");
    auto* b = new CXMLElement("x");
    a->AddChild(a1);
    top->AddChild(a);
    top->AddChild(b);
    a1->SetCData("<raw>");
    // The encoded form of a CDATA text is the body of its tag, without the outer angle brackets.
    EXPECT_EQ(a1->GetText(true), "![CDATA[<raw>]]");

    CXML doc;
    // The pointer has to be taken before the move, which leaves top empty.
    CXMLElement* t = top.get();
    doc.AddElement(std::move(top));
    auto* second = new CXMLElement("second");
    doc.AddElement(second);

    // Depth starts at 1 for top-level elements, so a1 inside a inside top is at 3.
    EXPECT_EQ(t->Depth(), 1);
    EXPECT_EQ(a1->Depth(), 3);
    EXPECT_EQ(a->NextSibling(), b);
    EXPECT_EQ(b->NextSibling(), nullptr);
    // Document order across top-level elements, then the end.
    std::vector<CXMLElement*> order;
    // The walk goes to children first, then siblings, then back up. From b, which has no next
    // sibling, it climbs to top and moves on to second.
    for (CXMLElement* e = t; e; e = e->NextElement())
        order.push_back(e);
    EXPECT_EQ(order, (std::vector<CXMLElement*>{t, a, a1, b, second}));
    // Both a1 and b are named x; the first in document order is found.
    EXPECT_EQ(doc.FindElement("x"), a1);
    EXPECT_EQ(doc.FindElement("second"), second);
    EXPECT_EQ(doc.FindElement("nothing"), nullptr);
    // The search starts with the element itself, not with its children.
    EXPECT_EQ(a->FindElement("a"), a);
}

// ------------------------------------------------------------------ writing

TEST(XmlWrite, LayoutIsExact)
{
    CXML doc;
    // A document without elements gives no text at all, not even the declaration.
    EXPECT_EQ(doc.ToString(), "");
    auto* opt = new CXMLElement("Options");
    opt->SetAttribute("Version", "1");
    auto* name = new CXMLElement("Name", "Bob");
    auto* key = new CXMLElement("KeyBinding");
    key->SetAttribute("Player", "0");
    key->SetAttribute("Code", "200");
    auto* mixed = new CXMLElement("Mixed", "t");
    mixed->AddChild(new CXMLElement("Leaf"));
    auto* noName = new CXMLElement("");
    noName->SetAttribute("a", "b");
    opt->AddChild(name);
    opt->AddChild(key);
    opt->AddChild(mixed);
    opt->AddChild(noName);
    doc.AddElement(opt);
    // Indentation is two spaces per depth level, so a top-level element already starts with two.
    // An element with text and children writes the first child's indentation straight after the
    // text, which gives "t" followed by six spaces. Without a name, the first attribute follows
    // the opening bracket directly.
    EXPECT_EQ(doc.ToString(),
              "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n"
              "  <Options Version=\"1\">\r\n"
              "    <Name>Bob</Name>\r\n"
              "    <KeyBinding Player=\"0\" Code=\"200\"/>\r\n"
              "    <Mixed>t      <Leaf/>\r\n"
              "    </Mixed>\r\n"
              "    <a=\"b\"/>\r\n"
              "  </Options>\r\n");
    // Written on its own, an element keeps the indentation of its place in the tree.
    EXPECT_EQ(name->ToString(), "    <Name>Bob</Name>\r\n");
}

TEST(XmlWrite, SavedDocumentReadsBackUnchanged)
{
    TempDir dir;
    // Holds both kinds of quotes, brackets, a bare ampersand and R&D;, which looks like an entity
    // but is none the reader decodes.
    const std::string awkward = "a \"quoted\" <tag> & 'single' R&D;";
    CXML doc;
    auto* top = new CXMLElement("Set");
    top->SetAttribute("Name", awkward);
    top->SetAttribute("Empty", "");
    top->SetAttribute("Spaces", "  two  ");
    top->SetAttribute("Quoted", "'x'");
    auto* plain = new CXMLElement("Plain", "  lead &quot;&amp;&lt;&gt;&apos; trail  ");
    ASSERT_EQ(plain->GetText(), "  lead \"&<>' trail  ");
    auto* raw = new CXMLElement("Raw");
    // The closing bracket at the end touches the "]]>" of the section, and the line break has to
    // survive although control bytes are dropped from ordinary text.
    raw->SetCData("<b>1 > 0</b>\r\n]");
    auto* marks = new CXMLElement("Marks");
    marks->SetAttribute("k", "v");
    marks->AddChild(new CXMLElement("Inner"));
    top->AddChild(plain);
    top->AddChild(raw);
    top->AddChild(marks);
    doc.AddElement(top);

    ASSERT_TRUE(doc.Save(dir.File("set.xml")));
    CXML back;
    ASSERT_TRUE(back.Load(dir.File("set.xml")));
    EXPECT_EQ(back.ToString(), doc.ToString());
    // The written forms could agree while the decoded values differ, so the trees are compared as
    // well.
    EXPECT_EQ(DumpDocument(back), DumpDocument(doc));
    CXMLElement* set = back.FindElement("Set");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetAttribute("Name"), awkward);
    EXPECT_EQ(set->GetAttribute("Spaces"), "  two  ");
    EXPECT_EQ(set->GetAttribute("Quoted"), "'x'");
    // GetAttribute answers an empty string for a missing attribute too, so HasAttribute is needed
    // to prove that this one was stored.
    EXPECT_TRUE(set->HasAttribute("Empty"));
    EXPECT_TRUE(back.FindElement("Raw")->IsCData());
    EXPECT_EQ(back.FindElement("Raw")->GetText(), "<b>1 > 0</b>\r\n]");
    EXPECT_EQ(back.FindElement("Plain")->GetText(), "  lead \"&<>' trail  ");
}

TEST(XmlWrite, CDataThatCannotBeASectionKeepsItsText)
{
    // A section containing "]]b" would be refused by the reader as not closed correctly, so the
    // writer needs another form for it. The test asks for the same text back, not for the CDATA
    // mark.
    for (const char* text : {"a]]b", "<!-- not a comment -->"}) {
        CXML doc;
        auto* e = new CXMLElement("e");
        e->SetCData(text);
        doc.AddElement(e);
        const std::string written = doc.ToString();
        CXML back;
        ASSERT_TRUE(back.LoadBuffer(written.data(), static_cast<unsigned>(written.size()))) << text;
        EXPECT_EQ(back.FindElement("e")->GetText(), text);
    }
}

TEST(XmlWrite, SaveOfAnEmptyDocumentTouchesNothing)
{
    TempDir dir;
    dir.Write("keep.xml", "old");
    CXML doc;
    // The refusal comes before the target is touched, otherwise "old" would be gone.
    EXPECT_FALSE(doc.Save(dir.File("keep.xml")));
    EXPECT_EQ(dir.Read("keep.xml"), "old");
    doc.AddElement(new CXMLElement("a"));
    // Missing parent directories are not created; the save just fails.
    EXPECT_FALSE(doc.Save(dir.File("no/such/dir.xml")));
}

// ------------------------------------------------------------------ loading files

TEST(XmlLoad, LoadAppendsAndFailuresKeepWhatWasThere)
{
    TempDir dir;
    dir.Write("one.xml", "<one/>");
    dir.Write("two.xml", "<two>2</two>");
    dir.Write("bad.xml", "<three><x></three>");
    CXML doc;
    {
        debuglog::Capture log;
        EXPECT_FALSE(doc.Load(dir.File("missing.xml")));
        // A missing file is reported by the return value alone and leaves the file name unset,
        // whereas a file that was found but is broken sets it, as bad.xml shows below.
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ(doc.GetFileName(), "");
    }
    ASSERT_TRUE(doc.Load(dir.File("one.xml")));
    ASSERT_TRUE(doc.Load(dir.File("two.xml")));
    EXPECT_FALSE(doc.Load(dir.File("bad.xml")));
    EXPECT_EQ(doc.GetFileName(), dir.File("bad.xml"));
    // Separate loads add up, unlike two top-level elements in one text, where the second replaces
    // the first. Nothing of the broken file is added.
    EXPECT_EQ(DumpDocument(doc), "one | two\"2\"");
    // The cast selects the overload for C strings, which has to accept null.
    EXPECT_FALSE(doc.Load(static_cast<const char*>(nullptr)));
}

TEST(XmlLoad, IncludesComeBeforeTheIncludingElement)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("sub"));
    dir.Write("sub/part.xml", "<part n=\"1\"/>");
    // The location is taken relative to the including file and may use a backslash.
    dir.Write("main.xml", "<main><xs:include schemaLocation=\"sub\\part.xml\"/><x/></main>");
    CXML doc;
    ASSERT_TRUE(doc.Load(dir.File("main.xml")));
    // The content of the included file becomes a top-level element of its own, and the xs:include
    // element stays where it was.
    EXPECT_EQ(DumpDocument(doc), "part{n=1} | main(xs:include{schemaLocation=sub\\part.xml} x)");
    EXPECT_EQ(doc.FindElement("part")->Depth(), 1);

    // A file already included is not pulled in again.
    CXML again;
    ASSERT_TRUE(again.Load(dir.File("main.xml")));
    // The list of included files outlives a single document: this is a new CXML, and it still
    // skips the part while its load succeeds.
    EXPECT_EQ(again.FindElement("part"), nullptr);
}

TEST(XmlLoad, IncludeFailures)
{
    TempDir dir;
    const ErrorCase cases[] = {
        {"<m><xs:include schemaLocation=\"absent.xml\"/></m>", "xs::include (absent.xml) failed"},
        {"<m><xs:include schemaLocation=\"../up.xml\"/></m>", "xs::include (../up.xml) failed"},
        {"<m><xs:include schemaLocation=\"/etc/hostname\"/></m>", "xs::include (/etc/hostname) failed"},
    };
    // The file exists one level above the including one, so its refusal must come from the path
    // leading upwards and not from a missing file.
    dir.Write("up.xml", "<up/>");
    std::filesystem::create_directories(dir.File("d"));
    for (const auto& c : cases) {
        dir.Write("d/m.xml", c.input);
        debuglog::Capture log;
        CXML doc;
        // A failed include fails the whole load.
        EXPECT_FALSE(doc.Load(dir.File("d/m.xml"))) << c.input;
        EXPECT_TRUE(log.Contains(c.message)) << c.input;
        EXPECT_EQ(doc.FindElement("up"), nullptr);
    }
}

TEST(XmlLoad, SelfIncludeEnds)
{
    TempDir dir;
    dir.Write("loop.xml", "<loop><xs:include schemaLocation=\"loop.xml\"/></loop>");
    CXML doc;
    // The outer load meets the include and reads the file again. The inner load meets the same
    // include, skips it as already done and adds its element first; then the outer one follows. A
    // skipped include counts as success.
    ASSERT_TRUE(doc.Load(dir.File("loop.xml")));
    // The inner load is the one that pulled the file in; the outer sees it done.
    EXPECT_EQ(DumpDocument(doc), "loop(xs:include{schemaLocation=loop.xml}) | loop(xs:include{schemaLocation=loop.xml})");
}

TEST(XmlSchema, DeclaredTypesBecomeKnown)
{
    debuglog::Capture log;
    // True switches on the check of element names against the known types.
    CXML schema(true);
    // The declaration must stand before its use: SchemaThing becomes known while the text is
    // parsed and is then accepted further on. The type with the empty name adds nothing, hence a
    // single log line.
    ASSERT_TRUE(Parse(schema,
                      "<?xml version='1.0'?><xs:schema><xs:element name=\"SchemaThing\"/>"
                      "<xs:simpleType name=\"\"/><SchemaThing/></xs:schema>"));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"AddKnownType SchemaThing"});
    // Known types remain after the first text, but SchemaOther was not declared, so this parse
    // fails.
    EXPECT_FALSE(Parse(schema, "<xs:schema><SchemaOther/></xs:schema>"));
    EXPECT_TRUE(log.Contains("Unknown element type SchemaOther"));
    // Ordinary documents never check names.
    CXML plain;
    EXPECT_TRUE(Parse(plain, "<SchemaOther/>"));
}
