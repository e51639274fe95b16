/*
 * Puts an object layer over a libxml2 tree: documents are loaded, repaired, edited and saved here,
 * and nodes are handed to callers as TQuorXMLNode objects. TQuorXMLNeu holds the platform document
 * and a TQuorXMLDocument, whose FNodes map ties an xmlNode to its node object, so that repeated
 * navigation to the same place gives the same pointer. Edits change the libxml2 links first and
 * then keep the cached child list in step or drop it. Typed attribute access runs through ReadAttr
 * and WriteAttr, where the document-wide escape is applied. A load or a new document ends in
 * ReplaceNodeMap, which deletes the node objects handed out before.
 */
#include "storage/xml/quorxmlneu.h"

#include <libxml/tree.h>

#include <QFile>
#include <algorithm>
#include <cmath>

#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "platform/rtl/AnsiCodePage.h"
#include "storage/files/XmlFileIO.h"
#include "storage/xml/XmlChars.h"
#include "storage/xml/XmlValueText.h"

namespace {

// The euro sign is kept in text attributes as these seven literal characters. They are ordinary
// text to libxml2, which escapes the ampersand on saving, so the parser does not turn them back
// into the sign; ReadText does.
const QString kEuroRef = QStringLiteral("&#8364;");
const QChar kEuro(0x20AC);

// Owns the UTF-8 bytes behind x(). The pointer dies with the object, so a temporary Utf8 may only
// be used inside the one call expression that creates it.
struct Utf8 {
    QByteArray bytes;
    explicit Utf8(const QString& s) : bytes(s.toUtf8()) {}
    const xmlChar* x() const { return reinterpret_cast<const xmlChar*>(bytes.constData()); }
};

// Joins prefix and local name, so "Item" in a namespace with prefix "k" gives "k:Item". The type
// is tested before ns is read because a document node, also passed around as xmlNode, has other
// data at that place. Attributes may be cast to xmlNode here since both structures begin with the
// same fields up to ns.
QString NodeQualifiedName(const xmlNode* node) {
    if (node == nullptr) return QString();
    QString name = U(node->name);
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) &&
        node->ns != nullptr && node->ns->prefix != nullptr)
        name = U(node->ns->prefix) + QLatin1Char(':') + name;
    return name;
}

// Whole names, case ignored for A to Z only.
bool SameName(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        // Shifts a to z up by 32, so 'b' (98) compares as 'B' (66). Letters outside that range,
        // such as umlauts, must match exactly.
        if (x >= 'a' && x <= 'z') x = char16_t(x - 32);
        if (y >= 'a' && y <= 'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

bool IsBlankName(const QString& s) { return s.trimmed().isEmpty(); }

// Searches twice so that an exact spelling wins over an earlier attribute that differs only in
// case: with "id" followed by "ID", a request for "ID" finds the second. The properties list is
// read for elements only, as other node kinds do not have one.
xmlAttrPtr FindAttr(const xmlNode* node, const QString& name) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return nullptr;
    for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next)
        if (NodeQualifiedName(reinterpret_cast<xmlNode*>(a)) == name) return a;
    for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next)
        if (SameName(NodeQualifiedName(reinterpret_cast<xmlNode*>(a)), name)) return a;
    return nullptr;
}

// Makes the exact pass alone; GetAttributeExact builds on it where a case variant must not be
// accepted.
xmlAttrPtr FindAttrExact(const xmlNode* node, const QString& name) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return nullptr;
    for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next)
        if (NodeQualifiedName(reinterpret_cast<xmlNode*>(a)) == name) return a;
    return nullptr;
}

// libxml2 returns a newly allocated string with entity references resolved. It must be released
// with xmlFree after U has made its copy.
QString AttrValue(xmlAttrPtr a) {
    xmlChar* v = xmlNodeListGetString(a->doc, a->children, 1);
    QString s = U(v);
    xmlFree(v);
    return s;
}

// The document-wide value escape: "$" and two hexadecimal digits for every character but
// the blank, "!", "#" and the codes 37 to 126.
QString MimeEscape(const QString& s) {
    // "$" has code 36 and is therefore escaped itself, as "$24", so a literal dollar cannot be
    // taken for the start of an escape. Short codes are padded to two digits: a tab becomes "$09".
    QString out;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == ' ' || u == '!' || u == '#' || (u >= 37 && u <= 126))
            out += c;
        else
            out += QLatin1Char('$') +
                   QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return out;
}

// Steps over two characters after each "$", whether or not they are valid digits, so a malformed
// sequence disappears instead of staying in the text.
QString MimeUnescape(const QString& s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('$')) {
            out += s[i];
            continue;
        }
        bool ok = false;
        const uint code = s.mid(i + 1, 2).toUInt(&ok, 16);
        // toUInt also accepts a single digit, so the length test is what drops a cut-off escape at
        // the end: for "$2" the index 2 is not below the size 2.
        if (ok && i + 2 < s.size()) out += QChar(char16_t(code));
        i += 2;
    }
    return out;
}

// Sets the sibling and parent pointers by hand. xmlAddChild would merge a text node into a
// neighbouring text node and free it, leaving its node object in FNodes pointing to released
// memory. A null before appends; otherwise before must be a child of parent and must not be the
// child itself.
void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
    if (child->doc != parent->doc)
        throw Exception(QStringLiteral("Der Knoten gehört zu einem anderen XML-Dokument."));
    // Must come before parent->last or before->prev is read: when the child is only moved within
    // the same parent, unlinking changes those very pointers.
    xmlUnlinkNode(child);
    child->parent = parent;
    if (before == nullptr) {
        child->prev = parent->last;
        child->next = nullptr;
        if (parent->last != nullptr)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    } else {
        // parent->last stays as it is in this branch, because before still follows the new child.
        child->next = before;
        child->prev = before->prev;
        if (before->prev != nullptr)
            before->prev->next = child;
        else
            parent->children = child;
        before->prev = child;
    }
}

// Counts every kind of child, including text and comments. Beyond the end the result is null,
// which LinkChild takes as "append".
xmlNodePtr ChildAt(const xmlNode* node, int index) {
    if (node == nullptr || index < 0) return nullptr;
    xmlNodePtr c = node->children;
    for (int i = 0; c != nullptr && i < index; ++i) c = c->next;
    return c;
}

// The children of an attribute are the pieces of its value, not nodes a caller should see, so
// attributes count as childless.
bool HasChildNodes(const xmlNode* node) {
    return node != nullptr && node->type != XML_ATTRIBUTE_NODE && node->children != nullptr;
}

}  // namespace

EAttributeNotFound::EAttributeNotFound(const QString& aAttributeName)
    : Exception(QStringLiteral("Attribute \"") + aAttributeName + QStringLiteral("\" not found.")),
      fAttributeName(aAttributeName) {}

// ---- node lists ----------------------------------------------------------------------------

TQuorXMLNode* TQuorXMLNodeListInt::Items(int index) const {
    // Besides reading, this is the bounds check of the class: SetItems and Delete call it and
    // ignore the result, just to get the exception.
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return fItems[size_t(index)];
}
// Negative counts become 0 and new places hold null. Shrinking forgets pointers without deleting
// the nodes, since the list does not own them.
void TQuorXMLNodeListInt::SetCount(int value) {
    fItems.resize(size_t(std::max(0, value)), nullptr);
}
void TQuorXMLNodeListInt::SetItems(int index, TQuorXMLNode* node) {
    Items(index);
    fItems[size_t(index)] = node;
}
int TQuorXMLNodeListInt::Add(TQuorXMLNode* node) {
    fItems.push_back(node);
    return Count() - 1;
}
void TQuorXMLNodeListInt::Delete(int index) {
    Items(index);
    fItems.erase(fItems.begin() + index);
}
// Unlike Items, an index equal to Count is allowed and appends.
void TQuorXMLNodeListInt::Insert(int index, TQuorXMLNode* node) {
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    fItems.insert(fItems.begin() + index, node);
}
// Returns the place the node had, or -1 when it was not in the list, so callers can use it without
// looking first.
int TQuorXMLNodeListInt::Remove(TQuorXMLNode* node) {
    auto it = std::find(fItems.begin(), fItems.end(), node);
    if (it == fItems.end()) return -1;
    const int index = int(it - fItems.begin());
    fItems.erase(it);
    return index;
}
// Reorders this list alone; the XML tree keeps its order. Nodes that compare equal keep their
// relative places.
void TQuorXMLNodeListInt::Sort(const std::function<int(TQuorXMLNode*, TQuorXMLNode*)>& comparer) {
    std::stable_sort(fItems.begin(), fItems.end(),
                     [&](TQuorXMLNode* a, TQuorXMLNode* b) { return comparer(a, b) < 0; });
}

// ---- node map ------------------------------------------------------------------------------

TQuorXMLDocument::TQuorXMLDocument(IXMLPlatformDocument aXMLDocument)
    : fXMLDocument(std::move(aXMLDocument)) {}

// The flag must be set before the first delete: it keeps the node destructors from erasing
// themselves from FNodes while the nodes are being deleted. The libxml2 nodes are left to the
// platform document.
TQuorXMLDocument::~TQuorXMLDocument() {
    fDestroying = true;
    auto nodes = std::move(FNodes);
    FNodes.clear();
    for (auto& entry : nodes) delete entry.second;
}

// Looks the node up before making an object, which is what keeps one object per xmlNode. With
// forceRegister false nothing is created; callers use that to update or delete an object only if
// somebody has asked for it before.
TQuorXMLNode* TQuorXMLDocument::GetNode(_xmlNode* aNode, bool forceRegister) {
    if (aNode == nullptr) return nullptr;
    auto it = FNodes.find(aNode);
    if (it != FNodes.end()) return it->second;
    return forceRegister ? TQuorXMLNode::RegisterWithXMLNode(aNode, this) : nullptr;
}

TQuorXMLNode* TQuorXMLDocument::DocumentNode() {
    return fXMLDocument ? GetNode(fXMLDocument->DocumentElement(), true) : nullptr;
}

void TQuorXMLDocument::SetDocumentNode(TQuorXMLNode* node) {
    if (fXMLDocument && node != nullptr) fXMLDocument->SetDocumentElement(node->XMLNode());
}

// ---- node objects --------------------------------------------------------------------------

TQuorXMLNode::TQuorXMLNode(_xmlNode* aNode, TQuorXMLDocument* owner)
    : FXMLNode(aNode), FOwner(owner) {
    // Registration happens here and replaces any existing entry for the same xmlNode, so code that
    // wants the existing object has to go through GetNode. The owner must not be null.
    if (FXMLNode != nullptr) FOwner->FNodes[FXMLNode] = this;
}

// Erases the map entry only if it still refers to this object, because another object may have
// taken over the same xmlNode. The xmlNode itself is not freed; Remove does that.
TQuorXMLNode::~TQuorXMLNode() {
    FChildren.reset();
    if (!FOwner->fDestroying && FXMLNode != nullptr) {
        auto it = FOwner->FNodes.find(FXMLNode);
        if (it != FOwner->FNodes.end() && it->second == this) FOwner->FNodes.erase(it);
    }
}

namespace {
// An element of a name that is no XML name would make the whole document unreadable.
void CheckElementName(const QString& name) {
    // xmlValidateName returns 0 for a valid name, and its second argument 0 forbids surrounding
    // blanks. A colon is allowed, so "k:Item" passes, while "1a" and the empty string are refused.
    const QByteArray utf8 = name.toUtf8();
    if (!utf8.isEmpty() &&
        xmlValidateName(reinterpret_cast<const xmlChar*>(utf8.constData()), 0) == 0)
        return;
    const QString text = QStringLiteral("Ungültiger XML-Elementname: \"%1\"").arg(name);
    SendLogLine(text, 1);
    throw EXmlNameError(text);
}
}  // namespace

// A node without a place in the document hangs below the Limbo node until AppendChild or
// InsertChild moves it. GetParent reports null for such a node.
TQuorXMLNode* TQuorXMLNode::Create(const QString& TagName, TQuorXMLDocument* owner) {
    if (owner == nullptr)
        throw Exception(
            QStringLiteral("Fehler beim Erzeugen von TQuorXMLNode: Owner wurde nicht angegeben"));
    CheckElementName(TagName);
    const IXMLPlatformDocument& doc = owner->XMLDocument();
    xmlNodePtr node = xmlNewDocNode(doc->Doc(), nullptr, Utf8(TagName).x(), nullptr);
    LinkChild(doc->Limbo(), node, nullptr);
    return new TQuorXMLNode(node, owner);
}

// Creates an object without looking in FNodes. GetNode calls it only after its own lookup has
// failed.
TQuorXMLNode* TQuorXMLNode::RegisterWithXMLNode(_xmlNode* aNode, TQuorXMLDocument* owner) {
    if (owner == nullptr)
        throw Exception(
            QStringLiteral("Fehler beim Erzeugen von TQuorXMLNode: Owner wurde nicht angegeben"));
    return new TQuorXMLNode(aNode, owner);
}

TQuorXMLNode* TQuorXMLNode::Wrap(_xmlNode* node) const { return FOwner->GetNode(node, true); }

// Gives up the cached list, not the node objects in it; those stay registered in FNodes. The next
// GetChildren builds a new list.
void TQuorXMLNode::DropChildList() { FChildren.reset(); }

// Takes the node object and those below it out of use, and with finalRemove also frees the
// xmlNode. RemoveChildren passes false because it frees the xmlNodes itself afterwards. The object
// is deleted either way, so the caller's pointer is dead after the call.
void TQuorXMLNode::Remove(bool finalRemove) {
    DropChildList();
    if (FXMLNode != nullptr) {
        // An attribute does have its element as parent, but it is not in that element's child
        // list, so there is nothing to update there.
        xmlNodePtr parent = FXMLNode->type == XML_ATTRIBUTE_NODE ? nullptr : FXMLNode->parent;
        if (TQuorXMLNode* p = FOwner->GetNode(parent, false); p != nullptr && p->FChildren)
            p->FChildren->Remove(this);
        if (FXMLNode->type != XML_ATTRIBUTE_NODE) RemoveChildren();
        // Node objects of the attributes go with the element.
        if (FXMLNode->type == XML_ELEMENT_NODE)
            for (xmlAttrPtr a = FXMLNode->properties; a != nullptr; a = a->next)
                if (TQuorXMLNode* an = FOwner->GetNode(reinterpret_cast<xmlNodePtr>(a), false))
                    delete an;
    }
    // Saved in a local because the members are gone after "delete this"; from here on only this
    // pointer may be used.
    xmlNodePtr platformNode = FXMLNode;
    delete this;
    if (finalRemove && platformNode != nullptr) {
        if (platformNode->type == XML_ATTRIBUTE_NODE) {
            xmlRemoveProp(reinterpret_cast<xmlAttrPtr>(platformNode));
        } else {
            // Unlinking first takes the node out of its parent's and siblings' pointers;
            // xmlFreeNode would leave them pointing to freed memory.
            xmlUnlinkNode(platformNode);
            xmlFreeNode(platformNode);
        }
    }
}

void TQuorXMLNode::RemoveChild(TQuorXMLNode* aQuorXMLNode) {
    if (aQuorXMLNode != nullptr) aQuorXMLNode->Remove(true);
}

// Works in two passes. The first deletes the node objects of the children while the sibling chain
// is still intact, as Remove(false) leaves the xmlNode in place; the second frees the xmlNodes.
// Freeing first would leave node objects that point to released nodes.
void TQuorXMLNode::RemoveChildren() {
    if (!HasChildNodes(FXMLNode)) {
        DropChildList();
        return;
    }
    for (xmlNodePtr c = FXMLNode->children; c != nullptr; c = c->next)
        if (TQuorXMLNode* n = FOwner->GetNode(c, false)) {
            if (FChildren) FChildren->Remove(n);
            n->Remove(false);
        }
    DropChildList();
    xmlNodePtr c = FXMLNode->children;
    while (c != nullptr) {
        // Read before the node is freed, since c->next is gone afterwards.
        xmlNodePtr next = c->next;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
        c = next;
    }
}

// Moves the node from its old place to the end of this one. The old parent's cached list is
// corrected here, before LinkChild changes the parent pointer by which that list is found.
TQuorXMLNode* TQuorXMLNode::AppendChild(TQuorXMLNode* aQuorXMLNode) {
    if (aQuorXMLNode == nullptr || FXMLNode == nullptr) return aQuorXMLNode;
    if (TQuorXMLNode* old = FOwner->GetNode(aQuorXMLNode->FXMLNode->parent, false);
        old != nullptr && old != this && old->FChildren)
        old->FChildren->Remove(aQuorXMLNode);
    LinkChild(FXMLNode, aQuorXMLNode->FXMLNode, nullptr);
    if (FChildren) {
        // Remove followed by Add also covers a node that was already a child: appending A to A, B,
        // C gives B, C, A, as in the tree.
        FChildren->Remove(aQuorXMLNode);
        FChildren->Add(aQuorXMLNode);
    }
    return aQuorXMLNode;
}

// A negative Index, or one past the last child, appends. With a namespace URI the declaration is
// placed on the new element itself; without one, a name with a colon stays a single plain name.
TQuorXMLNode* TQuorXMLNode::AppendChild(const QString& TagName, const QString& aNamespaceURI,
                                        int Index) {
    CheckElementName(TagName);
    xmlNodePtr node = xmlNewDocNode(FXMLNode->doc, nullptr, Utf8(TagName).x(), nullptr);
    if (!IsBlankName(aNamespaceURI)) {
        // For "k:Item" the prefix is "k" and the element is renamed to "Item", because libxml2
        // keeps the prefix in the namespace; NodeQualifiedName joins them again. Without a colon
        // the prefix is null, which declares a default namespace. A colon in first place yields no
        // prefix.
        const int colon = TagName.indexOf(QLatin1Char(':'));
        const QString prefix = colon > 0 ? TagName.left(colon) : QString();
        xmlNsPtr ns =
            xmlNewNs(node, Utf8(aNamespaceURI).x(), prefix.isEmpty() ? nullptr : Utf8(prefix).x());
        if (colon > 0) xmlNodeSetName(node, Utf8(TagName.mid(colon + 1)).x());
        xmlSetNs(node, ns);
    }
    xmlNodePtr before = Index < 0 ? nullptr : ChildAt(FXMLNode, Index);
    LinkChild(FXMLNode, node, before);
    TQuorXMLNode* result = Wrap(node);
    // Repeats the insertion in the cached list if there is one. With three children, Index 1
    // inserts before the second, and Index 5 appends in the tree and in the list alike.
    if (FChildren) {
        if (Index < 0 || Index >= FChildren->Count())
            FChildren->Add(result);
        else
            FChildren->Insert(Index, result);
    }
    return result;
}

TQuorXMLNode* TQuorXMLNode::AddChild(const QString& TagName, int Index) {
    return AppendChild(TagName, QString(), Index);
}

TQuorXMLNode* TQuorXMLNode::InsertChild(TQuorXMLNode* aQuorXMLNode, int anIndex) {
    if (aQuorXMLNode == nullptr) return nullptr;
    if (TQuorXMLNode* old = FOwner->GetNode(aQuorXMLNode->FXMLNode->parent, false);
        old != nullptr && old->FChildren)
        old->FChildren->Remove(aQuorXMLNode);
    xmlNodePtr before = ChildAt(FXMLNode, anIndex);
    // The node already stands at that index. LinkChild must not be called with before equal to the
    // child, as it would make the node its own next sibling. The cached list is one entry short by
    // now, and GetChildren rebuilds it because the counts differ.
    if (before == aQuorXMLNode->FXMLNode) return aQuorXMLNode;
    LinkChild(FXMLNode, aQuorXMLNode->FXMLNode, before);
    if (FChildren) {
        if (anIndex < 0 || anIndex >= FChildren->Count())
            FChildren->Add(aQuorXMLNode);
        else
            FChildren->Insert(anIndex, aQuorXMLNode);
    }
    return aQuorXMLNode;
}

// In xmlDocCopyNode, 1 copies the whole subtree and 2 copies the element with its attributes and
// namespaces but without children. The copy hangs in Limbo until it is inserted; a copied
// attribute is left without a parent, since it cannot be anyone's child node.
TQuorXMLNode* TQuorXMLNode::CloneNode(bool Deep) {
    xmlNodePtr copy = nullptr;
    if (FXMLNode->type == XML_ATTRIBUTE_NODE)
        copy = reinterpret_cast<xmlNodePtr>(
            xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(FXMLNode)));
    else
        copy = xmlDocCopyNode(FXMLNode, FXMLNode->doc, Deep ? 1 : 2);
    if (copy == nullptr) throw EOutOfMemory(QStringLiteral("Out of memory"));
    if (copy->type != XML_ATTRIBUTE_NODE) LinkChild(FOwner->XMLDocument()->Limbo(), copy, nullptr);
    return Wrap(copy);
}

// Looks at direct children only. An empty name returns all of them, text and comments included.
// The result is a new list, so changing it does not affect the cached child list.
ITQuorXMLNodeList TQuorXMLNode::GetElements(const QString& aTagName) {
    auto list = std::make_shared<TQuorXMLNodeListInt>();
    if (HasChildNodes(FXMLNode))
        for (xmlNodePtr c = FXMLNode->children; c != nullptr; c = c->next)
            if (aTagName.isEmpty() || SameName(NodeQualifiedName(c), aTagName)) list->Add(Wrap(c));
    return list;
}

// A child is taken once even if several of the names match it, and the result follows document
// order rather than the order of the names.
ITQuorXMLNodeList TQuorXMLNode::GetElements(const QStringList& aTagNames) {
    auto list = std::make_shared<TQuorXMLNodeListInt>();
    if (HasChildNodes(FXMLNode))
        for (xmlNodePtr c = FXMLNode->children; c != nullptr; c = c->next) {
            const QString name = NodeQualifiedName(c);
            if (aTagNames.isEmpty() ||
                std::any_of(aTagNames.begin(), aTagNames.end(),
                            [&](const QString& t) { return SameName(name, t); }))
                list->Add(Wrap(c));
        }
    return list;
}

TQuorXMLNode* TQuorXMLNode::GetElementByTagName(const QString& aTagName) {
    if (HasChildNodes(FXMLNode))
        for (xmlNodePtr c = FXMLNode->children; c != nullptr; c = c->next)
            if (SameName(NodeQualifiedName(c), aTagName)) return Wrap(c);
    return nullptr;
}

// The namespace matters only when the element has to be created; an existing child is found by its
// name alone, whatever its namespace.
TQuorXMLNode* TQuorXMLNode::GetElementByTagNameorCreate(const QString& aTagName,
                                                        const QString& aNamespaceURI) {
    if (TQuorXMLNode* n = GetElementByTagName(aTagName)) return n;
    return AppendChild(aTagName, IsBlankName(aNamespaceURI) ? QString() : aNamespaceURI, -1);
}

// For an attribute the answer is the recorded host, which is known once the attribute was reached
// through GetFirstAttribute or a sibling call; otherwise the result is null. The root element's
// parent is the document node.
TQuorXMLNode* TQuorXMLNode::GetParent() {
    if (FXMLNode == nullptr) return nullptr;
    if (FXMLNode->type == XML_ATTRIBUTE_NODE) return Wrap(FHostNode);
    xmlNodePtr parent = FXMLNode->parent;
    if (parent == nullptr || parent == FOwner->XMLDocument()->Limbo()) return nullptr;
    return Wrap(parent);
}

TQuorXMLNode* TQuorXMLNode::NextSibling() {
    if (FXMLNode == nullptr) return nullptr;
    if (FXMLNode->type == XML_ATTRIBUTE_NODE) {
        if (FHostNode == nullptr)
            throw Exception(QStringLiteral(
                "Fehler beim Aufruf eines Siblings vom Attributknoten - HostNode nicht bekannt"));
        TQuorXMLNode* n = Wrap(FXMLNode->next);
        // Hands the host on, so that a walk along the attributes can continue and GetParent works
        // on each of them.
        if (n != nullptr) n->FHostNode = FHostNode;
        return n;
    }
    return Wrap(FXMLNode->next);
}

TQuorXMLNode* TQuorXMLNode::PreviousSibling() {
    if (FXMLNode == nullptr) return nullptr;
    if (FXMLNode->type == XML_ATTRIBUTE_NODE) {
        if (FHostNode == nullptr)
            throw Exception(QStringLiteral(
                "Fehler beim Aufruf eines Siblings vom Attributknoten - HostNode nicht bekannt"));
        TQuorXMLNode* n = Wrap(FXMLNode->prev);
        if (n != nullptr) n->FHostNode = FHostNode;
        return n;
    }
    return Wrap(FXMLNode->prev);
}

// Lets a caller go from element to element past the text nodes that indentation leaves between
// them. Null when no later sibling has the type.
TQuorXMLNode* TQuorXMLNode::NextSibling(TNodeType aNodeType) {
    TQuorXMLNode* n = NextSibling();
    while (n != nullptr && n->NodeType() != aNodeType) n = n->NextSibling();
    return n;
}

TQuorXMLNode* TQuorXMLNode::PreviousSibling(TNodeType aNodeType) {
    TQuorXMLNode* n = PreviousSibling();
    while (n != nullptr && n->NodeType() != aNodeType) n = n->PreviousSibling();
    return n;
}

bool TQuorXMLNode::HasChildren() const { return HasChildNodes(FXMLNode); }

// The cache is checked by count alone, so a change that keeps the count is not noticed here. Code
// that edits the tree must therefore update the list or call DropChildList. The list returned is
// the cached one, not a copy.
ITQuorXMLNodeList TQuorXMLNode::GetChildren() {
    if (!FChildren || FChildren->Count() != GetChildCount()) UpdateChildren();
    return FChildren;
}

void TQuorXMLNode::UpdateChildren() {
    // A new list is made instead of refilling the old one, so a list a caller still holds does not
    // change under it.
    FChildren = std::make_shared<TQuorXMLNodeListInt>();
    if (HasChildNodes(FXMLNode))
        for (xmlNodePtr c = FXMLNode->children; c != nullptr; c = c->next) FChildren->Add(Wrap(c));
}

// Walks the sibling chain from the start on each call, so for long child lists NextSibling is
// cheaper than counting through the indexes. Negative and too large indexes both throw.
TQuorXMLNode* TQuorXMLNode::GetChild(int index) {
    xmlNodePtr c = HasChildNodes(FXMLNode) ? ChildAt(FXMLNode, index) : nullptr;
    if (c == nullptr) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return Wrap(c);
}

int TQuorXMLNode::GetChildCount() const {
    int count = 0;
    if (HasChildNodes(FXMLNode))
        for (xmlNodePtr c = FXMLNode->children; c != nullptr; c = c->next) ++count;
    return count;
}

TQuorXMLNode* TQuorXMLNode::GetFirstChild() {
    return HasChildNodes(FXMLNode) ? Wrap(FXMLNode->children) : nullptr;
}

// Checks the node itself and its direct children, not deeper levels.
bool TQuorXMLNode::HasText() const {
    if (FXMLNode == nullptr) return false;
    if (FXMLNode->type == XML_TEXT_NODE || FXMLNode->type == XML_CDATA_SECTION_NODE) return true;
    if (HasChildNodes(FXMLNode))
        for (xmlNodePtr c = FXMLNode->children; c != nullptr; c = c->next)
            if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) return true;
    return false;
}

TQuorXMLNode* TQuorXMLNode::GetFirstAttribute() {
    if (FXMLNode == nullptr || FXMLNode->type != XML_ELEMENT_NODE ||
        FXMLNode->properties == nullptr)
        return nullptr;
    TQuorXMLNode* n = Wrap(reinterpret_cast<xmlNodePtr>(FXMLNode->properties));
    // Records the element from which the attribute was reached; NextSibling and PreviousSibling
    // throw for an attribute without this.
    n->FHostNode = FXMLNode;
    return n;
}

bool TQuorXMLNode::HasAttribute(const QString& attrName) const {
    if (FXMLNode == nullptr || FXMLNode->type != XML_ELEMENT_NODE) return false;
    // An empty name asks whether the element has any attribute at all.
    if (attrName.isEmpty()) return FXMLNode->properties != nullptr;
    return FindAttr(FXMLNode, attrName) != nullptr;
}

void TQuorXMLNode::RemoveAttribute(const QString& attrName) {
    xmlAttrPtr a = FindAttr(FXMLNode, attrName);
    if (a == nullptr) return;
    // The node object must go before xmlRemoveProp frees the attribute it refers to.
    if (TQuorXMLNode* n = FOwner->GetNode(reinterpret_cast<xmlNodePtr>(a), false)) delete n;
    xmlRemoveProp(a);
}

QString TQuorXMLNode::Text() const {
    if (FXMLNode == nullptr) return QString();
    switch (FXMLNode->type) {
        case XML_ELEMENT_NODE: {
            // Joins text and CDATA pieces and skips comments: "x", a comment and a CDATA "y" give
            // "xy". One element child makes the result empty, even when text came before it.
            QString text;
            for (xmlNodePtr c = FXMLNode->children; c != nullptr; c = c->next) {
                // The text of an element with element children is not defined.
                if (c->type == XML_ELEMENT_NODE) return QString();
                if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
                    text += U(c->content);
            }
            return text;
        }
        // Reads the value as it is stored: MimeCoding is undone in ReadAttr and GetAttributeExact,
        // not here.
        case XML_ATTRIBUTE_NODE:
            return AttrValue(reinterpret_cast<xmlAttrPtr>(FXMLNode));
        case XML_DOCUMENT_NODE:
            return QString();
        default: {
            xmlChar* c = xmlNodeGetContent(FXMLNode);
            QString s = U(c);
            xmlFree(c);
            return s;
        }
    }
}

// Adds to the existing content instead of replacing it. The cached child list is dropped because
// the new node was linked past it.
void TQuorXMLNode::AppendCDataSection(const QString& value) {
    if (FXMLNode == nullptr || FXMLNode->type != XML_ELEMENT_NODE) return;
    const QByteArray bytes = value.toUtf8();
    LinkChild(FXMLNode,
              xmlNewCDataBlock(FXMLNode->doc, reinterpret_cast<const xmlChar*>(bytes.constData()),
                               int(bytes.size())),
              nullptr);
    DropChildList();
}

// On an element this replaces everything below it, child elements included. An empty value leaves
// no text node behind, so HasText is false and NodeValue is invalid afterwards.
void TQuorXMLNode::SetText(const QString& value) {
    if (FXMLNode == nullptr) return;
    if (FXMLNode->type == XML_ELEMENT_NODE) {
        RemoveChildren();
        if (!value.isEmpty()) {
            xmlNodePtr t = xmlNewDocTextLen(FXMLNode->doc, nullptr, 0);
            // On a text node libxml2 takes the content literally, so "&" in the value stays a
            // plain character and is escaped on saving.
            xmlNodeSetContent(t, Utf8(value).x());
            LinkChild(FXMLNode, t, nullptr);
        }
        return;
    }
    if (FXMLNode->type == XML_ATTRIBUTE_NODE) {
        // Changes the value inside the existing attribute, so this node object remains valid.
        xmlSetNsProp(FXMLNode->parent, FXMLNode->ns, FXMLNode->name, Utf8(value).x());
        return;
    }
    // xmlNodeSetContent parses entity references for some kinds; set the raw text instead.
    xmlNodeSetContentLen(FXMLNode, nullptr, 0);
    const QByteArray bytes = value.toUtf8();
    xmlNodeAddContentLen(FXMLNode, reinterpret_cast<const xmlChar*>(bytes.constData()),
                         int(bytes.size()));
}

// The "#" names are for the caller to read. GetElements compares the names libxml2 keeps, so
// searching for "#text" finds nothing.
QString TQuorXMLNode::TagName() const {
    if (FXMLNode == nullptr) return QString();
    switch (FXMLNode->type) {
        case XML_TEXT_NODE:
            return QStringLiteral("#text");
        case XML_CDATA_SECTION_NODE:
            return QStringLiteral("#cdata-section");
        case XML_COMMENT_NODE:
            return QStringLiteral("#comment");
        case XML_DOCUMENT_NODE:
            return QStringLiteral("#document");
        default:
            return NodeQualifiedName(FXMLNode);
    }
}

// On an element with prefix "k", the name "k:New" keeps the namespace and sets the local name
// "New". A name with another prefix or none removes the namespace, and the whole value becomes the
// name.
void TQuorXMLNode::SetTagName(const QString& value) {
    if (FXMLNode == nullptr ||
        (FXMLNode->type != XML_ELEMENT_NODE && FXMLNode->type != XML_ATTRIBUTE_NODE))
        return;
    QString local = value;
    const int colon = value.indexOf(QLatin1Char(':'));
    if (FXMLNode->ns != nullptr && FXMLNode->ns->prefix != nullptr && colon > 0 &&
        value.left(colon) == U(FXMLNode->ns->prefix))
        local = value.mid(colon + 1);
    else
        FXMLNode->ns = nullptr;
    xmlNodeSetName(FXMLNode, Utf8(local).x());
}

// An invalid QVariant means there is no text node, which differs from a text that is empty.
// Document nodes give an invalid value too.
QVariant TQuorXMLNode::NodeValue() const {
    if (FXMLNode == nullptr) return QVariant();
    if (FXMLNode->type == XML_ELEMENT_NODE) {
        if (!HasText()) return QVariant();
        return Text();
    }
    if (FXMLNode->type == XML_DOCUMENT_NODE) return QVariant();
    return Text();
}

void TQuorXMLNode::SetNodeValue(const QVariant& value) { SetText(value.toString()); }

TNodeType TQuorXMLNode::NodeType() const {
    if (FXMLNode == nullptr) return ntReserved;
    // The libxml2 numbers 1 to 12 agree with the DOM node types and are passed through; text, for
    // example, is 3. HTML documents (13) and DTD nodes (14) lie outside that range and are mapped
    // by hand.
    const int t = int(FXMLNode->type);
    if (t == XML_HTML_DOCUMENT_NODE) return ntDocument;
    if (t == XML_DTD_NODE) return ntDocType;
    return t >= 1 && t <= 12 ? TNodeType(t) : ntReserved;
}

void TQuorXMLNode::SetXMLNode(_xmlNode* value) {
    if (value == FXMLNode) return;
    if (FXMLNode != nullptr) FOwner->FNodes.erase(FXMLNode);
    DropChildList();
    FXMLNode = value;
    if (FXMLNode != nullptr) {
        // Another object may already stand for the new xmlNode. It is deleted before this one is
        // entered, as its destructor erases the map entry; pointers to it become invalid.
        if (TQuorXMLNode* other = FOwner->GetNode(FXMLNode, false)) delete other;
        FOwner->FNodes[FXMLNode] = this;
    }
}

// ---- attributes ----------------------------------------------------------------------------

bool TQuorXMLNode::ReadAttr(const QString& attrName, QString& value) const {
    // Returns false only when the attribute is missing; an empty one is true with an empty value.
    // Case variants of the name are accepted through FindAttr.
    value.clear();
    xmlAttrPtr a = FindAttr(FXMLNode, attrName);
    if (a == nullptr) return false;
    value = AttrValue(a);
    if (FOwner->MimeCoding()) value = MimeUnescape(value);
    return true;
}

void TQuorXMLNode::WriteAttr(const QString& attrName, const QString& value) {
    if (FXMLNode == nullptr || FXMLNode->type != XML_ELEMENT_NODE) return;
    // Escaping comes first, so with MimeCoding a control character is already harmless text such
    // as "$01" when ValidXmlText sees it.
    const QString v = xmltext::ValidXmlText(FOwner->MimeCoding() ? MimeEscape(value) : value);
    // The search ignores case: writing "ID" where "id" exists changes that attribute and keeps its
    // spelling and namespace, so no second variant appears.
    if (xmlAttrPtr a = FindAttr(FXMLNode, attrName)) {
        xmlSetNsProp(FXMLNode, a->ns, a->name, Utf8(v).x());
        return;
    }
    xmlNewProp(FXMLNode, Utf8(attrName).x(), Utf8(v).x());
}

// A missing attribute comes back as an empty string, not as an invalid QVariant. Use one of the
// bool overloads to tell the two apart.
QVariant TQuorXMLNode::GetAttribute(const QString& attrName) const {
    QString v;
    ReadAttr(attrName, v);
    return v;
}

bool TQuorXMLNode::GetAttribute(const QString& attrName, QString& aValue) const {
    return ReadAttr(attrName, aValue);
}

bool TQuorXMLNode::GetAttributeExact(const QString& attrName, QString& aValue) const {
    aValue.clear();
    xmlAttrPtr a = FindAttrExact(FXMLNode, attrName);
    if (a == nullptr) return false;
    aValue = AttrValue(a);
    if (FOwner->MimeCoding()) aValue = MimeUnescape(aValue);
    return true;
}

// Stricter than GetIntAttribute: the name must match in case, and a present value that is no
// integer, the empty text included, throws. A missing attribute returns false and leaves aValue as
// it was.
bool TQuorXMLNode::GetAttribute(const QString& attrName, int32_t& aValue) const {
    QString text;
    if (!GetAttributeExact(attrName, text)) return false;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("Could not convert variant of type (UnicodeString) "
                           "into type (Integer)"));
    aValue = v;
    return true;
}

bool TQuorXMLNode::GetAttribute(const QString& attrName, bool& aValue) const {
    return GetBoolAttribute(attrName, aValue);
}

bool TQuorXMLNode::GetAttribute(const QString& attrName, TGUID& aValue) const {
    return GetGUIDAttribute(attrName, aValue);
}

void TQuorXMLNode::SetAttribute(const QString& attrName, const QVariant& aValue) {
    QString text;
    // Booleans are written as "True" and "False" here, whereas SetBoolAttribute writes "1" and
    // "0". Floating-point values get their own formatting with the digits their type can hold, and
    // an invalid QVariant writes an empty attribute.
    switch (aValue.typeId()) {
        case QMetaType::Bool:
            text = aValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
            break;
        case QMetaType::Double:
            text = xmltext::FloatText(aValue.toDouble(), 15);
            break;
        case QMetaType::Float:
            text = xmltext::FloatText(aValue.toFloat(), 7);
            break;
        default:
            text = aValue.toString();
            break;
    }
    WriteAttr(attrName, text);
}

namespace {

// One reader per family: the text of a present, non-empty attribute into a value.
bool ReadSing(const QString& t, float& v) {
    double d = 0;
    if (!TryTextToDouble(t, d)) return false;
    v = float(d);
    return true;
}
bool ReadDoub(const QString& t, double& v) { return TryTextToDouble(t, v); }
bool ReadInt(const QString& t, int32_t& v) { return TryTextToInt(t, v); }
bool ReadInt16(const QString& t, int16_t& v) {
    int32_t i = 0;
    if (!TryTextToInt(t, i)) return false;
    // Keeps the low 16 bits instead of refusing larger numbers: 70000 becomes 4464 and 40000
    // becomes -25536.
    v = int16_t(uint16_t(uint32_t(i)));
    return true;
}
bool ReadByte(const QString& t, uint8_t& v) {
    int32_t i = 0;
    if (!TryTextToInt(t, i)) return false;
    // Keeps the low 8 bits: 300 becomes 44 and -1 becomes 255.
    v = uint8_t(uint32_t(i));
    return true;
}
bool ReadBool(const QString& t, bool& v) { return xmltext::TryReadBool(t, v); }
// A date is stored as its whole day number, the form SetDateAttribute writes.
bool ReadDate(const QString& t, TDateTime& v) {
    int32_t i = 0;
    if (!TryTextToInt(t, i)) return false;
    v = i;
    return true;
}
bool ReadDateTime(const QString& t, TDateTime& v) { return TryTextToDouble(t, v); }

// "YYYY-MM-DD HH:MM:SS"
bool ReadFixedDateTime(const QString& t, TDateTime& v) {
    // For "2024-03-05 06:07:08" the blank is at 10; the left side splits at "-" into fields 0 to 2
    // and the right side at ":" into fields 3 to 5. Parts beyond the third on either side are
    // ignored, fewer than three fail.
    const int blank = t.indexOf(QLatin1Char(' '));
    if (blank < 0) return false;
    const QStringList d = t.left(blank).split(QLatin1Char('-'));
    const QStringList h = t.mid(blank + 1).split(QLatin1Char(':'));
    if (d.size() < 3 || h.size() < 3) return false;
    int f[6];
    for (int i = 0; i < 6; ++i) {
        int32_t x = 0;
        if (!TryTextToInt(i < 3 ? d[i] : h[i - 3], x)) return false;
        f[i] = x;
    }
    v = EncodeDate(f[0], f[1], f[2]) + EncodeTime(f[3], f[4], f[5], 0);
    return true;
}

// Pads each part with zeros, so month 3 becomes "03". Milliseconds have no place in this form and
// are lost.
QString FixedDateTimeText(TDateTime dt) {
    int y, m, d, hh, mm, ss, ms;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, hh, mm, ss, ms);
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(hh, 2, 10, QLatin1Char('0'))
        .arg(mm, 2, 10, QLatin1Char('0'))
        .arg(ss, 2, 10, QLatin1Char('0'));
}

// Undoes the replacement SetTextAttribute makes for the euro sign.
bool ReadText(const QString& t, QString& v) {
    v = t;
    v.replace(kEuroRef, QString(kEuro));
    return true;
}

}  // namespace

// Generates four getters per value type around a Read function of the same name. The bool form
// resets the output first and fails alike for a missing, empty or unreadable attribute; the others
// build on it. So the Throwing form also throws EAttributeNotFound for unreadable text, and the
// Def form returns its default then.
#define KARVELL_XML_ATTR_FAMILY_IMPL(Name, Type)                                              \
    bool TQuorXMLNode::Get##Name##Attribute(const QString& attrName, Type& aValue) const {    \
        aValue = Type();                                                                      \
        QString text;                                                                         \
        if (!ReadAttr(attrName, text) || text.isEmpty()) return false;                        \
        Type v{};                                                                             \
        if (!Read##Name(text, v)) return false;                                               \
        aValue = v;                                                                           \
        return true;                                                                          \
    }                                                                                         \
    Type TQuorXMLNode::Get##Name##Attribute(const QString& attrName) const {                  \
        Type v{};                                                                             \
        Get##Name##Attribute(attrName, v);                                                    \
        return v;                                                                             \
    }                                                                                         \
    Type TQuorXMLNode::Get##Name##AttributeThrowing(const QString& attrName,                  \
                                                    bool throwIfAttributeNotFound) const {    \
        Type v{};                                                                             \
        if (!Get##Name##Attribute(attrName, v) && throwIfAttributeNotFound)                   \
            throw EAttributeNotFound(attrName);                                               \
        return v;                                                                             \
    }                                                                                         \
    Type TQuorXMLNode::Get##Name##AttributeDef(const QString& attrName, const Type& aDefault) \
        const {                                                                               \
        Type v{};                                                                             \
        return Get##Name##Attribute(attrName, v) ? v : aDefault;                              \
    }

// Date and DateTime share the type TDateTime but differ in their reader. Text and GUID getters are
// written out below because a present but empty attribute counts as found there.
KARVELL_XML_ATTR_FAMILY_IMPL(Sing, float)
KARVELL_XML_ATTR_FAMILY_IMPL(Doub, double)
KARVELL_XML_ATTR_FAMILY_IMPL(Int, int32_t)
KARVELL_XML_ATTR_FAMILY_IMPL(Int16, int16_t)
KARVELL_XML_ATTR_FAMILY_IMPL(Byte, uint8_t)
KARVELL_XML_ATTR_FAMILY_IMPL(Bool, bool)
KARVELL_XML_ATTR_FAMILY_IMPL(Date, TDateTime)
KARVELL_XML_ATTR_FAMILY_IMPL(DateTime, TDateTime)

// Text: a present empty attribute counts as present.
bool TQuorXMLNode::GetTextAttribute(const QString& attrName, QString& aValue) const {
    aValue.clear();
    QString text;
    if (!ReadAttr(attrName, text)) return false;
    ReadText(text, aValue);
    return true;
}
QString TQuorXMLNode::GetTextAttribute(const QString& attrName) const {
    QString v;
    GetTextAttribute(attrName, v);
    return v;
}
QString TQuorXMLNode::GetTextAttributeThrowing(const QString& attrName,
                                               bool throwIfAttributeNotFound) const {
    QString v;
    if (!GetTextAttribute(attrName, v) && throwIfAttributeNotFound)
        throw EAttributeNotFound(attrName);
    return v;
}
// The default stands in for a missing attribute only; one that is present but empty returns the
// empty text.
QString TQuorXMLNode::GetTextAttributeDef(const QString& attrName, const QString& aDefault) const {
    QString v;
    return GetTextAttribute(attrName, v) ? v : aDefault;
}

void TQuorXMLNode::SetSingAttribute(const QString& attrName, float aValue, int aDigits) {
    WriteAttr(attrName, xmltext::FloatText(double(aValue), aDigits));
}
void TQuorXMLNode::SetDoubAttribute(const QString& attrName, double aValue, int ADigits) {
    WriteAttr(attrName, xmltext::FloatText(aValue, ADigits));
}
void TQuorXMLNode::SetIntAttribute(const QString& attrName, int32_t aValue) {
    WriteAttr(attrName, QString::number(aValue));
}
void TQuorXMLNode::SetInt16Attribute(const QString& attrName, int16_t aValue) {
    WriteAttr(attrName, QString::number(aValue));
}
void TQuorXMLNode::SetByteAttribute(const QString& attrName, uint8_t aValue) {
    WriteAttr(attrName, QString::number(aValue));
}
void TQuorXMLNode::SetBoolAttribute(const QString& attrName, bool aValue) {
    WriteAttr(attrName, aValue ? QStringLiteral("1") : QStringLiteral("0"));
}
// The replacement runs before WriteAttr. MimeEscape leaves all characters of the reference
// unchanged, so the value reads back the same with MimeCoding on or off.
void TQuorXMLNode::SetTextAttribute(const QString& attrName, const QString& aValue) {
    QString v = aValue;
    v.replace(kEuro, kEuroRef);
    WriteAttr(attrName, v);
}
void TQuorXMLNode::SetDateAttribute(const QString& attrName, TDateTime aValue) {
    // Drops the time of day: 45000.75 is written as "45000".
    WriteAttr(attrName, QString::number(qint64(std::trunc(aValue))));
}
void TQuorXMLNode::SetDateTimeAttribute(const QString& attrName, TDateTime aValue) {
    WriteAttr(attrName, xmltext::FloatText(aValue, 12));
}

// Follows the rules of the generated getters: 0 and false for a missing, empty or unreadable
// value.
bool TQuorXMLNode::GetInt64Attribute(const QString& attrName, int64_t& aValue) const {
    aValue = 0;
    QString text;
    if (!ReadAttr(attrName, text) || text.isEmpty()) return false;
    int64_t v = 0;
    if (!TryTextToInt64(text, v)) return false;
    aValue = v;
    return true;
}
void TQuorXMLNode::SetInt64Attribute(const QString& attrName, int64_t aValue) {
    WriteAttr(attrName, QString::number(aValue));
}

// Fails with 0 for a missing or empty attribute and for text that does not split into date and
// time numbers. The Throwing form treats all these cases as not found.
bool TQuorXMLNode::GetDateTimeAttributeFixedFormat(const QString& attrName,
                                                   TDateTime& aValue) const {
    aValue = 0;
    QString text;
    if (!ReadAttr(attrName, text) || text.isEmpty()) return false;
    TDateTime v = 0;
    if (!ReadFixedDateTime(text, v)) return false;
    aValue = v;
    return true;
}
TDateTime TQuorXMLNode::GetDateTimeAttributeFixedFormat(const QString& attrName) const {
    TDateTime v = 0;
    GetDateTimeAttributeFixedFormat(attrName, v);
    return v;
}
TDateTime TQuorXMLNode::GetDateTimeAttributeFixedFormatThrowing(
    const QString& attrName, bool throwIfAttributeNotFound) const {
    TDateTime v = 0;
    if (!GetDateTimeAttributeFixedFormat(attrName, v) && throwIfAttributeNotFound)
        throw EAttributeNotFound(attrName);
    return v;
}
void TQuorXMLNode::SetDateTimeAttributeFixedFormat(const QString& attrName, TDateTime aValue) {
    WriteAttr(attrName, FixedDateTimeText(aValue));
}

// Being present is enough for true, even when the text is empty; an absent attribute gives
// GUID_NULL and false.
bool TQuorXMLNode::GetGUIDAttribute(const QString& attrName, TGUID& aValue) const {
    aValue = GUID_NULL;
    QString text;
    if (!ReadAttr(attrName, text)) return false;
    aValue = StringToGUID(text);
    return true;
}
TGUID TQuorXMLNode::GetGUIDAttribute(const QString& attrName) const {
    TGUID g;
    GetGUIDAttribute(attrName, g);
    return g;
}
TGUID TQuorXMLNode::GetGUIDAttributeThrowing(const QString& attrName,
                                             bool throwIfAttributeNotFound) const {
    TGUID g;
    if (!GetGUIDAttribute(attrName, g) && throwIfAttributeNotFound)
        throw EAttributeNotFound(attrName);
    return g;
}
void TQuorXMLNode::SetGUIDAttribute(const QString& attrName, const TGUID& aValue) {
    WriteAttr(attrName, GUIDToString(aValue));
}

QString TQuorXMLNode::GetMimeTextAttribute(const QString& attrName) const {
    QString text;
    ReadAttr(attrName, text);
    return AnsiBytesToText(MimeDecodeBytes(text));
}
// Goes from text to code page bytes to encoded text; the getter takes the same steps backwards.
// This encoding belongs to the single attribute and does not depend on MimeCoding, which WriteAttr
// still applies on top when it is switched on.
void TQuorXMLNode::SetMimeTextAttribute(const QString& attrName, const QString& aValue) {
    WriteAttr(attrName, MimeEncodeBytes(TextToAnsiBytes(aValue)));
}

QByteArray TQuorXMLNode::GetDecodedMimeAttribute(const QString& attrName) const {
    QString text;
    ReadAttr(attrName + QStringLiteral("_MIME"), text);
    return MimeDecodeBytes(text).left(255);
}
// Writes the value twice: as readable text under the name itself and as encoded bytes under the
// name with "_MIME". Only the second is read back by GetDecodedMimeAttribute. Both sides cut at
// 255 bytes, so a value of 300 bytes keeps its first 255.
void TQuorXMLNode::SetAndEncodeMimeAttribute(const QString& attrName, const QByteArray& aValue) {
    const QByteArray bytes = aValue.left(255);
    WriteAttr(attrName, AnsiBytesToText(bytes));
    WriteAttr(attrName + QStringLiteral("_MIME"), MimeEncodeBytes(bytes));
}

// Reads an amount that may carry a currency marker and German separators. With marker "EUR",
// "1.234,50 €" loses the sign, then the dot, and its comma becomes a point, which gives 1234.5.
bool TQuorXMLNode::GetkfmSingAttribute(const QString& name, const QByteArray& waehr,
                                       float& value) const {
    value = 0;
    QString text;
    ReadAttr(name, text);
    if (!waehr.isEmpty()) {
        const QString marker = AnsiBytesToText(waehr);
        qsizetype pos = text.indexOf(marker, 0, Qt::CaseInsensitive);
        qsizetype len = marker.size();
        // The euro sign stands in for the marker only when the marker is "EUR" and is not itself
        // in the text.
        if (pos < 0 && marker.compare(QLatin1String("EUR"), Qt::CaseInsensitive) == 0) {
            pos = text.indexOf(kEuro);
            len = 1;
        }
        if (pos >= 0) text = text.remove(pos, len).trimmed();
    }
    // Dots are thousands separators only if there is a comma; without one "1.234" is read as
    // 1.234. The dots have to go before the comma turns into one.
    if (text.contains(QLatin1Char(','))) {
        text.remove(QLatin1Char('.'));
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    double d = 0;
    if (!TryTextToDouble(text, d)) return false;
    value = float(d);
    return true;
}

// ---- TQuorXMLNeu ---------------------------------------------------------------------------

TQuorXMLNeu::TQuorXMLNeu() = default;

// The node objects point into the libxml2 tree, so they go first.
TQuorXMLNeu::~TQuorXMLNeu() {
    fQuorDocument.reset();
    FXMLDocument.reset();
}

// Replaces only the platform document. The node map still belongs to the previous one, so a caller
// must finish with ReplaceNodeMap before nodes are used again.
void TQuorXMLNeu::NewPlatformDocument(const QString& encoding) {
    FXMLDocument = std::make_shared<TXMLPlatformDocument>(encoding);
    FXMLDocument->SetNodeAutoIndent(fDoPrettyPrint);
}

// Deletes all node objects of the old map; TQuorXMLNode pointers taken before a load are invalid
// afterwards. MimeCoding is kept in the map object as well, so its setting does not carry over.
void TQuorXMLNeu::ReplaceNodeMap() {
    fQuorDocument.reset();
    fQuorDocument = std::make_unique<TQuorXMLDocument>(FXMLDocument);
}

void TQuorXMLNeu::NewDocumentWithRoot(const QString& aRootName, const QString& aEncoding) {
    NewPlatformDocument(aEncoding);
    // The document is activated before Doc() is used to create the root. With an empty root name
    // there is no root, and DocumentNode returns null.
    FXMLDocument->SetActive(true);
    if (!aRootName.isEmpty()) {
        xmlNodePtr root = xmlNewDocNode(FXMLDocument->Doc(), nullptr, Utf8(aRootName).x(), nullptr);
        xmlDocSetRootElement(FXMLDocument->Doc(), root);
    }
    ReplaceNodeMap();
}

TQuorXMLNeu::TQuorXMLNeu(const QString& aFileName, const QString& aRootName,
                         const QString& aEncoding, TOnXmlLoadError aOnXmlLoadError)
    : TQuorXMLNeu() {
    // Must be set before loading, because RepairCheck calls it. The load is not silent, so a bad
    // file throws; root name and encoding are used only when the file does not exist.
    fOnXmlLoadError = std::move(aOnXmlLoadError);
    fFileName = aFileName;
    bool loaded = false;
    if (xmlfileio::FileExists(aFileName)) loaded = LoadFromFile(aFileName, false);
    if (!loaded) NewDocumentWithRoot(aRootName, aEncoding);
}

TQuorXMLNeu::TQuorXMLNeu(const QString& aFileName, const QString& aRootName, bool aTrySilentLoad)
    : TQuorXMLNeu() {
    fFileName = aFileName;
    bool loaded = false;
    if (xmlfileio::FileExists(aFileName)) {
        loaded = LoadFromFile(aFileName, aTrySilentLoad);
        // A file that does not parse is kept aside for inspection instead of being lost.
        if (!loaded && !xmlfileio::MoveAside(aFileName))
            throw EXmlIOError(
                TranslateText(QStringLiteral("Fehler beim Öffnen von #."), 5, 48113, aFileName));
    }
    if (!loaded) NewDocumentWithRoot(aRootName, QStringLiteral("UTF-16"));
    // Applies to loaded files too, so the next save uses UTF-16 whatever encoding the file had.
    SetEncoding(QStringLiteral("UTF-16"));
}

TQuorXMLNeu::TQuorXMLNeu(TStream& aStream, const QString& aEncoding) : TQuorXMLNeu() {
    // Sets up an empty document first, so that the requested encoding is still there if parsing
    // fails. The load is silent; fFileParsed holds the outcome.
    NewDocumentWithRoot(QString(), aEncoding);
    fFileName.clear();
    LoadFromStream(aStream, true);
}

std::unique_ptr<TQuorXMLNeu> TQuorXMLNeu::CreateNew(const QString& aFileName,
                                                    const QString& aRootName,
                                                    const QString& aEncoding, bool aDoPrettyPrint) {
    std::unique_ptr<TQuorXMLNeu> x(new TQuorXMLNeu());
    x->fFileName = aFileName;
    // Set before the document is created, as NewPlatformDocument passes it on as the auto-indent
    // setting. The file name is only remembered; nothing is written yet.
    x->fDoPrettyPrint = aDoPrettyPrint;
    x->NewDocumentWithRoot(aRootName, aEncoding);
    return x;
}

std::unique_ptr<TQuorXMLNeu> TQuorXMLNeu::CreateNewDTD(const QString& aFileName,
                                                       const QString& aRootName,
                                                       const QString& aEncoding) {
    return CreateNew(aFileName, aRootName, aEncoding, true);
}

bool TQuorXMLNeu::RepairCheck(TStringList& text) {
    bool repaired = false;
    for (int i = 0; i < text.Count(); ++i) {
        // "&euro;" is an HTML entity that plain XML does not define, so a parser rejects it
        // without a declaration. The numeric reference means the same character and needs none.
        if (text[i].contains(QLatin1String("&euro;"))) {
            QString line = text[i];
            line.replace(QLatin1String("&euro;"), QLatin1String("&#8364;"));
            text.SetStrings(i, line);
            repaired = true;
        }
    }
    // The handler stands on the left of || so that it runs even when the euro repair has already
    // changed something.
    if (fOnXmlLoadError) repaired = fOnXmlLoadError(text) || repaired;
    return repaired;
}

// Parses the raw bytes first. If that fails, the file is read again as lines of text, repaired and
// parsed from the text. When no repair applies, the error is thrown, or logged in silent mode, and
// the document counts as not parsed.
bool TQuorXMLNeu::LoadFromFile(const QString& aFileName, bool silent) {
    fFileName = aFileName;
    NewPlatformDocument(QStringLiteral("UTF-16"));
    bool result = false;
    QString error;
    try {
        const QByteArray bytes = xmlfileio::ReadWholeFileNet(aFileName);
        result = FXMLDocument->LoadBytes(bytes, error);
    } catch (const Exception& e) {
        error = e.Message();
    }
    if (!result) {
        // Reading the text is not protected: a file that still cannot be read ends the load.
        TStringList text;
        text.SetText(xmlfileio::DecodeTextFile(xmlfileio::ReadWholeFileOnce(aFileName)));
        if (text.Count() > 0 && RepairCheck(text)) {
            // Starts the second attempt on a fresh platform document instead of the one whose
            // parse has just failed.
            NewPlatformDocument(QStringLiteral("UTF-16"));
            LoadXMLData(text.Text(), false);
            return true;  // LoadXMLData replaced the node map and set FileParsed
        }
        if (!silent)
            throw EXmlIOError(
                TranslateText(QStringLiteral("Fehler beim Öffnen von #."), 5, 48113, aFileName) +
                QStringLiteral(": ") + error);
        SendLogLine(UntranslatedText(QStringLiteral("Error loading ")) + aFileName, 22);
        SendLogLine(error, 22);
    }
    ReplaceNodeMap();
    fFileParsed = result;
    return result;
}

bool TQuorXMLNeu::LoadFromStream(TStream& aStream, bool silent) {
    // Reads the whole stream wherever its position is. assign depends on this, since it has just
    // written to the same stream.
    aStream.SetPosition(0);
    const QByteArray bytes = aStream.ReadAll();
    if (!FXMLDocument) NewPlatformDocument(QStringLiteral("UTF-16"));
    const QString keepEncoding = FXMLDocument->Encoding();
    QString error;
    const bool result = FXMLDocument->LoadBytes(bytes, error);
    // Puts the previous encoding back after a failed parse, so the document keeps the one it was
    // set up with.
    if (!result) FXMLDocument->SetEncoding(keepEncoding);
    if (!result) {
        if (!silent)
            throw EXmlIOError(
                TranslateText(QStringLiteral("Fehler beim Öffnen des XML-Streams."), 5, 48114) +
                QStringLiteral(": ") + error);
        SendLogLine(UntranslatedText(QStringLiteral("Error loading xml-stream.")), 22);
        SendLogLine(error, 22);
    }
    ReplaceNodeMap();
    fFileParsed = result;
    return result;
}

// In silent mode nothing is logged; the return value and fFileParsed are the only signs of
// failure.
bool TQuorXMLNeu::LoadXMLData(const QString& aXML, bool ASilent) {
    if (!FXMLDocument) NewPlatformDocument(QStringLiteral("UTF-16"));
    QString error;
    const bool result = FXMLDocument->LoadText(aXML, error);
    if (!result && !ASilent)
        throw EXmlIOError(
            TranslateText(QStringLiteral("Fehler beim Öffnen des XML-Strings."), 5, 48506) +
            QStringLiteral(": ") + error);
    ReplaceNodeMap();
    fFileParsed = result;
    return result;
}

bool TQuorXMLNeu::SaveToFile(const QString& aFileName, bool silent, bool formatXml) {
    // A given name becomes the document's file name for later saves as well; an empty one saves to
    // the name already known.
    if (!aFileName.isEmpty()) fFileName = aFileName;
    try {
        // formatXml asks for indentation in this save only and leaves fDoPrettyPrint unchanged.
        const QByteArray bytes = FXMLDocument->SaveToBytes(fDoPrettyPrint || formatXml);
        xmlfileio::SaveWholeFileNet(fFileName, bytes, fSaveToFileWithTmpAndBackup, true,
                                    xmlfileio::SaveTimeOutText::Opening);
        return true;
    } catch (const std::exception& e) {
        const QString message = ExceptionMessage(e);
        if (!silent)
            throw EXmlIOError(
                TranslateText(QStringLiteral("Fehler beim Speichern von #."), 5, 48507, fFileName) +
                QStringLiteral(": ") + message);
        SendLogLine(UntranslatedText(QStringLiteral("Error saving ")) + fFileName, 22);
        SendLogLine(message, 22);
        return false;
    }
}

void TQuorXMLNeu::SaveToStream(TStream& aStream) {
    aStream.WriteBytes(FXMLDocument->SaveToBytes(fDoPrettyPrint));
}

// Copies by writing the source out and parsing it here, so the two documents share no nodes. The
// node objects of this document are replaced.
void TQuorXMLNeu::assign(TQuorXMLNeu& sourceXML) {
    TMemoryStream stream;
    sourceXML.SaveToStream(stream);
    LoadFromStream(stream, true);
}

std::unique_ptr<TQuorXMLNeu> TQuorXMLNeu::clone() {
    TQuorXMLNode* root = DocumentNode();
    if (root == nullptr)
        throw EXmlIOError(QStringLiteral("Das XML-Dokument hat kein Wurzelelement."));
    // The root made here is only a start; assign replaces the whole content. File name, load error
    // handler and MimeCoding are not taken over by the clone.
    auto result = CreateNew(QString(), root->TagName(), Encoding(), true);
    result->SetDoPrettyPrint(fDoPrettyPrint);
    result->assign(*this);
    return result;
}

// Fits as a load error handler. It removes the first line containing a DOCTYPE and returns true
// even if there was none, so RepairCheck reports a repair and the text is parsed again.
bool TQuorXMLNeu::XMLHandleDTDError(TStringList& xmlText) {
    for (int i = 0; i < xmlText.Count(); ++i)
        if (xmlText[i].contains(QLatin1String("<!DOCTYPE"))) {
            xmlText.Delete(i);
            break;
        }
    return true;
}

TQuorXMLNode* TQuorXMLNeu::DocumentNode() const {
    return fQuorDocument ? fQuorDocument->DocumentNode() : nullptr;
}

void TQuorXMLNeu::SetDocumentNode(TQuorXMLNode* node) {
    if (fQuorDocument) fQuorDocument->SetDocumentNode(node);
}

// Kept in two places: the flag is used when saving and for platform documents created later, while
// the current document needs its own setting changed.
void TQuorXMLNeu::SetDoPrettyPrint(bool value) {
    fDoPrettyPrint = value;
    if (FXMLDocument) FXMLDocument->SetNodeAutoIndent(value);
}

QString TQuorXMLNeu::Encoding() const {
    return FXMLDocument ? FXMLDocument->Encoding() : QString();
}
void TQuorXMLNeu::SetEncoding(const QString& value) {
    if (FXMLDocument) FXMLDocument->SetEncoding(value);
}
bool TQuorXMLNeu::MimeCoding() const { return fQuorDocument && fQuorDocument->MimeCoding(); }
// Without a node map the value is dropped, so it has to be set after the document has been created
// or loaded.
void TQuorXMLNeu::SetMimeCoding(bool value) {
    if (fQuorDocument) fQuorDocument->SetMimeCoding(value);
}
bool TQuorXMLNeu::Active() const { return FXMLDocument && FXMLDocument->Active(); }
void TQuorXMLNeu::SetActive(bool value) {
    if (FXMLDocument) FXMLDocument->SetActive(value);
}

std::unique_ptr<TStringList> TQuorXMLNeu::XMLText() const {
    auto lines = std::make_unique<TStringList>();
    if (!FXMLDocument) return lines;
    lines->SetText(FXMLDocument->SaveToText(fDoPrettyPrint));
    for (int i = 0; i < lines->Count(); ++i) {
        const QString upper = (*lines)[i].toUpper();
        if (!upper.contains(QLatin1String("<?XML VERSION"))) continue;
        // Adds the encoding the text form lacks: version="1.0"?> becomes version="1.0"
        // encoding="UTF-16"?> for a UTF-16 document. The search runs on an upper-case copy, but
        // the position is taken from the line itself, as upper-casing can change its length.
        if (!upper.contains(QLatin1String("ENCODING"))) {
            QString line = (*lines)[i];
            const int pos = line.indexOf(QLatin1String("?>"));
            if (pos >= 0)
                line.insert(pos, QStringLiteral(" encoding=\"") + Encoding() + QLatin1Char('"'));
            lines->SetStrings(i, line);
        }
        break;
    }
    return lines;
}

// Throws EXmlIOError if the text does not parse; after success, node pointers from before are no
// longer valid.
void TQuorXMLNeu::SetXMLText(const TStringList& lines) { LoadXMLData(lines.Text(), false); }
