#pragma once
// TStammXmlAnalyser: reads a master-data XML document in one streaming pass into entries and
// writes the whole document back from them. The owning file names the root element, the
// entry element and its key attribute, creates the entries and gives the grouping
// selectors; each entry reads and writes its own element and children.
//
// A document the analyser cannot take whole is marked: ParseFailed() with the reason when
// the parse broke off, the root element had another name, or an entry element lacked its
// key. Writing such a document would lose what was not read, so the file refuses to.

#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "masterdata/core/StammXmlFilter.h"
#include "masterdata/core/StammXmlIF.h"
#include "storage/xml/QuorXmlSax.h"

class tElementInfo {
public:
    IStammXmlEntryPtr Entry;
    TStringDictionary Attributes;
    QString QName;
    QString Text;
    int32_t Ebene = 0;

    void Reset(bool aResetEntry);
    void TriggerIfSet();
};

class TStammXmlAnalyser : public TQuorBaseSaxReader {
public:
    TStammXmlAnalyser(const QString& filename, IStammXmlFile* stammXml);
    TStammXmlAnalyser(TStream* stream, IStammXmlFile* stammXml);
    ~TStammXmlAnalyser() override;

    // Builds the lists when a parse is due. Errors of the document raise (with element and
    // line) and leave ParseFailed set.
    void Analyse();
    void RequestReparse(TStream* aStream, const QString& aFilename);
    bool NeedsReAnalyse() const { return fNeedsReAnalyse; }
    // The whole document from the list of all entries.
    QString GetDocument();
    // Characters below 0x20 other than tab, LF and CR left out by the last GetDocument.
    int DroppedControlChars() const { return fDroppedControlChars; }

    bool ParseFailed() const { return !fParseError.isEmpty(); }
    const QString& ParseError() const { return fParseError; }
    void ClearParseError() { fParseError.clear(); }

    // Lists (nil selector: all entries).
    void AddFilterEntry(const IFilterSelectorPtr& aFilter, const IStammXmlEntryPtr& anEntry,
                        bool aForceInsert);
    bool DeleteFilterEntry(const IFilterSelectorPtr& aFilter, int32_t aSnr);
    void WriteFilterEntry(const IFilterSelectorPtr& aFilter, int32_t aSnr,
                          const IStammXmlEntryPtr& anEntry);
    IStammXmlEntryPtr ReadFilterEntry(const IFilterSelectorPtr& aFilter, int32_t aSnr);
    IStammXmlEntryPtr FindFilterEntry(const IFilterSelectorPtr& aFilter,
                                      const QString& aKeyOrWildcard, int32_t& aLastEnt);
    int32_t GetFilterEntrySnr(const IFilterSelectorPtr& aFilter, const IStammXmlEntryPtr& anEntry);
    int32_t GetFilterListCount(const IFilterSelectorPtr& aFilter);
    void SortEntries();
    // Forgets every list (a parse or a file change builds them anew).
    void ClearLists() { fFilterToEntryListDict.clear(); }

    const TStringDictionary& RootAttributes() const { return fRootAttributes; }
    TStringDictionary& RootAttributes() { return fRootAttributes; }
    bool EnableLastFilterApply() const { return fEnableLastFilterApply; }
    void SetEnableLastFilterApply(bool value) { fEnableLastFilterApply = value; }
    // The file name parsed (empty for a stream).
    const QString& FileName() const { return fFileName; }

    int startElement(const QString& namespaceURI, const QString& localName, const QString& qName,
                     const TSaxAttributes& attributes) override;
    int endElement(const QString& namespaceURI, const QString& localName,
                   const QString& qName) override;
    int characters(const QString& text) override;
    // The parser's message with its line, and the element last started.
    int fatalError(const TSaxLocator* locator, const QString& message, int code) override;

private:
    tFilterCacheInfo* ListOf(const IFilterSelectorPtr& aFilter);
    tFilterCacheInfo& CreateListOf(const IFilterSelectorPtr& aFilter);
    void CheckFile();
    int EventFailed(const QString& qName, const std::exception* e);
    void MarkBadDocument(const QString& reason);

    std::vector<std::pair<IFilterSelectorPtr, std::unique_ptr<tFilterCacheInfo>>>
        fFilterToEntryListDict;
    bool fContainsRoot = false;
    bool fIsInsidePrimaryElement = false;
    bool fNeedsReAnalyse = true;
    IStammXmlFile* fStammXml;
    tElementInfo fElementInfo;
    TStringDictionary fRootAttributes;
    bool fEnableLastFilterApply = false;
    int32_t fElemEbene = 0;
    // Names asked of the file once per parse.
    QString fRootName;
    QString fPrimaryName;
    QString fKeyName;
    std::vector<IFilterSelectorPtr> fSelectors;
    QString fParseError;
    QString fFirstElementName;
    QString fLastElementName;
    int fDroppedControlChars = 0;
};
