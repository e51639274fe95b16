#pragma once
// QuorXmlSax: the SAX reader base for large XML files, the streaming writer that builds XML
// text without a tree, attribute name/value lists for it, and readers of attribute texts.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Guid.h"
#include "platform/rtl/Streams.h"
#include "storage/xml/IInterfaceTools.h"

// ---- reader -------------------------------------------------------------------------------

// The position of the parser, as the events see it.
class TSaxLocator {
public:
    TSaxLocator(int line, int column) : fLine(line), fColumn(column) {}
    int lineNumber() const { return fLine; }
    int columnNumber() const { return fColumn; }

private:
    int fLine;
    int fColumn;
};

// The attributes of a start-of-element event, by index. A value read through the parser is
// held as the parser's UTF-8 bytes and made a text when first asked for; a copy of the list
// holds texts only, so that it outlives the event.
class TSaxAttributes {
public:
    TSaxAttributes() = default;
    TSaxAttributes(const TSaxAttributes& other) { *this = other; }
    TSaxAttributes& operator=(const TSaxAttributes& other);

    int length() const { return fCount; }
    const QString& getQName(int index) const {
        const Item& item = At(index);
        return item.name ? *item.name : item.ownName;
    }
    const QString& getValue(int index) const;
    // The value of the attribute with exactly that name, empty when absent.
    QString getValueFromQName(const QString& name) const;

    void Clear() { fCount = 0; }
    void Add(QString name, QString value);
    // The name and the bytes must stay valid until the next Clear or Add. Inline: the parser
    // adds every attribute of every element through it.
    void AddUtf8(const QString& name, const char* value, qsizetype size) {
        Item& item = Next();
        item.name = &name;
        item.raw = value;
        item.rawSize = size;
        item.converted = false;
    }

private:
    struct Item {
        const QString* name = nullptr;  // the parser's, else ownName
        QString ownName;
        mutable QString value;
        const char* raw = nullptr;
        qsizetype rawSize = 0;
        mutable bool converted = true;
    };
    const Item& At(int index) const;
    Item& Next() {
        if (fCount == fMade) {
            fItems.emplace_back();
            ++fMade;
        }
        return fItems[size_t(fCount++)];
    }
    std::vector<Item> fItems;  // kept between events so that their texts are reused
    int fCount = 0;
    int fMade = 0;  // fItems.size()
};

enum class TTextLineBreakStyle { tlbsLF, tlbsCRLF };

// Base of every event reader: override the events you need; each answers 0 for success (any
// other answer or an exception ends the parse).
class TQuorBaseSaxReader : public TNoRefCountedObject {
public:
    explicit TQuorBaseSaxReader(const QString& filename);
    // The stream stays the caller's.
    explicit TQuorBaseSaxReader(TStream* stream);
    ~TQuorBaseSaxReader() override;

    // Parses the stream (from its start), then the file when it exists. Malformed XML raises
    // Exception "Cannot read xml stream: <error>" or "Cannot open file "<name>": <error>".
    void Parse();
    const QString& ParserErrors() const { return fFatalError; }
    // Where the document stopped being well-formed (0 when it did not, or nobody knows).
    int ErrorLine() const { return fErrorLine; }
    int ErrorColumn() const { return fErrorColumn; }
    void ResetSource();

    virtual int notationDecl(const QString& name, const QString& publicId, const QString& systemId);
    virtual int unparsedEntityDecl(const QString& name, const QString& publicId,
                                   const QString& systemId, const QString& notationName);
    virtual int putDocumentLocator(const TSaxLocator& locator);
    virtual int startDocument();
    virtual int endDocument();
    virtual int startPrefixMapping(const QString& prefix, const QString& uri);
    virtual int endPrefixMapping(const QString& prefix);
    virtual int startElement(const QString& namespaceURI, const QString& localName,
                             const QString& qName, const TSaxAttributes& attributes);
    virtual int endElement(const QString& namespaceURI, const QString& localName,
                           const QString& qName);
    virtual int characters(const QString& text);
    virtual int ignorableWhitespace(const QString& text);
    virtual int processingInstruction(const QString& target, const QString& data);
    virtual int skippedEntity(const QString& name);
    virtual int error(const TSaxLocator* locator, const QString& message, int code);
    // Keeps the message with "(line N, col M)" appended directly.
    virtual int fatalError(const TSaxLocator* locator, const QString& message, int code);
    virtual int ignorableWarning(const TSaxLocator* locator, const QString& message, int code);
    virtual void SetFilename(const QString& name);
    // Text-collection mode: the whole text of an element at its end.
    virtual void ElementText(const QString& qName, const QString& text);

protected:
    // The line the parser has reached, for messages of events; 0 outside a parse.
    int CurrentLineNumber() const;

    // A reader that reads no text clears this before Parse: text runs are then skipped by
    // the parser, and characters and ignorableWhitespace are not called.
    bool fReadsText = true;
    bool fDoTextOnEndElement = false;
    TTextLineBreakStyle fTextLineBreakStyle = TTextLineBreakStyle::tlbsLF;
    QString fFileName;
    TStream* fStream = nullptr;
    QString fFatalError;
    int fErrorLine = 0;
    int fErrorColumn = 0;

private:
    friend struct SaxBridge;
    std::vector<std::unique_ptr<QString>> fTextStack;
    void* fParserContext = nullptr;
};

// True when a full parse of the file raises nothing (a missing file included); otherwise the
// exception's message.
bool IsWellFormedXmlFile(const QString& filename, QString& message);

// ---- writer -------------------------------------------------------------------------------

struct TAttributeNameValuePair {
    QString Name;
    QString Value;

    TAttributeNameValuePair() = default;
    TAttributeNameValuePair(const QString& aName, const QString& aValue);
    TAttributeNameValuePair(const QString& aName, const char* aValue);
    TAttributeNameValuePair(const QString& aName, int32_t aValue);
    TAttributeNameValuePair(const QString& aName, uint8_t aValue);
    TAttributeNameValuePair(const QString& aName, bool aValue);
    TAttributeNameValuePair(const QString& aName, float aValue);
    TAttributeNameValuePair(const QString& aName, double aValue);
    TAttributeNameValuePair(const QString& aName, long double aValue);
    TAttributeNameValuePair(const QString& aName, const TGUID& aValue);
};

// Attribute pairs in the order of addition.
class TAttributeNameValueList : public TObject {
public:
    // With IgnoreDefaultAttributeValues a value "", "0.0", "0" or "false" is not added.
    void Add(const TAttributeNameValuePair& aPair);
    void Add(const QString& aName, const QString& aValue);
    bool IgnoreDefaultAttributeValues() const { return fIgnoreDefaultAttributeValues; }
    void SetIgnoreDefaultAttributeValues(bool value) { fIgnoreDefaultAttributeValues = value; }
    int Count() const { return int(fItems.size()); }
    const TAttributeNameValuePair& operator[](int index) const { return fItems.at(size_t(index)); }
    void Clear() { fItems.clear(); }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    std::vector<TAttributeNameValuePair> fItems;
    bool fIgnoreDefaultAttributeValues = false;
};

enum class TStandalone { ignore, yes, no };

class TQuorEventWriterBase : public TObject {
public:
    virtual void WriteStartElement(const QString& sName) = 0;
    virtual void WriteStartElement(const QString& sName,
                                   const TAttributeNameValueList& attributes) = 0;
    virtual void WriteText(const QString& text) = 0;
    virtual void WriteCData(const QString& text) = 0;
    virtual void WriteEmptyElement(const QString& sName) = 0;
    virtual void WriteEmptyElement(const QString& sName, const TAttributeNameValuePair& aPair) = 0;
    virtual void WriteEmptyElement(const QString& sName,
                                   const TAttributeNameValueList& attributes) = 0;
    virtual void WriteEndElement(bool doLineBreak = false) = 0;
    virtual void WriteTextElement(const QString& sName, double aDouble) = 0;
    virtual void WriteTextElement(const QString& sName, uint8_t aByte) = 0;
    virtual void WriteTextElement(const QString& sName, bool aBool) = 0;
    virtual void WriteTextElement(const QString& sName, const QString& aText) = 0;
    virtual void WriteTextElement(const QString& sName, const QString& aText,
                                  const TAttributeNameValueList& attributes) = 0;
};

// Appends tags, attributes, text and CDATA to a text buffer in call order. A start tag is
// held back until the next event so that an element ended at once becomes "<name/>".
class TQuorEventWriter : public TQuorEventWriterBase {
public:
    struct tStartElementInfo {
        bool StartElementWritten = true;
        QString StartElementBuffer;
        bool StartElementUseIndent = false;
        int StartElementInitialIndentLevel = 0;
        bool StartElementUseLineBreak = false;
        void Assign(const tStartElementInfo& anInfo) { *this = anInfo; }
    };

    TQuorEventWriter() = default;
    TQuorEventWriter(const TQuorEventWriter&) = delete;
    TQuorEventWriter& operator=(const TQuorEventWriter&) = delete;
    // Ends every open element into the buffer first.
    ~TQuorEventWriter() override;

    void WriteStartElement(const QString& sName) override;
    void WriteStartElement(const QString& sName,
                           const TAttributeNameValueList& attributes) override;
    void WriteText(const QString& text) override;
    // "]]>" inside the text is split over two sections.
    void WriteCData(const QString& text) override;
    void WriteEmptyElement(const QString& sName) override;
    void WriteEmptyElement(const QString& sName, const TAttributeNameValuePair& aPair) override;
    void WriteEmptyElement(const QString& sName,
                           const TAttributeNameValueList& attributes) override;
    // EInvalidOperation "Stack empty" with no open element.
    void WriteEndElement(bool doLineBreak = false) override;
    void WriteTextElement(const QString& sName, double aDouble) override;
    void WriteTextElement(const QString& sName, uint8_t aByte) override;
    void WriteTextElement(const QString& sName, bool aBool) override;
    void WriteTextElement(const QString& sName, const QString& aText) override;
    void WriteTextElement(const QString& sName, const QString& aText,
                          const TAttributeNameValueList& attributes) override;

    QString Indentation(int level) const;
    QString Indentation() const { return Indentation(IndentationLevel()); }
    int IndentationLevel() const { return int(fElementStack.size()); }
    void WriteDeclaration(const QString& aVersion, const QString& aEncoding = QString(),
                          TStandalone aStandalone = TStandalone::ignore);
    void AddAttributeToCurrentElement(const TAttributeNameValuePair& aPair);
    void Flush();
    void Clear();
    void ClearBuffer() { fBuffer.clear(); }
    // Closes a start tag still open (as an open tag) and returns the text so far.
    const QString& Buffer();

    bool UseIndent() const { return fUseIndent; }
    void SetUseIndent(bool value) { fUseIndent = value; }
    bool UseLineBreak() const { return fUseLineBreak; }
    void SetUseLineBreak(bool value) { fUseLineBreak = value; }
    bool OnlySpecialCharsAsEntities() const { return fOnlySpecialCharsAsEntities; }
    void SetOnlySpecialCharsAsEntities(bool value) { fOnlySpecialCharsAsEntities = value; }
    // On: tab, LF and CR are written as "&#9;", "&#10;" and "&#13;" so that they read back as
    // they were, and the other characters below 0x20, which no XML document may hold, are
    // left out and counted. Off (the default): written as they are.
    bool ControlCharsAsReferences() const { return fControlCharsAsReferences; }
    void SetControlCharsAsReferences(bool value) { fControlCharsAsReferences = value; }
    int DroppedControlChars() const { return fDroppedControlChars; }
    int InitialIndentLevel() const { return fInitialIndentLevel; }
    void SetInitialIndentLevel(int value) { fInitialIndentLevel = value; }
    int DoubleAccuracy() const { return fDoubleAccuracy; }
    void SetDoubleAccuracy(int value) { fDoubleAccuracy = value; }

private:
    void ClosePendingStartTag(bool ending);
    QString Escaped(const QString& text);

    QString fBuffer;
    std::vector<QString> fElementStack;
    bool fUseIndent = false;
    bool fUseLineBreak = false;
    bool fOnlySpecialCharsAsEntities = false;
    bool fControlCharsAsReferences = false;
    int fDroppedControlChars = 0;
    int fInitialIndentLevel = 0;
    tStartElementInfo fPendingElementRec;
    tStartElementInfo fNextElementRec;
    int fDoubleAccuracy = 6;
};

// Readers of attribute texts delivered by the SAX reader.
class tAttributeReaderTools {
public:
    static double ReadDouble(const QString& aValue);
    static bool ReadBoolean(const QString& aValue);
    // Braced GUID text; EConvertError for malformed contents; all-zero otherwise.
    static TGUID ReadGuid(const QString& aValue);
    static uint8_t ReadByte(const QString& aValue);
    static int32_t ReadInteger(const QString& aValue);
    static uint32_t ReadUnsignedInteger(const QString& aValue);
    static int32_t ReadColor(const QString& aValue);
};

// A chaining front end over the writer.
class TFluentXMLBuilder : public TObject {
public:
    TFluentXMLBuilder();
    TFluentXMLBuilder& Declaration(const QString& aVersion, const QString& aEncoding);
    TFluentXMLBuilder& AddChild(const QString& aName);
    TFluentXMLBuilder& AddChild(const QString& aName, const QString& aText);
    TFluentXMLBuilder& AddSibling(const QString& aName);
    TFluentXMLBuilder& AddSibling(const QString& aName, const QString& aText);
    TFluentXMLBuilder& SetAttrib(const QString& aName, const QString& aValue);
    TFluentXMLBuilder& Up();
    QString Build();

private:
    std::unique_ptr<TQuorEventWriter> fWriter;
};
