#pragma once
// quorxmlneu: the framework's XML document (TQuorXMLNeu), its node map (TQuorXMLDocument) and
// the node objects (TQuorXMLNode) with case-insensitive navigation and typed attributes.
//
// The platform document is a libxml2 tree behind TXMLPlatformDocument. Loading keeps the
// visible behaviour of the document model the framework was written against: white-space-only
// text nodes are dropped, a document type declaration is refused ("DTD is prohibited."), no
// file or network address named by a document is ever read. Saving writes the declared
// encoding; "UTF-16" is written as UTF-16LE with a byte-order mark.

#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

struct _xmlNode;
struct _xmlDoc;

KARVELL_DECLARE_EXCEPTION(EXmlIOError, Exception);
// A new element whose name is no XML name ("Ungültiger XML-Elementname"); it is logged too.
KARVELL_DECLARE_EXCEPTION(EXmlNameError, Exception);

// "Attribute "<name>" not found."
class EAttributeNotFound : public Exception {
public:
    explicit EAttributeNotFound(const QString& aAttributeName);
    QString ClassName() const override { return QStringLiteral("EAttributeNotFound"); }
    const QString& attributeName() const { return fAttributeName; }

private:
    QString fAttributeName;
};

// DOM node kinds, numbered as the DOM numbers them.
enum TNodeType : int {
    ntReserved = 0,
    ntElement = 1,
    ntAttribute = 2,
    ntText = 3,
    ntCData = 4,
    ntEntityRef = 5,
    ntEntity = 6,
    ntProcessingInstr = 7,
    ntComment = 8,
    ntDocument = 9,
    ntDocType = 10,
    ntDocFragment = 11,
    ntNotation = 12
};

// The platform document: one libxml2 tree, its encoding text and its declaration. Shared by
// the TQuorXMLNeu that loaded it and the node map over it.
class TXMLPlatformDocument {
public:
    // A new empty document with version "1.0" and the given encoding text.
    explicit TXMLPlatformDocument(const QString& encoding);
    TXMLPlatformDocument(const TXMLPlatformDocument&) = delete;
    TXMLPlatformDocument& operator=(const TXMLPlatformDocument&) = delete;
    ~TXMLPlatformDocument();

    // Parses bytes (encoding detected from the byte-order mark and declaration) or a text
    // (declared encoding ignored). On failure the document is left empty and errorText holds
    // the parser's first error with its position.
    bool LoadBytes(const QByteArray& bytes, QString& errorText);
    bool LoadText(const QString& text, QString& errorText);

    // The document as text (declaration first, CR LF line ends) and as bytes in its encoding.
    QString SaveToText(bool indent) const;
    QByteArray SaveToBytes(bool indent) const;

    _xmlDoc* Doc() const { return fDoc; }
    _xmlNode* DocumentElement() const;
    void SetDocumentElement(_xmlNode* node);
    // Parent of nodes made outside the tree; they are freed with the document.
    _xmlNode* Limbo() const { return fLimbo; }

    QString Encoding() const { return fEncoding; }
    void SetEncoding(const QString& value) { fEncoding = value; }
    bool Active() const { return fActive; }
    void SetActive(bool value) { fActive = value; }
    bool NodeAutoIndent() const { return fNodeAutoIndent; }
    void SetNodeAutoIndent(bool value) { fNodeAutoIndent = value; }

private:
    void Reset(_xmlDoc* doc);
    // Takes a parsed document; none leaves an empty, inactive one. Answers whether one came.
    bool Adopt(_xmlDoc* doc);

    _xmlDoc* fDoc = nullptr;
    _xmlNode* fLimbo = nullptr;
    QString fEncoding;
    bool fActive = true;
    bool fNodeAutoIndent = true;
};
using IXMLPlatformDocument = std::shared_ptr<TXMLPlatformDocument>;

class TQuorXMLNode;
class TQuorXMLDocument;

// A list of node objects (indices from 0) that never owns the nodes it holds.
class TQuorXMLNodeList {
public:
    virtual ~TQuorXMLNodeList() = default;
    virtual int Count() const = 0;
    virtual TQuorXMLNode* Items(int index) const = 0;
    virtual void SetCount(int value) = 0;
    virtual void SetItems(int index, TQuorXMLNode* node) = 0;
    virtual int Add(TQuorXMLNode* node) = 0;
    virtual void Delete(int index) = 0;
    virtual void Insert(int index, TQuorXMLNode* node) = 0;
    virtual int Remove(TQuorXMLNode* node) = 0;
    virtual void Sort(const std::function<int(TQuorXMLNode*, TQuorXMLNode*)>& comparer) = 0;
};
using ITQuorXMLNodeList = std::shared_ptr<TQuorXMLNodeList>;

class TQuorXMLNodeListInt : public TQuorXMLNodeList {
public:
    int Count() const override { return int(fItems.size()); }
    TQuorXMLNode* Items(int index) const override;
    void SetCount(int value) override;
    void SetItems(int index, TQuorXMLNode* node) override;
    int Add(TQuorXMLNode* node) override;
    void Delete(int index) override;
    void Insert(int index, TQuorXMLNode* node) override;
    int Remove(TQuorXMLNode* node) override;
    void Sort(const std::function<int(TQuorXMLNode*, TQuorXMLNode*)>& comparer) override;

private:
    std::vector<TQuorXMLNode*> fItems;
};

// The node map of one platform document: at most one node object per platform node. Owns
// every node object in it.
class TQuorXMLDocument : public TObject {
public:
    explicit TQuorXMLDocument(IXMLPlatformDocument aXMLDocument);
    TQuorXMLDocument(const TQuorXMLDocument&) = delete;
    TQuorXMLDocument& operator=(const TQuorXMLDocument&) = delete;
    ~TQuorXMLDocument() override;

    // The node object of a platform node; made and entered when forceRegister is set.
    TQuorXMLNode* GetNode(_xmlNode* aNode, bool forceRegister);
    TQuorXMLNode* DocumentNode();
    void SetDocumentNode(TQuorXMLNode* node);
    const IXMLPlatformDocument& XMLDocument() const { return fXMLDocument; }
    bool MimeCoding() const { return fMimeCoding; }
    void SetMimeCoding(bool value) { fMimeCoding = value; }

private:
    friend class TQuorXMLNode;
    IXMLPlatformDocument fXMLDocument;
    std::unordered_map<_xmlNode*, TQuorXMLNode*> FNodes;
    bool fMimeCoding = false;
    bool fDestroying = false;
};

// One platform node. Made and owned by the node map; callers free one only through Remove.
class TQuorXMLNode : public TObject {
public:
    // A new element of that name in the owner's document, not yet in the tree.
    static TQuorXMLNode* Create(const QString& TagName, TQuorXMLDocument* owner);
    // Wraps an existing platform node.
    static TQuorXMLNode* RegisterWithXMLNode(_xmlNode* aNode, TQuorXMLDocument* owner);

    TQuorXMLNode(const TQuorXMLNode&) = delete;
    TQuorXMLNode& operator=(const TQuorXMLNode&) = delete;

    // Structure
    void Remove(bool finalRemove);
    void RemoveChild(TQuorXMLNode* aQuorXMLNode);
    void RemoveChildren();
    TQuorXMLNode* AppendChild(TQuorXMLNode* aQuorXMLNode);
    TQuorXMLNode* AppendChild(const QString& TagName, const QString& aNamespaceURI = QString(),
                              int Index = -1);
    TQuorXMLNode* AddChild(const QString& TagName, int Index = -1);
    TQuorXMLNode* InsertChild(TQuorXMLNode* aQuorXMLNode, int anIndex);
    TQuorXMLNode* CloneNode(bool Deep);
    ITQuorXMLNodeList GetElements(const QString& aTagName);
    ITQuorXMLNodeList GetElements(const QStringList& aTagNames);
    TQuorXMLNode* GetElementByTagName(const QString& aTagName);
    TQuorXMLNode* GetElementByTagNameorCreate(const QString& aTagName,
                                              const QString& aNamespaceURI = QString());
    TQuorXMLNode* GetParent();
    TQuorXMLNode* NextSibling();
    TQuorXMLNode* PreviousSibling();
    TQuorXMLNode* NextSibling(TNodeType aNodeType);
    TQuorXMLNode* PreviousSibling(TNodeType aNodeType);
    bool HasValidXMLNodeSet() const { return FXMLNode != nullptr; }
    bool HasChildren() const;
    ITQuorXMLNodeList GetChildren();
    ITQuorXMLNodeList Children() { return GetChildren(); }
    void UpdateChildren();
    TQuorXMLNode* GetChild(int index);
    int GetChildCount() const;
    int ChildCount() const { return GetChildCount(); }
    TQuorXMLNode* GetFirstChild();
    bool HasText() const;
    TQuorXMLNode* GetFirstAttribute();
    bool HasAttribute(const QString& attrName = QString()) const;
    void RemoveAttribute(const QString& attrName);

    // Properties
    QString Text() const;
    void SetText(const QString& value);
    // Appends a CDATA section child to this element.
    void AppendCDataSection(const QString& value);
    QString TagName() const;
    void SetTagName(const QString& value);
    QVariant NodeValue() const;
    void SetNodeValue(const QVariant& value);
    TNodeType NodeType() const;
    TQuorXMLDocument* Document() const { return FOwner; }
    _xmlNode* XMLNode() const { return FXMLNode; }
    void SetXMLNode(_xmlNode* value);
    void* Data() const { return FData; }
    void SetData(void* value) { FData = value; }

    // Generic attribute access
    QVariant GetAttribute(const QString& attrName) const;
    bool GetAttribute(const QString& attrName, QString& aValue) const;
    // Only an attribute of exactly that name counts.
    bool GetAttributeExact(const QString& attrName, QString& aValue) const;
    // Only an attribute of exactly that name counts; EConvertError for a non-integer text.
    bool GetAttribute(const QString& attrName, int32_t& aValue) const;
    bool GetAttribute(const QString& attrName, bool& aValue) const;
    bool GetAttribute(const QString& attrName, TGUID& aValue) const;
    void SetAttribute(const QString& attrName, const QVariant& aValue);

    // Typed attribute families: plain, throwing, with a variable, with a default, setter.
#define KARVELL_XML_ATTR_FAMILY(Name, Type)                                                   \
    Type Get##Name##Attribute(const QString& attrName) const;                                 \
    Type Get##Name##AttributeThrowing(const QString& attrName, bool throwIfAttributeNotFound) \
        const;                                                                                \
    bool Get##Name##Attribute(const QString& attrName, Type& aValue) const;                   \
    Type Get##Name##AttributeDef(const QString& attrName, const Type& aDefault) const;

    KARVELL_XML_ATTR_FAMILY(Sing, float)
    KARVELL_XML_ATTR_FAMILY(Doub, double)
    KARVELL_XML_ATTR_FAMILY(Int, int32_t)
    KARVELL_XML_ATTR_FAMILY(Int16, int16_t)
    KARVELL_XML_ATTR_FAMILY(Byte, uint8_t)
    KARVELL_XML_ATTR_FAMILY(Bool, bool)
    KARVELL_XML_ATTR_FAMILY(Text, QString)
    KARVELL_XML_ATTR_FAMILY(Date, TDateTime)
    KARVELL_XML_ATTR_FAMILY(DateTime, TDateTime)
#undef KARVELL_XML_ATTR_FAMILY

    void SetSingAttribute(const QString& attrName, float aValue, int aDigits = 6);
    void SetDoubAttribute(const QString& attrName, double aValue, int ADigits = 12);
    void SetIntAttribute(const QString& attrName, int32_t aValue);
    void SetInt16Attribute(const QString& attrName, int16_t aValue);
    void SetByteAttribute(const QString& attrName, uint8_t aValue);
    void SetBoolAttribute(const QString& attrName, bool aValue);
    void SetTextAttribute(const QString& attrName, const QString& aValue);
    void SetDateAttribute(const QString& attrName, TDateTime aValue);
    void SetDateTimeAttribute(const QString& attrName, TDateTime aValue);

    bool GetInt64Attribute(const QString& attrName, int64_t& aValue) const;
    void SetInt64Attribute(const QString& attrName, int64_t aValue);

    // "YYYY-MM-DD HH:MM:SS"; an impossible date or time raises EConvertError.
    TDateTime GetDateTimeAttributeFixedFormat(const QString& attrName) const;
    bool GetDateTimeAttributeFixedFormat(const QString& attrName, TDateTime& aValue) const;
    TDateTime GetDateTimeAttributeFixedFormatThrowing(const QString& attrName,
                                                      bool throwIfAttributeNotFound) const;
    void SetDateTimeAttributeFixedFormat(const QString& attrName, TDateTime aValue);

    // A present attribute that is no braced GUID raises EConvertError.
    TGUID GetGUIDAttribute(const QString& attrName) const;
    bool GetGUIDAttribute(const QString& attrName, TGUID& aValue) const;
    TGUID GetGUIDAttributeThrowing(const QString& attrName, bool throwIfAttributeNotFound) const;
    void SetGUIDAttribute(const QString& attrName, const TGUID& aValue);

    // Base64 of the text's ANSI bytes, CR LF after every 76 characters.
    QString GetMimeTextAttribute(const QString& attrName) const;
    void SetMimeTextAttribute(const QString& attrName, const QString& aValue);
    // The bytes of a stored short string: attrName holds its text, attrName + "_MIME" its base64.
    QByteArray GetDecodedMimeAttribute(const QString& attrName) const;
    void SetAndEncodeMimeAttribute(const QString& attrName, const QByteArray& aValue);
    // A price: strips the currency marker waehr (or the euro sign for "EUR"), reads German
    // number text.
    bool GetkfmSingAttribute(const QString& name, const QByteArray& waehr, float& value) const;

private:
    friend class TQuorXMLDocument;
    TQuorXMLNode(_xmlNode* aNode, TQuorXMLDocument* owner);
    ~TQuorXMLNode() override;

    // The attribute's raw value with the value escape undone; False when absent.
    bool ReadAttr(const QString& attrName, QString& value) const;
    void WriteAttr(const QString& attrName, const QString& value);
    TQuorXMLNode* Wrap(_xmlNode* node) const;
    void DropChildList();

    _xmlNode* FXMLNode = nullptr;
    _xmlNode* FHostNode = nullptr;
    TQuorXMLDocument* FOwner = nullptr;
    std::shared_ptr<TQuorXMLNodeListInt> FChildren;
    void* FData = nullptr;
};

class TQuorXMLNeu;
// The caller's repair hook: may change the text of a file that failed to load; True retries.
using TOnXmlLoadError = std::function<bool(TStringList& xmlText)>;

// The framework's XML file object.
class TQuorXMLNeu : public TObject {
public:
    // Loads an existing file (raising when broken), else a new document with the root.
    TQuorXMLNeu(const QString& aFileName, const QString& aRootName, const QString& aEncoding,
                TOnXmlLoadError aOnXmlLoadError = nullptr);
    // Loads an existing file; a file that does not load in silent mode is moved aside to
    // "<name>.err" and a new "UTF-16" document with the root is made.
    TQuorXMLNeu(const QString& aFileName, const QString& aRootName, bool aTrySilentLoad);
    // A document read silently from the stream.
    TQuorXMLNeu(TStream& aStream, const QString& aEncoding);
    static std::unique_ptr<TQuorXMLNeu> CreateNew(const QString& aFileName,
                                                  const QString& aRootName,
                                                  const QString& aEncoding, bool aDoPrettyPrint);
    static std::unique_ptr<TQuorXMLNeu> CreateNewDTD(const QString& aFileName,
                                                     const QString& aRootName,
                                                     const QString& aEncoding);
    TQuorXMLNeu(const TQuorXMLNeu&) = delete;
    TQuorXMLNeu& operator=(const TQuorXMLNeu&) = delete;
    ~TQuorXMLNeu() override;

    bool LoadFromFile(const QString& aFileName, bool silent);
    bool LoadFromStream(TStream& aStream, bool silent);
    bool LoadXMLData(const QString& aXML, bool ASilent);
    bool SaveToFile(const QString& aFileName = QString(), bool silent = false,
                    bool formatXml = false);
    void SaveToStream(TStream& aStream);

    virtual void assign(TQuorXMLNeu& sourceXML);
    virtual std::unique_ptr<TQuorXMLNeu> clone();

    // Deletes the first line holding "<!DOCTYPE"; answers True in every case.
    static bool XMLHandleDTDError(TStringList& xmlText);

    TQuorXMLDocument* Document() const { return fQuorDocument.get(); }
    TQuorXMLNode* DocumentNode() const;
    void SetDocumentNode(TQuorXMLNode* node);
    IXMLPlatformDocument XMLDocument() const { return FXMLDocument; }
    bool DoPrettyPrint() const { return fDoPrettyPrint; }
    void SetDoPrettyPrint(bool value);
    QString Encoding() const;
    void SetEncoding(const QString& value);
    bool MimeCoding() const;
    void SetMimeCoding(bool value);
    QString FileName() const { return fFileName; }
    bool Active() const;
    void SetActive(bool value);
    bool FileParsed() const { return fFileParsed; }
    bool SaveToFileWithTmpAndBackup() const { return fSaveToFileWithTmpAndBackup; }
    void SetSaveToFileWithTmpAndBackup(bool value) { fSaveToFileWithTmpAndBackup = value; }
    std::unique_ptr<TStringList> XMLText() const;
    void SetXMLText(const TStringList& lines);
    const TOnXmlLoadError& OnXmlLoadError() const { return fOnXmlLoadError; }
    void SetOnXmlLoadError(TOnXmlLoadError value) { fOnXmlLoadError = std::move(value); }

private:
    TQuorXMLNeu();
    void NewPlatformDocument(const QString& encoding);
    void NewDocumentWithRoot(const QString& aRootName, const QString& aEncoding);
    void ReplaceNodeMap();
    bool RepairCheck(TStringList& text);

    IXMLPlatformDocument FXMLDocument;
    std::unique_ptr<TQuorXMLDocument> fQuorDocument;
    QString fFileName;
    bool fFileParsed = false;
    TOnXmlLoadError fOnXmlLoadError;
    bool fDoPrettyPrint = true;
    bool fSaveToFileWithTmpAndBackup = false;
};
