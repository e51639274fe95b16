/*
 * Reads XML by pushing chunks of a stream or file through libxml2, and writes XML as text into a
 * string buffer. On reading, Parse runs RunSax, whose SaxBridge turns the C callbacks into virtual
 * calls on the reader; a nonzero answer or an exception stops the parse, and Parse then throws.
 * Character texts and attribute values are decoded into storage that later events use again, so a
 * reader that wants one for longer takes a copy. On writing, a start tag is held back until the
 * next call shows whether it takes attributes, gets content or closes as an empty element.
 */
#include "storage/xml/QuorXmlSax.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "foundation/SBasics.h"
#include "storage/xml/XmlChars.h"
#include "storage/xml/XmlValueText.h"

namespace xmlplatform {
void InitLibrary();
}

// ---- reader -------------------------------------------------------------------------------

namespace {

// The text's length set in place. Qt's resize is out of line and checks again what the
// caller has just made sure of: the text is its own and has room for size units and the
// terminator.
inline void SetLengthInPlace(QString& text, qsizetype size) {
    QString::DataPointer& d = text.data_ptr();
    d.size = size;
    d.data()[size] = u'\0';
}

// The text from its first character that is not ASCII on: out of line, so that the common
// ASCII runs keep a small frame.
[[gnu::noinline]] void DecodeUtf8Rest(QString& text, char16_t* out, qsizetype i, const char* bytes,
                                      qsizetype size) {
    // Stateless, since the value is complete: a sequence cut off at its end is an error now and
    // not kept for a next call. ConvertInitialBom keeps a U+FEFF at this point as a character of
    // the value instead of dropping it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    // The decoder writes straight behind the ASCII part already in place. For "aé", three bytes,
    // the text was set to length 3; "é" becomes one unit, end lies two units after out, and the
    // length is corrected to 2.
    const QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(out + i),
                                              QByteArrayView(bytes + i, size - i));
    // UTF-8 never takes fewer bytes than UTF-16 units: the text only gets shorter.
    SetLengthInPlace(text, reinterpret_cast<const char16_t*>(end) - out);
}

// Decodes into the text's own storage while no one else holds it, so that a reader that
// keeps no copies makes no allocation per event. A text a reader kept gets a fresh one of its
// value's size: the kept copy holds that block for as long as it lives.
inline void AssignUtf8(QString& text, const char* bytes, qsizetype size) {
    if (size == 0) {
        if (!text.isDetached()) text = QString();
        text.resize(0);  // empty, not null, like any other value
        return;
    }
    // A text that has no block yet also counts as not detached and comes here. Assigning a fresh
    // QString lets go of the shared block without copying its contents.
    if (!text.isDetached()) {
        text = QString();
        text.reserve(size);
    } else if (text.capacity() < size) {
        // The old contents are dropped first, so reserve has nothing to copy. The floor of 64
        // spares short values a new block each time one is a little longer: after a value of 20
        // units, one of 60 still fits.
        text = QString();
        text.reserve(std::max<qsizetype>(size, 64));
    }
    // The byte count is the upper bound of the length in units, and it is exact when the value is
    // pure ASCII. DecodeUtf8Rest shortens it otherwise.
    SetLengthInPlace(text, size);
    char16_t* out = reinterpret_cast<char16_t*>(text.data_ptr().data());
    qsizetype i = 0;
    // Sixteen bytes at a time while they are ASCII: the widening runs in vector registers.
    for (; i + 16 <= size; i += 16) {
        // One test covers sixteen bytes: a byte that is not ASCII has its top bit set, and the
        // mask picks out just these bits. The loop then stops at the start of the block, and the
        // loop below goes on to the exact byte. With 20 bytes and an "é" at 18, the first block is
        // widened here, bytes 16 and 17 below, and decoding starts at 18.
        uint64_t lo, hi;
        std::memcpy(&lo, bytes + i, 8);
        std::memcpy(&hi, bytes + i + 8, 8);
        if ((lo | hi) & 0x8080808080808080ull) break;
        for (int k = 0; k < 16; ++k) out[i + k] = static_cast<unsigned char>(bytes[i + k]);
    }
    while (i < size && static_cast<unsigned char>(bytes[i]) < 0x80) {
        out[i] = char16_t(bytes[i]);
        ++i;
    }
    if (i < size) DecodeUtf8Rest(text, out, i, bytes, size);
}

// Texts of the parser's dictionary strings (names, prefixes, URIs), which stay put for the
// whole parse: each becomes a text once, found again by its address. A look-up of a known name
// is inline and saves no registers; a name met for the first time is made out of line.
class TNameTable {
public:
    explicit TNameTable(xmlDictPtr dict) : fDict(dict), fSlots(kFirstSlots) {}

    // Texts of names the dictionary does not own live until the next event begins.
    void NewEvent() {
        if (fScratchUsed) ClearScratch();
    }
    // Whether every text this event got lives for the whole parse.
    bool Lasting() const { return !fScratchUsed; }

    const QString& Name(const xmlChar* s) {
        // An absent name, such as the URI of an element without namespace, is a null text. It must
        // not reach Look, where a null key without prefix would match a free slot.
        if (s == nullptr) return fNull;
        return Look(s, nullptr);
    }
    const QString& QName(const xmlChar* prefix, const xmlChar* local) {
        // The entry is found by the pair of addresses, so one local name under two prefixes has
        // two texts, while a name without prefix shares its entry with Name.
        return prefix == nullptr ? Name(local) : Look(local, prefix);
    }

private:
    static constexpr unsigned kFirstBits = 8;
    static constexpr size_t kFirstSlots = size_t(1) << kFirstBits;
    // A slot without text is free. Key and prefix are compared by address, not by content, which
    // is enough because the dictionary keeps one copy of a string.
    struct Slot {
        const xmlChar* key = nullptr;
        const xmlChar* prefix = nullptr;
        const QString* text = nullptr;
    };
    // The high bits of the product: the addresses of names the dictionary packs together
    // differ in their low bits, which the multiplication carries up.
    size_t Home(const xmlChar* key, const xmlChar* prefix) const {
        // The prefix has a factor of its own, so that a key and a prefix with the same address do
        // not cancel out in the exclusive or. With 256 slots the shift is 56, which leaves the top
        // 8 bits, 0 to 255.
        const uint64_t h = (reinterpret_cast<uintptr_t>(key) ^
                            (reinterpret_cast<uintptr_t>(prefix) * 0xC2B2AE3D27D4EB4Full)) *
                           0x9E3779B97F4A7C15ull;
        return size_t(h >> fShift);
    }
    const QString& Look(const xmlChar* key, const xmlChar* prefix) {
        const size_t mask = fMask;
        const Slot* slots = fSlots.data();
        // Linear probing that wraps at the end of the table. Entries are not removed one by one,
        // so the first free slot proves the name is new; Add keeps at least half the slots free,
        // so the loop ends.
        for (size_t i = Home(key, prefix);; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (slot.key == key && slot.prefix == prefix) return *slot.text;
            if (slot.text == nullptr) return Add(key, prefix);
        }
    }
    [[gnu::noinline]] const QString& Add(const xmlChar* key, const xmlChar* prefix) {
        QString text = prefix ? U(prefix) + QLatin1Char(':') + U(key) : U(key);
        // The address of a string outside the dictionary may hold another name later, and an entry
        // under that address would then answer with the wrong text. Such a text therefore stays
        // out of the table.
        if (!Interned(key) || (prefix && !Interned(prefix))) {
            // Not the dictionary's: valid for this event only.
            fScratch.push_back(std::move(text));
            fScratchUsed = true;
            return fScratch.back();
        }
        fTexts.push_back(std::move(text));  // a deque: earlier texts keep their address
        Place(Slot{key, prefix, &fTexts.back()});
        // Grows once more than half the slots are taken: with 256 slots the 129th name gives 258 >
        // 256. The returned reference stays valid, because growing moves slots and not texts.
        if (++fUsed * 2 > fSlots.size()) Grow();
        return fTexts.back();
    }
    [[gnu::noinline]] void ClearScratch() {
        fScratch.clear();
        fScratchUsed = false;
    }
    bool Interned(const xmlChar* s) const { return fDict && xmlDictOwns(fDict, s) == 1; }
    void Place(const Slot& s) {
        size_t i = Home(s.key, s.prefix);
        while (fSlots[i].text) i = (i + 1) & fMask;
        fSlots[i] = s;
    }
    void Grow() {
        // The vector of double size is swapped in, and mask and shift must follow before Place is
        // called, which finds the home slots by them. From 256 to 512 slots the mask goes from 255
        // to 511 and the shift from 56 to 55.
        std::vector<Slot> old(fSlots.size() * 2);
        old.swap(fSlots);
        fMask = fSlots.size() - 1;
        --fShift;
        for (const Slot& s : old)
            if (s.text) Place(s);
    }

    xmlDictPtr fDict;
    std::vector<Slot> fSlots;
    size_t fMask = kFirstSlots - 1;
    unsigned fShift = 64 - kFirstBits;
    size_t fUsed = 0;
    bool fScratchUsed = false;
    std::deque<QString> fTexts;
    std::deque<QString> fScratch;
    const QString fNull;
};

}  // namespace

TSaxAttributes& TSaxAttributes::operator=(const TSaxAttributes& other) {
    // Clearing the items below would empty the source too if it were the same object.
    if (this == &other) return *this;
    fItems.clear();
    fCount = 0;
    fMade = 0;
    // The values go through getValue, so the copy owns finished texts. The source's items may
    // still point at raw bytes of the parser, which last no longer than the event; this makes a
    // copy the way to keep attributes beyond startElement.
    for (int i = 0; i < other.fCount; ++i) Add(other.getQName(i), other.getValue(i));
    return *this;
}

const TSaxAttributes::Item& TSaxAttributes::At(int index) const {
    if (index < 0 || index >= fCount) throw std::out_of_range("TSaxAttributes index");
    return fItems[size_t(index)];
}

const QString& TSaxAttributes::getValue(int index) const {
    const Item& item = At(index);
    // A value is decoded when it is first asked for, so attributes a reader ignores cost no
    // conversion. The first call for an attribute from the parser must therefore come during
    // startElement, while the raw bytes are still there.
    if (!item.converted) {
        AssignUtf8(item.value, item.raw, item.rawSize);
        item.converted = true;
    }
    return item.value;
}

void TSaxAttributes::Add(QString name, QString value) {
    Item& item = Next();
    item.name = nullptr;
    item.ownName = std::move(name);
    item.value = std::move(value);
    // The value is already a text: the mark keeps getValue from reading raw bytes for it.
    item.converted = true;
}

QString TSaxAttributes::getValueFromQName(const QString& name) const {
    // The first match wins, and no other value is decoded. A missing attribute gives a null text,
    // while one that is present with an empty value gives an empty text that is not null, so
    // isNull tells the two apart.
    for (int i = 0; i < fCount; ++i)
        if (getQName(i) == name) return getValue(i);
    return QString();
}

// Turns libxml2's callbacks into the reader's events; the first failing event stops the parse.
struct SaxBridge {
    TQuorBaseSaxReader* reader = nullptr;
    xmlParserCtxtPtr ctxt = nullptr;
    // Once set, Call drops further events, and the feeding loop in RunSax ends.
    bool failed = false;
    bool dtdRefused = false;
    // The prefixes each open element declared, flat.
    std::vector<QString> prefixes;
    // Per open element: how many prefixes it declared and, when they outlast the event, its
    // name texts, which its end then takes without looking them up again.
    struct OpenElement {
        // The addresses as the parser passed them at the start tag; they and the texts are null
        // when a name of that event does not outlast it.
        const xmlChar* local = nullptr;
        const xmlChar* prefix = nullptr;
        const xmlChar* uri = nullptr;
        const QString* uriText = nullptr;
        const QString* localText = nullptr;
        const QString* qNameText = nullptr;
        int prefixCount = 0;
    };
    std::vector<OpenElement> open;
    TSaxAttributes attributes;
    QString text;
    std::unique_ptr<TNameTable> names;

    static bool WantsText(const TQuorBaseSaxReader& r) {
        return r.fReadsText || r.fDoTextOnEndElement;
    }
    static SaxBridge* Of(void* ctx) {
        // The context's private field holds the bridge. It is null until RunSax has set it, which
        // StructuredError has to allow for.
        return static_cast<SaxBridge*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    }

    template <typename F>
    void Call(F&& f) {
        if (failed) return;
        int result = 0;
        // An exception must not travel through the C frames of libxml2, so it is turned into a
        // failure here. The caller of Parse gets the exception Parse throws itself, not the one
        // the reader threw.
        try {
            result = f();
        } catch (...) {
            result = -1;
        }
        if (result != 0) {
            failed = true;
            xmlStopParser(ctxt);
        }
    }

    static void Attach(TQuorBaseSaxReader* reader, xmlParserCtxtPtr ctxt) {
        reader->fParserContext = ctxt;
    }
    static int Line(const TQuorBaseSaxReader* reader) {
        // The reader holds the context while RunSax is at work; before and after that the line is
        // 0.
        return reader->fParserContext
                   ? xmlSAX2GetLineNumber(static_cast<xmlParserCtxtPtr>(reader->fParserContext))
                   : 0;
    }

    TSaxLocator Locator() const {
        return TSaxLocator(xmlSAX2GetLineNumber(ctxt), xmlSAX2GetColumnNumber(ctxt));
    }

    static void StartDocument(void* ctx) {
        SaxBridge* b = Of(ctx);
        // The locator carries the line and column of this moment as plain numbers and does not
        // follow the parse. A reader that needs the line later asks CurrentLineNumber.
        b->Call([&] { return b->reader->putDocumentLocator(b->Locator()); });
        b->Call([&] { return b->reader->startDocument(); });
    }
    static void EndDocument(void* ctx) {
        SaxBridge* b = Of(ctx);
        b->Call([&] { return b->reader->endDocument(); });
    }
    static void StartElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                               const xmlChar* URI, int nb_namespaces, const xmlChar** namespaces,
                               int nb_attributes, int, const xmlChar** attrs) {
        SaxBridge* b = Of(ctx);
        // The array holds pairs of prefix and URI; a default namespace has a null prefix. Mappings
        // are reported before the element that declares them. The reference p is good for its own
        // round only, since the next push_back may move the vector.
        for (int i = 0; i < nb_namespaces; ++i) {
            b->prefixes.push_back(U(namespaces[2 * i]));
            const QString& p = b->prefixes.back();
            b->Call([&] { return b->reader->startPrefixMapping(p, U(namespaces[2 * i + 1])); });
        }
        TNameTable& names = *b->names;
        // Must come before the first name look-up of the event: it drops the texts left from the
        // event before, and Lasting below then speaks of this event alone.
        names.NewEvent();
        TSaxAttributes& attributes = b->attributes;
        attributes.Clear();
        for (int i = 0; i < nb_attributes; ++i) {
            // An attribute takes five pointers: local name, prefix, URI, start of the value and
            // its end. The value has no terminator, so its size is the difference: for "12" it is
            // a[4] - a[3] = 2.
            const xmlChar** a = attrs + 5 * i;
            attributes.AddUtf8(names.QName(a[1], a[0]), reinterpret_cast<const char*>(a[3]),
                               a[4] - a[3]);
        }
        const QString& local = names.Name(localname);
        const QString& qName = prefix ? names.QName(prefix, localname) : local;
        const QString& uri = names.Name(URI);
        // Asked after the attribute names too, so one name from outside the dictionary makes the
        // whole element go without stored texts. EndElementNs then sees a null localText and looks
        // the names up again.
        if (names.Lasting())
            b->open.push_back({localname, prefix, URI, &uri, &local, &qName, nb_namespaces});
        else
            b->open.push_back(
                {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nb_namespaces});
        b->Call([&] { return b->reader->startElement(uri, local, qName, attributes); });
    }
    static void EndElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                             const xmlChar* URI) {
        SaxBridge* b = Of(ctx);
        TNameTable& names = *b->names;
        names.NewEvent();
        if (b->open.empty()) [[unlikely]] {
            EndUnopened(b, localname, prefix, URI);
            return;
        }
        const OpenElement& e = b->open.back();
        // Equal addresses mean equal names, so the texts found at the start tag serve again
        // without hashing.
        if (e.localText && e.local == localname && e.prefix == prefix && e.uri == URI) {
            b->Call([&] { return b->reader->endElement(*e.uriText, *e.localText, *e.qNameText); });
        } else {
            const QString& local = names.Name(localname);
            const QString& qName = prefix ? names.QName(prefix, localname) : local;
            b->Call([&] { return b->reader->endElement(names.Name(URI), local, qName); });
        }
        // The count is copied because e refers into the vector and is gone after pop_back. The
        // prefixes end after endElement, mirroring the start, where they come before startElement.
        const int n = e.prefixCount;
        b->open.pop_back();
        if (n > 0) EndPrefixMappings(b, size_t(n));
    }
    [[gnu::noinline]] static void EndUnopened(SaxBridge* b, const xmlChar* localname,
                                              const xmlChar* prefix, const xmlChar* URI) {
        TNameTable& names = *b->names;
        const QString& local = names.Name(localname);
        const QString& qName = prefix ? names.QName(prefix, localname) : local;
        b->Call([&] { return b->reader->endElement(names.Name(URI), local, qName); });
    }
    [[gnu::noinline]] static void EndPrefixMappings(SaxBridge* b, size_t n) {
        // The closing element's prefixes are the last n. If an outer element declared two and this
        // one declared one, the list has three entries: index 2 is reported and two remain for the
        // outer element.
        for (size_t i = b->prefixes.size() - n; i < b->prefixes.size(); ++i)
            b->Call([&] { return b->reader->endPrefixMapping(b->prefixes[i]); });
        b->prefixes.resize(b->prefixes.size() - n);
    }
    static void Characters(void* ctx, const xmlChar* ch, int len) {
        SaxBridge* b = Of(ctx);
        // Checked before decoding, so the rest of a chunk costs nothing after a failure. One run
        // of text may arrive in several calls, split at chunk borders, entities or CDATA sections,
        // so a reader has to join the pieces.
        if (b->failed) return;
        AssignUtf8(b->text, reinterpret_cast<const char*>(ch), len);
        b->Call([&] { return b->reader->characters(b->text); });
    }
    static void ProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
        SaxBridge* b = Of(ctx);
        b->Call([&] { return b->reader->processingInstruction(U(target), U(data)); });
    }
    // Documents may not declare a document type: no entity is expanded, no other file read.
    static void RefuseDtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        SaxBridge* b = Of(ctx);
        if (!b->failed) {
            const TSaxLocator loc = b->Locator();
            b->reader->fatalError(&loc, QStringLiteral("DTD is prohibited."), XML_ERR_USER_STOP);
        }
        b->dtdRefused = true;
        // Set before the parser is stopped, so that an error raised by the stop itself is not
        // reported over this message.
        b->failed = true;
        xmlStopParser(b->ctxt);
    }
    static void StructuredError(void* ctx, xmlErrorPtr error) {
        SaxBridge* b = Of(ctx);
        // Errors while the context is made come before it knows us; they are taken up after.
        if (b == nullptr) return;
        // The user stop comes from xmlStopParser and says nothing about the document. After a
        // failure further errors are ignored, which keeps the first message.
        if (error == nullptr || error->code == XML_ERR_USER_STOP || b->failed) return;
        // For parser errors libxml2 puts the column into int2.
        const TSaxLocator loc(error->line, error->int2);
        const QString message = QString::fromUtf8(error->message ? error->message : "").trimmed();
        try {
            if (error->level == XML_ERR_FATAL) {
                b->reader->fatalError(&loc, message, error->code);
                // No call stops the parser here: Call drops what still comes from this chunk, and
                // RunSax feeds no further one. Errors below the fatal level leave the flag alone,
                // and the answers of the three handlers are not looked at.
                b->failed = true;
            } else if (error->level == XML_ERR_ERROR) {
                b->reader->error(&loc, message, error->code);
            } else {
                b->reader->ignorableWarning(&loc, message, error->code);
            }
        } catch (...) {
            b->failed = true;
        }
    }
};

namespace {

constexpr qsizetype kChunk = 256 * 1024;

// Reads the next chunk into one buffer kept for the whole parse: a fresh block of this size
// per chunk would come from the kernel each time, pages and all.
template <typename Read>
void NextChunk(QByteArray& chunk, Read read) {
    chunk.resize(kChunk);
    const int64_t n = read(chunk.data(), int64_t(kChunk));
    // A negative answer from read counts as no bytes, which RunSax takes for the end of the input.
    chunk.truncate(qsizetype(std::max<int64_t>(n, 0)));
}

// Feeds the parser chunk by chunk; answers False when the parse failed.
template <typename Read>
bool RunSax(TQuorBaseSaxReader* reader, Read read) {
    xmlplatform::InitLibrary();
    xmlSAXHandler sax{};
    // Fills in libxml2's default SAX2 handlers first; the assignments below then replace those the
    // bridge serves and switch others off. It has to come first, or it would overwrite them.
    xmlSAXVersion(&sax, 2);
    sax.startDocument = SaxBridge::StartDocument;
    sax.endDocument = SaxBridge::EndDocument;
    sax.startElementNs = SaxBridge::StartElementNs;
    sax.endElementNs = SaxBridge::EndElementNs;
    // Decided once, before the parse: without a text handler the parser's runs of text are not
    // decoded at all. Changing fReadsText or fDoTextOnEndElement during a parse does not attach
    // the handlers.
    const bool text = SaxBridge::WantsText(*reader);
    sax.characters = text ? SaxBridge::Characters : nullptr;
    sax.ignorableWhitespace = text ? SaxBridge::Characters : nullptr;
    sax.cdataBlock = text ? SaxBridge::Characters : nullptr;
    sax.processingInstruction = SaxBridge::ProcessingInstruction;
    sax.internalSubset = SaxBridge::RefuseDtd;
    sax.externalSubset = SaxBridge::RefuseDtd;
    sax.comment = nullptr;
    sax.serror = SaxBridge::StructuredError;
    sax.error = nullptr;
    sax.warning = nullptr;
    sax.fatalError = nullptr;
    sax.getEntity = nullptr;
    sax.entityDecl = nullptr;
    sax.resolveEntity = nullptr;

    SaxBridge bridge;
    bridge.reader = reader;
    QByteArray chunk;
    NextChunk(chunk, read);
    // The first four bytes let libxml2 detect the encoding from a byte order mark or the first
    // characters. The loop below goes on behind them: of a document of 10 bytes, 4 go in here and
    // 6 there.
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(
        &sax, nullptr, chunk.constData(), int(std::min<qsizetype>(chunk.size(), 4)), nullptr);
    if (ctxt == nullptr) throw EOutOfMemory(QStringLiteral("Out of memory"));
    bridge.ctxt = ctxt;
    SaxBridge::Attach(reader, ctxt);
    bridge.names = std::make_unique<TNameTable>(ctxt->dict);
    ctxt->_private = &bridge;
    // Only the predefined entities and character references exist (no document type is
    // accepted), so attribute values arrive with them replaced.
    xmlCtxtUseOptions(ctxt,
                      XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ctxt->loadsubset = 0;
    ctxt->validate = 0;
    ctxt->_private = &bridge;
    // An encoding that cannot be read is found while the context is made.
    if (xmlErrorPtr early = xmlCtxtGetLastError(ctxt); early && early->code != XML_ERR_OK)
        SaxBridge::StructuredError(ctxt, early);
    qsizetype offset = std::min<qsizetype>(chunk.size(), 4);
    // Bytes the document's encoding cannot read halt the parser without an error of its own
    // (the elements after them would silently be missing): the first byte not converted is
    // where the document stops being readable.
    int64_t fed = offset;
    int64_t unreadableAt = 0;
    auto parse = [&](const char* bytes, int size, bool terminate) {
        const int rc = xmlParseChunk(ctxt, bytes, size, terminate ? 1 : 0);
        if (bridge.failed) return;
        // A wrong encoding shows either as the return code or as a parser at its end although more
        // input was still to come. After the closing call that state is normal, so it is tested
        // for the other calls only.
        if (rc == XML_ERR_INVALID_ENCODING || (!terminate && ctxt->instate == XML_PARSER_EOF)) {
            const TSaxLocator loc(ctxt->input ? ctxt->input->line : 0,
                                  ctxt->input ? ctxt->input->col : 0);
            reader->fatalError(
                &loc,
                QStringLiteral("Bytes at offset %1 cannot be read in the document's encoding.")
                    .arg(unreadableAt),
                XML_ERR_INVALID_ENCODING);
            bridge.failed = true;
            return;
        }
        // Reached only after a call that went well, so the message above names the offset known
        // from the call before. Bytes still waiting in the raw buffer are not converted yet: with
        // 300 fed and 40 waiting, the offset is 260. Without a raw buffer it equals the bytes fed.
        fed += size;
        const xmlParserInputBufferPtr in = ctxt->input ? ctxt->input->buf : nullptr;
        unreadableAt = fed - (in && in->raw ? int64_t(xmlBufUse(in->raw)) : 0);
    };
    while (!bridge.failed) {
        if (offset < chunk.size()) {
            parse(chunk.constData() + offset, int(chunk.size() - offset), false);
            offset = chunk.size();
            continue;
        }
        NextChunk(chunk, read);
        offset = 0;
        if (chunk.isEmpty()) {
            // The closing call without bytes makes the parser check that the document is complete,
            // so one that breaks off inside an element fails here.
            parse(nullptr, 0, true);
            break;
        }
    }
    const bool ok = !bridge.failed && ctxt->wellFormed;
    // A last resort for a parse that failed without a report; an error text the reader already has
    // is not overwritten.
    if (!ok && !bridge.failed && reader->ParserErrors().isEmpty()) {
        const TSaxLocator loc(ctxt->input ? ctxt->input->line : 0,
                              ctxt->input ? ctxt->input->col : 0);
        reader->fatalError(&loc, QStringLiteral("The document is not well-formed."), 0);
    }
    // The bridge lives on this stack frame and the context is about to go, so both links are cut
    // before the context is freed. A document the default handlers may have made is freed
    // separately, because xmlFreeParserCtxt leaves it alone.
    ctxt->_private = nullptr;
    SaxBridge::Attach(reader, nullptr);
    if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
    return ok;
}

}  // namespace

TQuorBaseSaxReader::TQuorBaseSaxReader(const QString& filename) : fFileName(filename) {}
TQuorBaseSaxReader::TQuorBaseSaxReader(TStream* stream) : fStream(stream) {}
TQuorBaseSaxReader::~TQuorBaseSaxReader() = default;

void TQuorBaseSaxReader::Parse() {
    if (fStream != nullptr) {
        // An error text belongs to one parse only.
        fFatalError.clear();
        fErrorLine = fErrorColumn = 0;
        // A failed parse leaves the texts of its open elements on the stack.
        fTextStack.clear();
        TStream* stream = fStream;
        // The whole stream is read, wherever its position was, so the same stream can be parsed
        // again.
        stream->SetPosition(0);
        const bool ok =
            RunSax(this, [stream](char* to, int64_t size) { return stream->Read(to, size); });
        if (!ok) throw Exception(QStringLiteral("Cannot read xml stream: ") + fFatalError);
    }
    // The stream goes before the file name. With no stream and a name that is empty or not a file,
    // Parse returns without an event or an exception.
    if (!fFileName.isEmpty() && QFileInfo(fFileName).isFile()) {
        fFatalError.clear();
        fErrorLine = fErrorColumn = 0;
        fTextStack.clear();
        QFile file(fFileName);
        if (!file.open(QIODevice::ReadOnly)) {
            fFatalError = file.errorString();
            throw Exception(QStringLiteral("Cannot open file \"") + fFileName +
                            QStringLiteral("\": ") + fFatalError);
        }
        const bool ok =
            RunSax(this, [&file](char* to, int64_t size) { return int64_t(file.read(to, size)); });
        if (!ok)
            throw Exception(QStringLiteral("Cannot open file \"") + fFileName +
                            QStringLiteral("\": ") + fFatalError);
    }
}

int TQuorBaseSaxReader::CurrentLineNumber() const { return SaxBridge::Line(this); }

void TQuorBaseSaxReader::ResetSource() {
    fFileName.clear();
    fStream = nullptr;
}

// The handlers here answer 0, which lets the parse go on; an override that answers something else
// from an event ends it.
int TQuorBaseSaxReader::notationDecl(const QString&, const QString&, const QString&) { return 0; }
int TQuorBaseSaxReader::unparsedEntityDecl(const QString&, const QString&, const QString&,
                                           const QString&) {
    return 0;
}
int TQuorBaseSaxReader::putDocumentLocator(const TSaxLocator&) { return 0; }
int TQuorBaseSaxReader::startDocument() { return 0; }
int TQuorBaseSaxReader::endDocument() { return 0; }
int TQuorBaseSaxReader::startPrefixMapping(const QString&, const QString&) { return 0; }
int TQuorBaseSaxReader::endPrefixMapping(const QString&) { return 0; }

int TQuorBaseSaxReader::startElement(const QString&, const QString&, const QString&,
                                     const TSaxAttributes&) {
    // One text for each open element, so text goes to the innermost one. For <a>x<b>y</b>z</a>,
    // ElementText gets "y" for b and then "xz" for a. An override of startElement or endElement
    // must call the base, or the stack gets out of step.
    if (fDoTextOnEndElement) fTextStack.push_back(std::make_unique<QString>());
    return 0;
}

int TQuorBaseSaxReader::endElement(const QString&, const QString&, const QString& qName) {
    if (fDoTextOnEndElement && !fTextStack.empty()) {
        // The text is passed by reference and destroyed right after, so ElementText has to copy
        // what it keeps.
        ElementText(qName, *fTextStack.back());
        fTextStack.pop_back();
    }
    return 0;
}

int TQuorBaseSaxReader::characters(const QString& text) {
    if (fDoTextOnEndElement && !fTextStack.empty()) {
        // An XML parser hands over line ends as a single line feed, whatever the document has, so
        // the Windows form is made again here.
        if (fTextLineBreakStyle == TTextLineBreakStyle::tlbsCRLF) {
            QString t = text;
            t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            *fTextStack.back() += t;
        } else {
            *fTextStack.back() += text;
        }
    }
    return 0;
}

int TQuorBaseSaxReader::ignorableWhitespace(const QString&) { return 0; }
int TQuorBaseSaxReader::processingInstruction(const QString&, const QString&) { return 0; }
int TQuorBaseSaxReader::skippedEntity(const QString&) { return 0; }
int TQuorBaseSaxReader::error(const TSaxLocator*, const QString&, int) { return 0; }

int TQuorBaseSaxReader::fatalError(const TSaxLocator* locator, const QString& message, int) {
    fFatalError = message;
    fErrorLine = locator ? locator->lineNumber() : 0;
    fErrorColumn = locator ? locator->columnNumber() : 0;
    if (locator != nullptr)
        fFatalError += QStringLiteral("(line %1, col %2)")
                           .arg(locator->lineNumber())
                           .arg(locator->columnNumber());
    return 0;
}

int TQuorBaseSaxReader::ignorableWarning(const TSaxLocator*, const QString&, int) { return 0; }
void TQuorBaseSaxReader::SetFilename(const QString& name) { fFileName = name; }
void TQuorBaseSaxReader::ElementText(const QString&, const QString&) {}

bool IsWellFormedXmlFile(const QString& filename, QString& message) {
    message.clear();
    // The base reader does nothing with the events, so what counts is whether Parse throws; the
    // text of its exception becomes the message.
    TQuorBaseSaxReader reader(filename);
    try {
        reader.Parse();
        return true;
    } catch (const Exception& e) {
        message = e.Message();
        return false;
    }
}

// ---- attribute pairs ----------------------------------------------------------------------

TAttributeNameValuePair::TAttributeNameValuePair(const QString& aName, const QString& aValue)
    : Name(aName), Value(aValue) {}
// Without this overload a string literal would choose the bool one, since a pointer converts to
// bool before a QString is considered.
TAttributeNameValuePair::TAttributeNameValuePair(const QString& aName, const char* aValue)
    : Name(aName), Value(QString::fromUtf8(aValue)) {}
TAttributeNameValuePair::TAttributeNameValuePair(const QString& aName, int32_t aValue)
    : Name(aName), Value(QString::number(aValue)) {}
TAttributeNameValuePair::TAttributeNameValuePair(const QString& aName, uint8_t aValue)
    : Name(aName), Value(QString::number(aValue)) {}
TAttributeNameValuePair::TAttributeNameValuePair(const QString& aName, bool aValue)
    : Name(aName), Value(aValue ? QStringLiteral("1") : QStringLiteral("0")) {}
TAttributeNameValuePair::TAttributeNameValuePair(const QString& aName, float aValue)
    : Name(aName), Value(xmltext::FloatText(double(aValue), 6)) {}
TAttributeNameValuePair::TAttributeNameValuePair(const QString& aName, double aValue)
    : Name(aName), Value(xmltext::FloatText(aValue, 12)) {}
TAttributeNameValuePair::TAttributeNameValuePair(const QString& aName, long double aValue)
    : Name(aName), Value(xmltext::FloatText(double(aValue), 12)) {}
TAttributeNameValuePair::TAttributeNameValuePair(const QString& aName, const TGUID& aValue)
    : Name(aName), Value(GUIDToString(aValue)) {}

void TAttributeNameValueList::Add(const TAttributeNameValuePair& aPair) {
    // The comparison is by text, after the pair has turned its value into one: the integer 0 and
    // the bool False both arrive as "0" and are left out, while "0.00" or "False" stays.
    if (fIgnoreDefaultAttributeValues &&
        (aPair.Value.isEmpty() || aPair.Value == QLatin1String("0.0") ||
         aPair.Value == QLatin1String("0") || aPair.Value == QLatin1String("false")))
        return;
    fItems.push_back(aPair);
}

void TAttributeNameValueList::Add(const QString& aName, const QString& aValue) {
    Add(TAttributeNameValuePair(aName, aValue));
}

// ---- writer -------------------------------------------------------------------------------

TQuorEventWriter::~TQuorEventWriter() {
    // Closing the open elements appends to the buffer and may throw, which a destructor must not
    // let out.
    try {
        Flush();
    } catch (...) {
    }
}

QString TQuorEventWriter::Indentation(int level) const {
    // Two spaces a level, and the sum is kept from going negative: level 2 with an initial level
    // of -1 gives two spaces, with -3 none.
    return QString(2 * std::max(0, level + fInitialIndentLevel), QLatin1Char(' '));
}

QString TQuorEventWriter::Escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is joined to one code point, so that it is written as one character or
        // one reference: D83D DE00 becomes U+1F600. A half without its partner becomes U+FFFD.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        // As references, tab and line ends survive in attribute values, where a parser would turn
        // the plain characters into spaces. The other control characters cannot be written even as
        // references in XML 1.0, so they are dropped and counted.
        if (fControlCharsAsReferences && c < 0x20) {
            if (c == '\t' || c == '\n' || c == '\r')
                out += QLatin1String("&#") + QString::number(uint32_t(c)) + QLatin1Char(';');
            else
                ++fDroppedControlChars;
            continue;
        }
        // Characters XML does not allow would make the whole text unreadable.
        if (!xmltext::IsXmlChar(c)) c = 0xFFFD;
        switch (c) {
            case '"':
                out += QLatin1String("&quot;");
                continue;
            case '&':
                out += QLatin1String("&amp;");
                continue;
            case '<':
                out += QLatin1String("&lt;");
                continue;
            case '>':
                out += QLatin1String("&gt;");
                continue;
            default:
                break;
        }
        // With the flag off, characters beyond ASCII become decimal references, "é" for instance
        // &#233;, which makes the text independent of the encoding it is saved in.
        if (!fOnlySpecialCharsAsEntities && c >= 128)
            out += QLatin1String("&#") + QString::number(uint32_t(c)) + QLatin1Char(';');
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

void TQuorEventWriter::ClosePendingStartTag(bool ending) {
    tStartElementInfo& p = fPendingElementRec;
    // Nothing is held back, so callers can call this freely. Whatever appends content to the
    // buffer has to call it first, or the content would land before its own start tag.
    if (p.StartElementWritten) return;
    // Level, indent and line break are those noted when the element was started, not the writer's
    // present settings.
    if (p.StartElementUseIndent) fBuffer += Indentation(p.StartElementInitialIndentLevel);
    fBuffer += QLatin1Char('<') + p.StartElementBuffer +
               (ending ? QLatin1String("/>") : QLatin1String(">"));
    if (p.StartElementUseLineBreak) fBuffer += QLatin1String("\r\n");
    p.StartElementWritten = true;
}

void TQuorEventWriter::WriteStartElement(const QString& sName) {
    // The new element is noted first, while the pending record still belongs to the one before;
    // that one is then written out with ">", as it now has a child. The level is taken before the
    // name is pushed, and WriteEndElement takes it after the pop, so both tags get the same
    // indentation.
    fNextElementRec.StartElementBuffer = sName;
    fNextElementRec.StartElementInitialIndentLevel = IndentationLevel();
    fNextElementRec.StartElementUseIndent = fUseIndent;
    fNextElementRec.StartElementUseLineBreak = fUseLineBreak;
    ClosePendingStartTag(false);
    fPendingElementRec.Assign(fNextElementRec);
    fPendingElementRec.StartElementWritten = false;
    fElementStack.push_back(sName);
}

void TQuorEventWriter::WriteStartElement(const QString& sName,
                                         const TAttributeNameValueList& attributes) {
    WriteStartElement(sName);
    for (const TAttributeNameValuePair& pair : attributes) AddAttributeToCurrentElement(pair);
}

void TQuorEventWriter::AddAttributeToCurrentElement(const TAttributeNameValuePair& aPair) {
    // Attributes can be added while the start tag is held back. After text, a child or a call of
    // Buffer the tag is written, and the attribute is left out without an error.
    if (aPair.Name.isEmpty() || fPendingElementRec.StartElementWritten) return;
    QString& b = fPendingElementRec.StartElementBuffer;
    if (!b.endsWith(QLatin1Char(' '))) b += QLatin1Char(' ');
    b += aPair.Name + QLatin1String("=\"") + Escaped(aPair.Value) + QLatin1Char('"');
}

void TQuorEventWriter::WriteEndElement(bool doLineBreak) {
    if (fElementStack.empty()) throw EInvalidOperation(QStringLiteral("Stack empty"));
    const QString name = fElementStack.back();
    fElementStack.pop_back();
    // A start tag still held back belongs to the element being closed, so it had no content and is
    // written as <name/>, with the line break noted at its start.
    if (!fPendingElementRec.StartElementWritten) {
        ClosePendingStartTag(true);
        return;
    }
    if (fUseIndent) fBuffer += Indentation(IndentationLevel());
    fBuffer += QLatin1String("</") + name + QLatin1Char('>');
    if (doLineBreak || fUseLineBreak) fBuffer += QLatin1String("\r\n");
}

void TQuorEventWriter::WriteText(const QString& text) {
    ClosePendingStartTag(false);
    fBuffer += Escaped(text);
}

void TQuorEventWriter::WriteCData(const QString& text) {
    ClosePendingStartTag(false);
    if (fUseIndent) fBuffer += Indentation(IndentationLevel());
    xmltext::AppendCData(fBuffer, text);
    if (fUseLineBreak) fBuffer += QLatin1String("\r\n");
}

void TQuorEventWriter::WriteEmptyElement(const QString& sName) {
    WriteStartElement(sName);
    WriteEndElement(false);
}

void TQuorEventWriter::WriteEmptyElement(const QString& sName,
                                         const TAttributeNameValuePair& aPair) {
    WriteStartElement(sName);
    AddAttributeToCurrentElement(aPair);
    WriteEndElement(false);
}

void TQuorEventWriter::WriteEmptyElement(const QString& sName,
                                         const TAttributeNameValueList& attributes) {
    WriteStartElement(sName, attributes);
    WriteEndElement(false);
}

void TQuorEventWriter::WriteTextElement(const QString& sName, double aDouble) {
    WriteTextElement(sName, xmltext::FloatText(aDouble, fDoubleAccuracy));
}

void TQuorEventWriter::WriteTextElement(const QString& sName, uint8_t aByte) {
    WriteTextElement(sName, QString::number(aByte));
}

void TQuorEventWriter::WriteTextElement(const QString& sName, bool aBool) {
    WriteTextElement(sName, aBool ? QStringLiteral("1") : QStringLiteral("0"));
}

void TQuorEventWriter::WriteTextElement(const QString& sName, const QString& aText) {
    WriteTextElement(sName, aText, TAttributeNameValueList());
}

void TQuorEventWriter::WriteTextElement(const QString& sName, const QString& aText,
                                        const TAttributeNameValueList& attributes) {
    ClosePendingStartTag(false);
    if (aText.isEmpty()) {
        WriteEmptyElement(sName, attributes);
        return;
    }
    // Line breaks are off just while the start tag is noted, and the indent just for the end tag,
    // so no white space gets into the text. With both settings on, the result is the indent,
    // <a>text</a> and a line break.
    const bool lineBreak = fUseLineBreak;
    fUseLineBreak = false;
    WriteStartElement(sName, attributes);
    fUseLineBreak = lineBreak;
    WriteText(aText);
    const bool indent = fUseIndent;
    fUseIndent = false;
    WriteEndElement(false);
    fUseIndent = indent;
}

void TQuorEventWriter::WriteDeclaration(const QString& aVersion, const QString& aEncoding,
                                        TStandalone aStandalone) {
    // Goes straight into the buffer, past a start tag held back, so it has to be called before the
    // first element.
    fBuffer += QLatin1String("<?xml version=\"") + aVersion + QLatin1Char('"');
    if (!aEncoding.isEmpty())
        fBuffer += QLatin1String(" encoding=\"") + aEncoding + QLatin1Char('"');
    if (aStandalone == TStandalone::yes) fBuffer += QLatin1String(" standalone=\"yes\"");
    if (aStandalone == TStandalone::no) fBuffer += QLatin1String(" standalone=\"no\"");
    fBuffer += QLatin1String("?>\r\n");
}

void TQuorEventWriter::Flush() {
    while (!fElementStack.empty()) WriteEndElement(false);
}

void TQuorEventWriter::Clear() {
    fElementStack.clear();
    fBuffer.clear();
}

const QString& TQuorEventWriter::Buffer() {
    // A start tag held back is closed with ">" here, so it takes no more attributes. Elements
    // still open stay open; Flush closes them.
    ClosePendingStartTag(false);
    return fBuffer;
}

// ---- attribute readers --------------------------------------------------------------------

namespace {
int32_t TextToIntOrZero(const QString& text) {
    int32_t v = 0;
    return TryTextToInt(text, v) ? v : 0;
}
}  // namespace

double tAttributeReaderTools::ReadDouble(const QString& aValue) {
    double v = 0;
    // An empty or unreadable text gives 0.
    return aValue.isEmpty() || !TryTextToDouble(aValue, v) ? 0.0 : v;
}

bool tAttributeReaderTools::ReadBoolean(const QString& aValue) {
    // Other texts, such as "yes" or "-1", read as False.
    return aValue == QLatin1String("1") ||
           aValue.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

TGUID tAttributeReaderTools::ReadGuid(const QString& aValue) {
    // A text without both braces gives GUID_NULL; what stands between the braces is left to
    // StringToGUID.
    if (aValue.startsWith(QLatin1Char('{')) && aValue.endsWith(QLatin1Char('}')))
        return StringToGUID(aValue);
    return GUID_NULL;
}

uint8_t tAttributeReaderTools::ReadByte(const QString& aValue) {
    // The lowest eight bits are kept: "300" gives 44 and "-1" gives 255.
    return uint8_t(uint32_t(TextToIntOrZero(aValue)));
}

int32_t tAttributeReaderTools::ReadInteger(const QString& aValue) {
    return TextToIntOrZero(aValue);
}

uint32_t tAttributeReaderTools::ReadUnsignedInteger(const QString& aValue) {
    int64_t v = 0;
    // Read as 64 bits, so that values above 2147483647 are accepted, and then cut to the lowest
    // 32: "4294967295" stays as it is, and "-1" gives the same number.
    return TryTextToInt64(aValue, v) ? uint32_t(uint64_t(v)) : 0;
}

int32_t tAttributeReaderTools::ReadColor(const QString& aValue) { return TextToIntOrZero(aValue); }

// ---- fluent builder -----------------------------------------------------------------------

TFluentXMLBuilder::TFluentXMLBuilder() : fWriter(std::make_unique<TQuorEventWriter>()) {
    fWriter->SetUseLineBreak(true);
}

TFluentXMLBuilder& TFluentXMLBuilder::Declaration(const QString& aVersion,
                                                  const QString& aEncoding) {
    fWriter->WriteDeclaration(aVersion, aEncoding);
    return *this;
}

TFluentXMLBuilder& TFluentXMLBuilder::AddChild(const QString& aName) {
    fWriter->WriteStartElement(aName);
    return *this;
}

TFluentXMLBuilder& TFluentXMLBuilder::AddChild(const QString& aName, const QString& aText) {
    // The line break is off while the start tag is noted, so the text follows it directly. The
    // element stays open: a further AddChild goes inside it, and AddSibling or Up closes it.
    const bool lineBreak = fWriter->UseLineBreak();
    fWriter->SetUseLineBreak(false);
    fWriter->WriteStartElement(aName);
    fWriter->SetUseLineBreak(lineBreak);
    fWriter->WriteText(aText);
    return *this;
}

TFluentXMLBuilder& TFluentXMLBuilder::AddSibling(const QString& aName) {
    Up();
    return AddChild(aName);
}

TFluentXMLBuilder& TFluentXMLBuilder::AddSibling(const QString& aName, const QString& aText) {
    Up();
    return AddChild(aName, aText);
}

TFluentXMLBuilder& TFluentXMLBuilder::SetAttrib(const QString& aName, const QString& aValue) {
    // Works right after AddChild with a name alone; once the child has its text, the start tag is
    // written and the attribute is left out.
    fWriter->AddAttributeToCurrentElement(TAttributeNameValuePair(aName, aValue));
    return *this;
}

TFluentXMLBuilder& TFluentXMLBuilder::Up() {
    // With no element open this does nothing, so a surplus Up does not run into the exception of
    // WriteEndElement.
    if (fWriter->IndentationLevel() > 0) {
        fWriter->SetUseLineBreak(true);
        fWriter->WriteEndElement(false);
    }
    return *this;
}

QString TFluentXMLBuilder::Build() {
    // Closes the current element and no more, so the chain has to be back at the root element for
    // the text to be complete.
    Up();
    return fWriter->Buffer();
}
