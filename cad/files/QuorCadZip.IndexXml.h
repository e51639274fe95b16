#pragma once
// TIndexXmlDb: the archive index "Index.Xml" in memory, entries by lookup key, with its
// reader and writer.

#include <QHash>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

#include "cad/files/QuorCadZip.ResourceIF.h"
#include "storage/xml/QuorXmlSax.h"

// The key fields of a look-up under the entry's names, the number as a view: a look-up copies
// no entry.
struct TIndexKeyProbe : TIndexXmlDbKeyFields {
    explicit TIndexKeyProbe(QByteArrayView aNumber) : number(aNumber) {}
    explicit TIndexKeyProbe(const TIndexXmlDbEntry& e)
        : TIndexXmlDbKeyFields(e), number(e.nummer.View()) {}

    QByteArrayView number;
};

class TIndexXmlDb {
public:
    TIndexXmlDb() = default;
    TIndexXmlDb(const TIndexXmlDb&) = delete;
    TIndexXmlDb& operator=(const TIndexXmlDb&) = delete;

    // Stores the entry under its key; an entry of the same key is replaced in its place.
    void Add(std::unique_ptr<TIndexXmlDbEntry> entry);
    // The stored entry with the given entry's key; null for an empty number or a missing key.
    const TIndexXmlDbEntry* FindEntry(const TIndexXmlDbEntry& entry) const;
    const TIndexXmlDbEntry* Get(const TShortString& nummer) const;
    const TIndexXmlDbEntry* Get(const TShortString& nummer, int32_t subIndex) const;
    const TIndexXmlDbEntry* Get(const TShortString& nummer, float FrameMaterialGroup,
                                int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem) const;
    const TIndexXmlDbEntry* GetFasT(const TShortString& nummer, int32_t fasTVerbArt,
                                    int32_t fasTVerbNr) const;
    // The FileGUID of the stored entry with the key; empty where Find has no entry.
    QString FileGuid(const TIndexKeyProbe& probe) const;
    const TIndexXmlDbEntry* Find(const TIndexKeyProbe& probe) const;
    // The keys of the look-up forms above.
    static TIndexKeyProbe Key(const TShortString& nummer, int32_t subIndex = -1);
    static TIndexKeyProbe Key(const TShortString& nummer, float FrameMaterialGroup,
                              int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem);
    static TIndexKeyProbe FasTKey(const TShortString& nummer, int32_t fasTVerbArt,
                                  int32_t fasTVerbNr);
    // Removes the stored entry of the entry's key; always true.
    bool Remove(const TIndexXmlDbEntry& entry);
    bool HasEntryWithGuid(const QString& guid) const { return GuidRefCount(guid) > 0; }
    int GuidRefCount(const QString& guid) const { return fGuidRefs.value(guid, 0); }
    int Count() const { return fCount; }
    void Clear();

    // Every entry in the order of first addition.
    template <class F>
    void ForEach(F&& f) const {
        for (const auto& e : fSlots)
            if (e) f(*e);
    }

    // Adds the entries of an "Index.Xml" text (the index is not cleared first). A text that
    // is no well-formed XML raises; the entries read before the fault stay.
    void LoadFromXml(TStream& stream);
    void LoadFromXml(const QString& fileName);
    // Writes the index as "Index.Xml" text: UTF-16LE, with the byte order mark at position 0.
    void SaveToXml(TStream& stream) const;
    void SaveToXml(const QString& fileName) const;
    QString ToXmlText() const;

private:
    void Drop(int slot);

    // The entries by key: open addressing over the keys' hashes. A cell holds the key text
    // when it is short and of single bytes, and the entry's FileGUID, so that a look-up of
    // such a key reads one cache line and no entry.
    static constexpr int kInlineKey = 23;
    static constexpr uint8_t kLongKey = 0xFF;
    struct alignas(64) TCell {
        const TIndexXmlDbEntry* entry = nullptr;  // null: an empty cell
        uint32_t tag = 0;                         // the high half of the key's hash
        int32_t slot = -1;
        QString guid;                  // the entry's, shared
        uint8_t keyLength = kLongKey;  // kLongKey: the key is only the entry's
        char key[kInlineKey] = {};     // zeros after the text
    };
    static_assert(sizeof(TCell) == 64);
    // The cell of the probe's key; null for an empty number or a missing key.
    const TCell* CellOf(const TIndexKeyProbe& probe) const;
    // The cell holding the key, or the empty one ending its run. narrow: the key's single
    // bytes as a cell holds them, or null when it has none (then key is its text, and probe
    // an entry with that key, or null).
    size_t FindCell(const char* narrow, QStringView key, size_t hash,
                    const TIndexKeyProbe* probe) const;
    void InsertCell(const char* narrow, size_t hash, int slot);
    void EraseCell(size_t cell);
    void Reindex();

    std::vector<std::unique_ptr<TIndexXmlDbEntry>> fSlots;  // null: removed
    std::vector<TCell> fCells;
    int fCount = 0;
    QHash<QString, int> fGuidRefs;
    int fHoles = 0;
};

// Fills an index from "Index.Xml" text through the SAX reader.
class IndexDbXmlParser : public TQuorBaseSaxReader {
public:
    IndexDbXmlParser(TIndexXmlDb& db, const QString& fileName);
    IndexDbXmlParser(TIndexXmlDb& db, TStream* stream);
    int startElement(const QString& namespaceURI, const QString& localName, const QString& qName,
                     const TSaxAttributes& attributes) override;

    // Elements skipped because their FileGUID is no FileGUID name.
    int SkippedGuids() const { return fSkippedGuids; }

private:
    TIndexXmlDb& theDb;
    int fSkippedGuids = 0;
};
