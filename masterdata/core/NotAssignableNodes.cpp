/*
 * Builds a tree of elements from the reader's element stack and later replays it to a writer. Each
 * node holds its attributes and its children, grouped by name; nodes own their children, so
 * copying a node copies the whole subtree.
 */
#include "masterdata/core/NotAssignableNodes.h"

#include "platform/rtl/SysUtils.h"

tNotAssignableNodes& tNotAssignableNodes::operator=(const tNotAssignableNodes& other) {
    if (this == &other) return *this;
    fNode = other.fNode;
    fAttributes = other.fAttributes;
    fChildren.clear();
    for (const auto& [name, list] : other.fChildren) {
        ChildList copy;
        for (const auto& child : list)
            copy.push_back(std::make_unique<tNotAssignableNodes>(*child));
        fChildren.emplace_back(name, std::move(copy));
    }
    return *this;
}

void tNotAssignableNodes::AddNotAssignableAttribute(const TAttributeNameValuePair& aAttribute) {
    if (!fAttributes.TryAdd(aAttribute.Name, aAttribute.Value))
        throw EListError(QStringLiteral("Duplicates not allowed"));
}

// Groups stand in the order their names first appeared, so children a, b, a are written as a, a,
// b. The reference holds only until another name is added to fChildren.
tNotAssignableNodes::ChildList& tNotAssignableNodes::ChildrenNamed(const QString& name) {
    for (auto& item : fChildren)
        if (item.first == name) return item.second;
    fChildren.emplace_back(name, ChildList());
    return fChildren.back().second;
}

// For node "entry" and the stack file, entry, a, b: "file" is passed over, "entry" selects this
// node, "a" is reused or created, and "b" is added as a new node with the attributes. If fNode is
// not in the stack, nothing is kept.
void tNotAssignableNodes::AddNotAssignableNodeWithAttributes(const QStringList& aNodeStack,
                                                             const TStringDictionary& aAttributes) {
    if (fNode.isEmpty() || aNodeStack.isEmpty()) return;
    const QString& top = aNodeStack.last();
    tNotAssignableNodes* current = nullptr;
    for (const QString& name : aNodeStack) {
        if (name == fNode) {
            current = this;
            continue;
        }
        if (current == nullptr) continue;
        ChildList& list = current->ChildrenNamed(name);
        if (name != top) {
            if (list.empty()) list.push_back(std::make_unique<tNotAssignableNodes>(name));
            // The last node of that name is the element read most recently, which is the one still
            // open around the new child.
            current = list.back().get();
        } else {
            list.push_back(std::make_unique<tNotAssignableNodes>(name));
            current = list.back().get();
            current->fAttributes = aAttributes;  // a new node: nothing to merge with
        }
    }
}

void tNotAssignableNodes::WriteAttributesToList(TAttributeNameValueList& aAttributes) const {
    for (const auto& [n, v] : fAttributes) aAttributes.Add(n, v);
}

// Writes the children only; this node's own attributes have to be fetched through
// WriteAttributesToList before its element is started.
void tNotAssignableNodes::WriteNotAssignableNodes(TQuorEventWriter& aWriter) const {
    for (const auto& [name, list] : fChildren)
        for (const auto& child : list) {
            TAttributeNameValueList attributes;
            child->WriteAttributesToList(attributes);
            aWriter.WriteStartElement(child->fNode, attributes);
            child->WriteNotAssignableNodes(aWriter);
            aWriter.WriteEndElement();
        }
}
