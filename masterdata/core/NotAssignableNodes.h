#pragma once
// tNotAssignableNodes: what an entry of a master-data XML file could not assign to a field —
// attributes of its own element and whole child elements — kept as a tree below the entry's
// element and written back when the entry writes itself, so that content of newer program
// versions or other tools survives a rewrite. Attributes and children keep the order in
// which they were read. Text content of such elements is not kept.

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "masterdata/core/StammXmlIF.h"
#include "storage/xml/QuorXmlSax.h"

class tNotAssignableNodes {
public:
    explicit tNotAssignableNodes(const QString& aNode) : fNode(aNode) {}
    tNotAssignableNodes(const tNotAssignableNodes& other) { *this = other; }
    tNotAssignableNodes& operator=(const tNotAssignableNodes& other);

    const QString& Node() const { return fNode; }
    // EListError "Duplicates not allowed" for a name kept twice.
    void AddNotAssignableAttribute(const TAttributeNameValuePair& aAttribute);
    // Keeps the element on top of the stack (bottom: the outermost element) with all its
    // attributes at its place in the tree.
    void AddNotAssignableNodeWithAttributes(const QStringList& aNodeStack,
                                            const TStringDictionary& aAttributes);
    void WriteAttributesToList(TAttributeNameValueList& aAttributes) const;
    void WriteNotAssignableNodes(TQuorEventWriter& aWriter) const;
    bool IsEmpty() const { return fAttributes.IsEmpty() && fChildren.empty(); }

    const TStringDictionary& Attributes() const { return fAttributes; }

private:
    using ChildList = std::vector<std::unique_ptr<tNotAssignableNodes>>;
    ChildList& ChildrenNamed(const QString& name);

    QString fNode;
    TStringDictionary fAttributes;
    std::vector<std::pair<QString, ChildList>> fChildren;
};
