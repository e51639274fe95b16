/*
 * Reads an XML document of filter elements and entries into lists of entry objects and writes the
 * lists back as XML. Analyse takes element names and selectors from the IStammXmlFile object, then
 * parses. startElement creates an entry for a primary element and adds it to the list under the
 * null filter and, on a match, to the list of the last selector. Content arrives late:
 * fElementInfo collects one element and passes it to its entry at the next start or end tag.
 * Structural errors go to fParseError while parsing continues; exceptions in the start and end
 * handlers go to fFatalError.
 */
#include "masterdata/core/StammXmlAnalyser.h"

#include "platform/rtl/AbstractError.h"
#include "platform/rtl/SysUtils.h"
#include "storage/files/NetDialogTriggeringTask.h"

// With false, Entry survives, so the child elements that follow are still delivered to the same
// entry object.
void tElementInfo::Reset(bool aResetEntry) {
    QName.clear();
    Text.clear();
    Ebene = 0;
    Attributes.Clear();
    if (aResetEntry) Entry.reset();
}

// Delivers an element once its text is known, which is at the next tag. For <a>x<b>y</b></a>
// inside an entry, the start of b delivers a with "x", and the end of b delivers b with "y". Does
// nothing until a first entry exists.
void tElementInfo::TriggerIfSet() {
    if (!Entry) return;
    Entry->ReadElement(QName, Text, Attributes, Ebene);
    Reset(false);
}

TStammXmlAnalyser::TStammXmlAnalyser(const QString& filename, IStammXmlFile* stammXml)
    : TQuorBaseSaxReader(filename), fStammXml(stammXml) {}

TStammXmlAnalyser::TStammXmlAnalyser(TStream* stream, IStammXmlFile* stammXml)
    : TQuorBaseSaxReader(stream), fStammXml(stammXml) {}

TStammXmlAnalyser::~TStammXmlAnalyser() = default;

// Only stores the new source; the next Analyse reads it, so aStream must still be alive then.
// ResetSource runs first so that it acts on the old source and not on the values set here.
void TStammXmlAnalyser::RequestReparse(TStream* aStream, const QString& aFilename) {
    ResetSource();
    fFileName = aFilename;
    fStream = aStream;
    fNeedsReAnalyse = true;
}

namespace {

// The name the file gives, checked: an abstract operation and an empty answer each have their
// own text.
template <typename Ask>
QString CheckedName(Ask ask, const char* operation, bool mayBeAbstract) {
    QString name;
    try {
        name = ask();
    } catch (const EAbstractError&) {
        // Without mayBeAbstract the original exception passes on unchanged; otherwise its text is
        // replaced by one that names the operation.
        if (!mayBeAbstract) throw;
        throw EAbstractError(QLatin1String(operation) + QStringLiteral("() is not implemented."));
    }
    if (name.isEmpty())
        throw Exception(QLatin1String(operation) + QStringLiteral("() returns an empty string."));
    return name;
}

}  // namespace

// Checks what the file object supplies and caches it for the handlers, so that startElement can
// rely on non-null selectors and non-empty names.
void TStammXmlAnalyser::CheckFile() {
    // The entry made here is discarded; the call just proves that the factory works before any
    // parsing starts.
    if (!fStammXml->CreateEntry())
        throw Exception(QStringLiteral(
            "TStammXmlBaseFile: Fatal bug: Factory method CreateEntry() returned nil"));
    fSelectors.clear();
    const int32_t n = fStammXml->GetFilterCount();
    for (int32_t i = 0; i < n; ++i) {
        IFilterSelectorPtr s = fStammXml->GetFilterKey(i);
        if (!s) throw Exception(QStringLiteral("Filter with id \"%1\" is not assigned.").arg(i));
        fSelectors.push_back(std::move(s));
    }
    fRootName =
        CheckedName([&] { return fStammXml->GetRootElementName(); }, "GetRootElementName", true);
    fPrimaryName = CheckedName([&] { return fStammXml->GetPrimaryElementName(); },
                               "GetPrimaryElementName", true);
    fKeyName = CheckedName([&] { return fStammXml->GetPrimaryElementAttributeName(); },
                           "GetPrimaryElementAttributeName", false);
}

void TStammXmlAnalyser::Analyse() {
    if (!fNeedsReAnalyse) return;
    // Cleared before the work starts, so a parse that fails is not repeated by the next call; the
    // flag has to be set again first, as RequestReparse does.
    fNeedsReAnalyse = false;
    fFilterToEntryListDict.clear();
    fContainsRoot = false;
    fIsInsidePrimaryElement = false;
    fParseError.clear();
    fFirstElementName.clear();
    fLastElementName.clear();
    // A parse that broke off must not leave its depth or its last entry to the next one.
    fElemEbene = 0;
    fElementInfo.Reset(true);
    // Must come before Parse, because the handlers compare against the names and selectors it
    // loads.
    CheckFile();
    try {
        if (!fStream && !fFileName.isEmpty()) RaiseIfFolder(fFileName);
        Parse();
    } catch (const Exception& e) {
        // The entries read before the failure stay in the lists, so these need the same mark as
        // after a full parse.
        for (auto& item : fFilterToEntryListDict) item.second->MarkForRebuild();
        fElementInfo.Reset(true);
        fParseError = e.Message();
        throw;
    }
    // startElement adds an entry to its lists before the entry has received any element, so
    // whatever a list derived from the entry at that time may be out of date now.
    for (auto& item : fFilterToEntryListDict) item.second->MarkForRebuild();
}

// The base call comes first because the element name is appended to the text in fFatalError. The
// name is that of the last element started, which may already be closed.
int TStammXmlAnalyser::fatalError(const TSaxLocator* locator, const QString& message, int code) {
    TQuorBaseSaxReader::fatalError(locator, message, code);
    if (!fLastElementName.isEmpty())
        fFatalError += QStringLiteral(" (element \"%1\")").arg(fLastElementName);
    return 0;
}

void TStammXmlAnalyser::MarkBadDocument(const QString& reason) {
    // The first reason wins. If an entry is refused for its missing key, its children are reported
    // as elements outside the entries, and those later messages must not hide the cause.
    if (!fParseError.isEmpty()) return;
    const QString name = fFileName.isEmpty() ? QStringLiteral("xml stream") : fFileName;
    // Both values go into one arg call, so a percent sign in the file name is not taken for a
    // placeholder.
    fParseError = QStringLiteral("Document \"%1\" was not read whole: %2.").arg(name, reason);
}

// Turns an exception into a message and the return value 1, where the handlers otherwise return 0,
// so that it does not travel through the parser. A null e stands for an exception not derived from
// std::exception; the dynamic_cast then yields null as well.
int TStammXmlAnalyser::EventFailed(const QString& qName, const std::exception* e) {
    QString message = e ? QString::fromUtf8(e->what()) : QStringLiteral("Unknown error");
    if (auto* ex = dynamic_cast<const Exception*>(e)) message = ex->Message();
    fFatalError =
        QStringLiteral("%1 (element \"%2\", line %3)").arg(message, qName).arg(CurrentLineNumber());
    return 1;
}

int TStammXmlAnalyser::startElement(const QString&, const QString&, const QString& qName,
                                    const TSaxAttributes& attributes) {
    try {
        // Counted before any early return, since endElement decrements for ignored elements too.
        // The document element has level 1.
        ++fElemEbene;
        fElementInfo.TriggerIfSet();
        const bool documentElement = fFirstElementName.isEmpty();
        if (documentElement) fFirstElementName = qName;
        fLastElementName = qName;
        IStammXmlEntryPtr created;
        // Inside an entry these checks are skipped, so a child that shares its name with a filter
        // element is treated as entry data.
        if (!fIsInsidePrimaryElement) {
            if (!fContainsRoot && SameXmlName(qName, fRootName)) {
                fRootAttributes.Clear();
                for (int i = 0; i < attributes.length(); ++i)
                    fRootAttributes.Set(attributes.getQName(i), attributes.getValue(i));
                fContainsRoot = true;
                return 0;
            }
            // A wrong document element is recorded but does not stop the parse; Analyse then
            // returns normally and fParseError holds the reason.
            if (documentElement) {
                MarkBadDocument(QStringLiteral("root element \"%1\" expected, found \"%2\"")
                                    .arg(fRootName, qName));
                return 0;
            }
            for (const IFilterSelectorPtr& s : fSelectors)
                if (SameXmlName(s->GetElementName(), qName)) {
                    // The first selector with this element name decides. A negative index leaves
                    // its match untouched.
                    const int32_t i = s->GetAttributeIndex(attributes);
                    if (i >= 0) s->SetFilterMatch(attributes, i);
                    return 0;
                }
            if (!SameXmlName(qName, fPrimaryName)) {
                MarkBadDocument(QStringLiteral("element \"%1\" outside the entries (line %2)")
                                    .arg(qName)
                                    .arg(CurrentLineNumber()));
                return 0;
            }
            bool hasKey = false;
            // Tests only that the key attribute is present; its value is not looked at.
            for (int i = 0; i < attributes.length() && !hasKey; ++i)
                hasKey = SameXmlName(attributes.getQName(i), fKeyName);
            if (!hasKey) {
                MarkBadDocument(QStringLiteral("element \"%1\" without \"%2\" (line %3)")
                                    .arg(qName, fKeyName)
                                    .arg(CurrentLineNumber()));
                return 0;
            }
            fIsInsidePrimaryElement = true;
            // The last selector stands for the innermost filter level, as GetDocument nests them
            // by index. It is null if the file has no filters, and the entry then goes to the null
            // filter's list alone.
            IFilterSelectorPtr last = fSelectors.empty() ? nullptr : fSelectors.back();
            created = fStammXml->CreateEntry();
            if (fEnableLastFilterApply) fStammXml->ApplyLastFilter(last, created);
            AddFilterEntry(last, created, false);
        }
        fElementInfo.Reset(false);
        // Child elements create nothing, so Entry keeps pointing to the entry whose start tag came
        // before them.
        if (created) fElementInfo.Entry = created;
        fElementInfo.QName = qName;
        fElementInfo.Ebene = fElemEbene;
        // The parser refuses an element that names an attribute twice.
        for (int i = 0; i < attributes.length(); ++i)
            fElementInfo.Attributes.AddUnique(attributes.getQName(i), attributes.getValue(i));
        return 0;
    } catch (const std::exception& e) {
        return EventFailed(qName, &e);
    } catch (...) {
        return EventFailed(qName, nullptr);
    }
}

int TStammXmlAnalyser::endElement(const QString&, const QString&, const QString& qName) {
    try {
        // Delivers the pending element before the flag below changes, so the last element of an
        // entry still reaches it.
        fElementInfo.TriggerIfSet();
        --fElemEbene;
        if (fIsInsidePrimaryElement && SameXmlName(qName, fPrimaryName)) {
            fIsInsidePrimaryElement = false;
        } else if (!fIsInsidePrimaryElement) {
            // Picks the first selector by name, just as startElement does, so the match that was
            // set there is the one cleared.
            for (const IFilterSelectorPtr& s : fSelectors)
                if (SameXmlName(s->GetElementName(), qName)) {
                    s->ClearFilterMatch();
                    break;
                }
        }
        return 0;
    } catch (const std::exception& e) {
        return EventFailed(qName, &e);
    } catch (...) {
        return EventFailed(qName, nullptr);
    }
}

int TStammXmlAnalyser::characters(const QString& text) {
    // Appends, because a SAX parser may hand over one run of text in several calls. Text before
    // the first entry is dropped.
    if (fElementInfo.Entry) fElementInfo.Text += text;
    return 0;
}

// ---- lists ------------------------------------------------------------------------------------

tFilterCacheInfo* TStammXmlAnalyser::ListOf(const IFilterSelectorPtr& aFilter) {
    // A linear search by selector; the null selector is a valid key and stands for the list of all
    // entries.
    for (auto& item : fFilterToEntryListDict)
        if (item.first == aFilter) return item.second.get();
    return nullptr;
}

tFilterCacheInfo& TStammXmlAnalyser::CreateListOf(const IFilterSelectorPtr& aFilter) {
    if (tFilterCacheInfo* list = ListOf(aFilter)) return *list;
    // The list is held by unique_ptr, so references to it stay valid when the container grows.
    fFilterToEntryListDict.emplace_back(aFilter, std::make_unique<tFilterCacheInfo>());
    return *fFilterToEntryListDict.back().second;
}

void TStammXmlAnalyser::AddFilterEntry(const IFilterSelectorPtr& aFilter,
                                       const IStammXmlEntryPtr& anEntry, bool aForceInsert) {
    CreateListOf(nullptr).Add(anEntry);
    // aForceInsert adds the entry even if the selector has no current match.
    if (aFilter && (aForceInsert || aFilter->IsMatched())) CreateListOf(aFilter).Add(anEntry);
}

bool TStammXmlAnalyser::DeleteFilterEntry(const IFilterSelectorPtr& aFilter, int32_t aSnr) {
    tFilterCacheInfo* list = ListOf(aFilter);
    if (list == nullptr) return false;
    // Fetched before the deletion, because its primary key is needed to find it in the list of all
    // entries, where it can have another position.
    const IStammXmlEntryPtr e = list->GetSnr(aSnr);
    list->Delete(aSnr);
    if (!aFilter) return true;
    tFilterCacheInfo* all = ListOf(nullptr);
    int32_t n = -1;
    if (all == nullptr || !all->Find(e->GetPrimary(), n))
        throw EListError(QStringLiteral("Listenindex außerhalb des gültigen Bereichs (-1)"));
    all->Delete(n);
    return true;
}

void TStammXmlAnalyser::WriteFilterEntry(const IFilterSelectorPtr& aFilter, int32_t aSnr,
                                         const IStammXmlEntryPtr& anEntry) {
    tFilterCacheInfo* list = ListOf(aFilter);
    if (list == nullptr) return;
    // The list of all entries is searched with the string Write returns and not with the key of
    // anEntry, since the new entry may carry a different key.
    const QString old = list->Write(aSnr, anEntry);
    if (!aFilter) return;
    if (tFilterCacheInfo* all = ListOf(nullptr)) {
        int32_t n = 0;
        if (all->Find(old, n)) all->Write(n, anEntry);
    }
}

IStammXmlEntryPtr TStammXmlAnalyser::ReadFilterEntry(const IFilterSelectorPtr& aFilter,
                                                     int32_t aSnr) {
    tFilterCacheInfo* list = ListOf(aFilter);
    if (list == nullptr || aSnr > list->Count()) return nullptr;
    return list->GetSnr(aSnr);
}

IStammXmlEntryPtr TStammXmlAnalyser::FindFilterEntry(const IFilterSelectorPtr& aFilter,
                                                     const QString& aKeyOrWildcard,
                                                     int32_t& aLastEnt) {
    tFilterCacheInfo* list = ListOf(aFilter);
    return list ? list->Find(aKeyOrWildcard, aLastEnt) : nullptr;
}

int32_t TStammXmlAnalyser::GetFilterEntrySnr(const IFilterSelectorPtr& aFilter,
                                             const IStammXmlEntryPtr& anEntry) {
    tFilterCacheInfo* list = ListOf(aFilter);
    int32_t n = -1;
    // Returns -1 both for a missing list and for an entry whose primary key is not found.
    if (list == nullptr || !list->Find(anEntry->GetPrimary(), n)) return -1;
    return n;
}

int32_t TStammXmlAnalyser::GetFilterListCount(const IFilterSelectorPtr& aFilter) {
    tFilterCacheInfo* list = ListOf(aFilter);
    return list ? list->Count() : 0;
}

// Applies one order to each list. The order of the null filter's list is also the one GetDocument
// writes, so it decides how often filter elements are closed and reopened.
void TStammXmlAnalyser::SortEntries() {
    for (auto& item : fFilterToEntryListDict)
        item.second->Sort([this](const IStammXmlEntryPtr& a, const IStammXmlEntryPtr& b) {
            return fStammXml->Gleich(a, b);
        });
}

// ---- writing ------------------------------------------------------------------------------

QString TStammXmlAnalyser::GetDocument() {
    // SetFilterForEntry below changes the file's filters, so they are saved here and restored on
    // success and on failure alike.
    const int32_t n = fStammXml->GetFilterCount();
    std::vector<IFilterSelectorPtr> remembered;
    for (int32_t i = 0; i < n; ++i) remembered.push_back(fStammXml->GetFilterKey(i));
    auto putBack = [&] {
        for (int32_t i = 0; i < n; ++i) fStammXml->SetFilterKey(i, remembered[size_t(i)]);
        // The lists in memory are what was just written, so changing the filters to and fro must
        // not lead to a new parse.
        fNeedsReAnalyse = false;
    };
    QString out;
    try {
        std::vector<QString> open(static_cast<size_t>(n));
        TQuorEventWriter main;
        TQuorEventWriter entryWriter;
        for (TQuorEventWriter* w : {&main, &entryWriter}) {
            w->SetUseIndent(true);
            w->SetUseLineBreak(true);
            w->SetControlCharsAsReferences(true);
        }
        TAttributeNameValueList rootAttributes;
        for (const auto& [name, value] : fRootAttributes) rootAttributes.Add(name, value);
        main.WriteStartElement(fStammXml->GetRootElementName(), rootAttributes);
        if (tFilterCacheInfo* all = ListOf(nullptr)) {
            for (int32_t i = 0; i < all->Count(); ++i) {
                const IStammXmlEntryPtr entry = all->GetIndex(i);
                fStammXml->SetFilterForEntry(entry);
                // c is the outermost filter level to open anew, or -1 if the entry fits into the
                // open elements. The first entry opens all levels from 0.
                int32_t c = 0;
                if (i > 0) {
                    c = -1;
                    // With two levels open as A/1, an entry under A/2 gives c = 1: one element is
                    // closed and one opened. An entry under B/1 gives c = 0, so both are closed
                    // and reopened, although the inner value is the same.
                    for (int32_t level = 0; level < n && c < 0; ++level) {
                        const IFilterSelectorPtr s = fStammXml->GetFilterKey(level);
                        if ((s ? s->GetFilterValue() : QString()) != open[size_t(level)]) c = level;
                    }
                    if (c >= 0)
                        for (int32_t level = n - 1; level >= c; --level) main.WriteEndElement();
                }
                if (c >= 0)
                    for (int32_t level = c; level < n; ++level) {
                        const IFilterSelectorPtr s = fStammXml->GetFilterKey(level);
                        s->WriteFilterElement(main);
                        open[size_t(level)] = s->GetFilterValue();
                    }
                entryWriter.Clear();
                // Entries have a writer of their own, which has to start at the depth main has
                // reached for the indentation to line up.
                entryWriter.SetInitialIndentLevel(main.IndentationLevel());
                entry->WriteElement(entryWriter);
                entryWriter.Flush();
                // The tags collected in main come before the entry's text, which keeps the
                // document in order. Just the buffer is emptied, as main goes on with its open
                // elements.
                out += main.Buffer();
                main.ClearBuffer();
                out += entryWriter.Buffer();
            }
        }
        main.Flush();
        out += main.Buffer();
        fDroppedControlChars = main.DroppedControlChars() + entryWriter.DroppedControlChars();
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    return out;
}
