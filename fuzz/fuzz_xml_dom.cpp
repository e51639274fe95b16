// The XML document load followed by a walk with the typed attribute getters.
// karvell-libs: storage_xml foundation_text foundation platform_rtl
#include <cstddef>
#include <cstdint>

#include "storage/xml/quorxmlneu.h"

namespace {
// Loads the input as an XML tree, calls the attribute getters on each node Walk reaches, then
// saves the tree and loads the saved bytes again. Walk goes depth first from the document node at
// depth 0 and ignores nodes deeper than 64, which bounds its own recursion.
void Walk(TQuorXMLNode* node, int depth) {
    if (node == nullptr || depth > 64) return;
    for (TQuorXMLNode* a = node->NodeType() == ntElement ? node->GetFirstAttribute() : nullptr;
         a != nullptr; a = a->NextSibling()) {
        const QString name = a->TagName();
        node->GetIntAttributeDef(name, 0);
        node->GetDoubAttribute(name);
        node->GetBoolAttribute(name);
        node->GetByteAttribute(name);
        node->GetTextAttribute(name);
        node->GetMimeTextAttribute(name);
        node->GetDateTimeAttribute(name);
        float f = 0;
        node->GetkfmSingAttribute(name, "EUR", f);
        // A text that is no GUID may raise; catching it here lets the remaining attributes still
        // be visited. The getters above have no such guard, so an exception from them leaves Walk.
        try {
            node->GetGUIDAttribute(name);
        } catch (const Exception&) {
        }
        try {
            node->GetDateTimeAttributeFixedFormat(name);
        } catch (const Exception&) {
        }
    }
    node->Text();
    ITQuorXMLNodeList children = node->GetChildren();
    for (int i = 0; i < children->Count(); ++i) Walk(children->Items(i), depth + 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    TQuorXMLNeu xml(stream, QStringLiteral("UTF-16"));
    Walk(xml.DocumentNode(), 0);
    TMemoryStream out;
    xml.SaveToStream(out);
    // What we write must load again.
    TQuorXMLNeu again(out, QStringLiteral("UTF-16"));
    // Input that failed to parse is exempt, though it is still walked and saved.
    if (xml.FileParsed() && !again.FileParsed()) __builtin_trap();
    return 0;
}
