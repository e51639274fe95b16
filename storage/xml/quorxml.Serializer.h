#pragma once
// quorxml.Serializer: objects written into XML nodes and read back by their described
// properties (quorxml.serializer.base.h). The item class T provides
// `static const TXmlClassInfo& XmlClassInfo()`.

#include "storage/xml/quorxml.serializer.base.h"
#include "storage/xml/quorxmlneu.h"

class TQuorXMLSerializer : public TQuorBaseSerializer {
public:
    // Fills the object from the node, which is the object's own element.
    template <class T>
    void ReadObject(TQuorXMLNode* node, T* object) {
        ReadObjectInfo(T::XmlClassInfo(), object, node);
    }
    // Writes the object as a child element of the node.
    template <class T>
    void WriteObject(T* object, TQuorXMLNode* node) {
        WriteObjectInfo(T::XmlClassInfo(), object, node);
    }
    // Appends a new T for every child of the node that names T; the list is not cleared.
    template <class T>
    void ReadObjectList(TQuorXMLNode* node, TObjectList<T>& list) {
        ReadObjectListInfo(T::XmlClassInfo(), node, [&list](std::unique_ptr<TObject> o) {
            list.Add(static_cast<T*>(o.release()));
        });
    }
    template <class T>
    void WriteObjectList(TObjectList<T>& list, TQuorXMLNode* node) {
        for (int i = 0; i < list.GetCount(); ++i) WriteObject<T>(list.GetItem(i), node);
    }

    void ReadObjectInfo(const TXmlClassInfo& info, TObject* object, TQuorXMLNode* node);
    void WriteObjectInfo(const TXmlClassInfo& info, TObject* object, TQuorXMLNode* node);
    void ReadObjectListInfo(const TXmlClassInfo& info, TQuorXMLNode* node,
                            const std::function<void(std::unique_ptr<TObject>)>& add);
};
