/*
 * Calls the CAD-archive service by SOAP 1.1 over HTTPS. A call builds its envelope with
 * QczBuildRequest, sends it with Post, and fills the response through QczParseResponse. Requests
 * and responses list their members to a visitor: TWriter turns them into elements, TReader looks
 * the elements up and converts them. When a description location is set and no endpoint is known,
 * Post first fetches the WSDL and takes the address from it. Transport failures, bad answers and
 * SOAP faults are told apart by three exception types.
 */
#include "cad/files/QCZServiceStub.h"

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <QUrl>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

// Guards the process-wide settings, which are handed out and replaced only as whole copies.
std::mutex gSettingsMutex;
TQczServiceSettings gSettings;

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// ---- writing --------------------------------------------------------------------------------

class TWriter : public TQczMemberVisitor {
public:
    // The writer is borrowed: QczBuildRequest creates it and frees it after the visit.
    explicit TWriter(xmlTextWriterPtr w) : fW(w) {}

    // A member that is not specified gets no element at all, which differs from sending 0 or an
    // empty text. The other members follow the same rule.
    void Int(const char* name, int32_t& value, bool& specified) override {
        if (specified) Element(name, QByteArray::number(value));
    }
    void Int64(const char* name, int64_t& value, bool& specified) override {
        if (specified) Element(name, QByteArray::number(qlonglong(value)));
    }
    void Bool(const char* name, bool& value, bool& specified) override {
        if (specified) Element(name, value ? "true" : "false");
    }
    void Double(const char* name, double& value, bool& specified) override {
        if (!specified) return;
        // XML Schema spells these three values NaN, INF and -INF; to_chars would write nan and
        // inf.
        if (std::isnan(value)) return Element(name, "NaN");
        if (std::isinf(value)) return Element(name, value > 0 ? "INF" : "-INF");
        char buf[64];
        // Gives the shortest text that reads back as the same double, with a point in every
        // locale: 0.1 becomes "0.1". The longest such text is far below 64 characters.
        const auto r = std::to_chars(buf, buf + sizeof buf, value);
        Element(name, QByteArray(buf, int(r.ptr - buf)));
    }
    void Text(const char* name, QString& value, bool& specified) override {
        if (specified) Element(name, value.toUtf8());
    }
    void Bytes(const char* name, QByteArray& value, bool& specified) override {
        if (specified) Element(name, value.toBase64());
    }
    void Version(const char* name, std::unique_ptr<QCZVersion2>& value, bool& specified) override {
        // A null version is left out even when it is marked as specified, since there are no
        // members to visit.
        if (!specified || !value) return;
        xmlTextWriterStartElement(fW, X(name));
        value->VisitMembers(*this);
        xmlTextWriterEndElement(fW);
    }
    void EntryList(const char* name, TQczEntryList& value, bool& specified) override {
        if (!specified) return;
        xmlTextWriterStartElement(fW, X(name));
        for (auto& item : value) {
            if (!item) continue;
            // Each entry's element takes its name from the entry's own type, not from the member
            // that holds the list.
            xmlTextWriterStartElement(fW, X(item->XmlTypeName()));
            item->VisitMembers(*this);
            xmlTextWriterEndElement(fW);
        }
        xmlTextWriterEndElement(fW);
    }

private:
    void Element(const char* name, const QByteArray& text) {
        xmlTextWriterStartElement(fW, X(name));
        // The writer escapes characters such as < and &, so values go in as they are.
        xmlTextWriterWriteString(fW, X(text.constData()));
        xmlTextWriterEndElement(fW);
    }
    xmlTextWriterPtr fW;
};

// ---- reading --------------------------------------------------------------------------------

[[noreturn]] void BadAnswer(const char* operation, const QString& why) {
    // Always throws, so the code after a failed check may rely on the value without another test.
    throw EQczServiceError(QStringLiteral("Bad answer of the CAD-archive service to %1: %2")
                               .arg(QString::fromLatin1(operation), why));
}

// Compares the local name, so the prefix an answer uses does not matter; without ns any namespace
// matches. Null is answered with false, which lets callers pass a child that may not exist.
bool HasName(const xmlNode* n, const char* name, const char* ns = nullptr) {
    if (!n || n->type != XML_ELEMENT_NODE ||
        std::strcmp(reinterpret_cast<const char*>(n->name), name))
        return false;
    if (!ns) return true;
    return n->ns && n->ns->href && !std::strcmp(reinterpret_cast<const char*>(n->ns->href), ns);
}

// Skips the white space and comments that may stand before the first element.
const xmlNode* FirstElement(const xmlNode* parent) {
    for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return c;
    return nullptr;
}

const xmlNode* ChildNamed(const xmlNode* parent, const char* name) {
    for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (HasName(c, name)) return c;
    return nullptr;
}

QByteArray Content(const xmlNode* n) {
    // libxml2 allocates the text, so it is copied into the QByteArray before it is freed. The text
    // of nested elements is included.
    xmlChar* c = xmlNodeGetContent(n);
    QByteArray out(c ? reinterpret_cast<const char*>(c) : "");
    xmlFree(c);
    return out;
}

bool IsNil(const xmlNode* n) {
    // Looks for the nil attribute in the schema-instance namespace; "true" and "1" both count, as
    // XML Schema allows either for a Boolean.
    xmlChar* nil = xmlGetNsProp(n, X("nil"), X(kXsiNs));
    const bool yes = nil && (!xmlStrcmp(nil, X("true")) || !xmlStrcmp(nil, X("1")));
    xmlFree(nil);
    return yes;
}

// Fills an object from the children of one element. A missing or nil member leaves both value and
// specified as they were, so defaults survive. Settings, operation name and element are only
// referred to, so the document must outlive the reader; nested objects get a reader of their own.
class TReader : public TQczMemberVisitor {
public:
    TReader(const TQczServiceSettings& s, const char* op, const xmlNode* element)
        : fSettings(s), fOp(op), fElement(element) {}

    void Int(const char* name, int32_t& value, bool& specified) override {
        if (const xmlNode* n = Find(name)) {
            // The 32-bit limits make 2147483648 a bad answer; a plain cast would have wrapped it.
            value = int32_t(Integer(n, name, INT32_MIN, INT32_MAX));
            specified = true;
        }
    }
    void Int64(const char* name, int64_t& value, bool& specified) override {
        if (const xmlNode* n = Find(name)) {
            value = Integer(n, name, INT64_MIN, INT64_MAX);
            specified = true;
        }
    }
    void Bool(const char* name, bool& value, bool& specified) override {
        if (const xmlNode* n = Find(name)) {
            const QByteArray t = Content(n).trimmed();
            if (t == "true" || t == "1")
                value = true;
            else if (t == "false" || t == "0")
                value = false;
            else
                BadAnswer(fOp, QStringLiteral("%1 is not a Boolean").arg(QLatin1String(name)));
            specified = true;
        }
    }
    void Double(const char* name, double& value, bool& specified) override {
        if (const xmlNode* n = Find(name)) {
            const QByteArray t = Content(n).trimmed();
            if (t == "INF")
                value = HUGE_VAL;
            else if (t == "-INF")
                value = -HUGE_VAL;
            else if (t == "NaN")
                value = NAN;
            else {
                // The whole text must be used up: for "1.5x" the conversion stops at the x and the
                // value is refused. The decimal sign is a point in every locale.
                const auto r = std::from_chars(t.constData(), t.constData() + t.size(), value);
                if (t.isEmpty() || r.ec != std::errc() || r.ptr != t.constData() + t.size())
                    BadAnswer(fOp, QStringLiteral("%1 is not a number").arg(QLatin1String(name)));
            }
            specified = true;
        }
    }
    void Text(const char* name, QString& value, bool& specified) override {
        if (const xmlNode* n = Find(name)) {
            value = QString::fromUtf8(Content(n));
            specified = true;
        }
    }
    void Bytes(const char* name, QByteArray& value, bool& specified) override {
        const xmlNode* n = Find(name);
        if (!n) return;
        QByteArray text = Content(n);
        // Base64 may be wrapped into lines, but the strict decoding below stops at any character
        // outside its alphabet, so white space goes first.
        text.replace(' ', "").replace('\t', "").replace('\r', "").replace('\n', "");
        // The size is judged from the text before anything is decoded: 400 characters count as 300
        // bytes.
        if (text.size() / 4 * 3 > fSettings.MaxByteArrayBytes)
            BadAnswer(fOp, QStringLiteral("%1 is larger than %2 bytes")
                               .arg(QLatin1String(name))
                               .arg(fSettings.MaxByteArrayBytes));
        auto decoded = QByteArray::fromBase64Encoding(
            text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) BadAnswer(fOp, QStringLiteral("%1 is not base64").arg(QLatin1String(name)));
        value = std::move(*decoded);
        specified = true;
    }
    void Version(const char* name, std::unique_ptr<QCZVersion2>& value, bool& specified) override {
        if (const xmlNode* n = Find(name)) {
            // A new object replaces whatever the member held, so nothing of an older version
            // shines through.
            value = std::make_unique<QCZVersion2>();
            TReader inner(fSettings, fOp, n);
            value->VisitMembers(inner);
            specified = true;
        }
    }
    void EntryList(const char* name, TQczEntryList& value, bool& specified) override {
        const xmlNode* n = Find(name);
        if (!n) return;
        // The list is replaced, not extended; an element without entries gives an empty but
        // specified list.
        value.clear();
        for (const xmlNode* c = n->children; c; c = c->next) {
            if (!HasName(c, "QCZZipEntryRequest")) continue;
            auto item = std::make_unique<QCZZipEntryRequest2>();
            // A nil entry still adds an object with its defaults, so the number and order of
            // entries match the answer.
            if (!IsNil(c)) {
                TReader inner(fSettings, fOp, c);
                item->VisitMembers(inner);
            }
            value.push_back(std::move(item));
        }
        specified = true;
    }

private:
    // The member's element; null when it is missing or nil. A repeated member is a bad answer.
    const xmlNode* Find(const char* name) const {
        const xmlNode* found = nullptr;
        // Goes through all children for each member, so their order in the answer does not matter.
        // It does not stop at the first hit, because a second one must be noticed.
        for (const xmlNode* c = fElement->children; c; c = c->next) {
            if (!HasName(c, name)) continue;
            if (found) BadAnswer(fOp, QStringLiteral("%1 repeated").arg(QLatin1String(name)));
            found = c;
        }
        return found && !IsNil(found) ? found : nullptr;
    }
    int64_t Integer(const xmlNode* n, const char* name, int64_t lo, int64_t hi) const {
        const QByteArray t = Content(n).trimmed();
        int64_t v = 0;
        const char* begin = t.constData();
        // XML Schema allows a leading plus sign, which from_chars does not accept.
        if (!t.isEmpty() && *begin == '+') ++begin;
        const auto r = std::from_chars(begin, t.constData() + t.size(), v);
        // Refuses empty text, a number beyond 64 bits, trailing characters as in "12a", and a
        // value outside the caller's limits.
        if (t.isEmpty() || r.ec != std::errc() || r.ptr != t.constData() + t.size() || v < lo ||
            v > hi)
            BadAnswer(fOp, QStringLiteral("%1 is not an integer").arg(QLatin1String(name)));
        return v;
    }

    const TQczServiceSettings& fSettings;
    const char* fOp;
    const xmlNode* fElement;
};

// Lets unique_ptr free a document. The nodes belong to it, so node pointers are valid only while
// that pointer lives.
struct TDocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

}  // namespace

// ---- settings and names ---------------------------------------------------------------------

TQczServiceSettings QczServiceSettings() {
    // The copy that is returned is made while the lock is still held.
    std::lock_guard lock(gSettingsMutex);
    return gSettings;
}

void SetQczServiceSettings(const TQczServiceSettings& settings) {
    std::lock_guard lock(gSettingsMutex);
    gSettings = settings;
}

// The first number of each row equals its index. Type names cannot be derived from the operation:
// GetDrawingRefCountForGuid uses GetDrawingRefCountRequest2. SetRepoBasePath has none, since it
// sends a bare text and expects no result.
const TQczOperation kQczOperations[14] = {
    {0, "SetRepoBasePath", "", ""},
    {1, "GetZipSize", "GetZipSizeRequest2", "GetZipSizeResponse2"},
    {2, "AddDrawing", "AddDrawingRequest2", "AddDrawingResponse2"},
    {3, "AddDrawingRef", "AddDrawingRefRequest2", "AddDrawingRefResponse2"},
    {4, "RemoveDrawing", "RemoveDrawingRequest2", "RemoveDrawingResponse2"},
    {5, "GetDrawing", "GetDrawingRequest2", "GetDrawingResponse2"},
    {6, "GetDrawingGuid", "GetDrawingGuidRequest2", "GetDrawingGuidResponse2"},
    {7, "GetDrawingRefCountForGuid", "GetDrawingRefCountRequest2", "GetDrawingRefCountResponse2"},
    {8, "GetDrawingForGuid", "GetDrawingForGuidRequest2", "GetDrawingForGuidResponse2"},
    {9, "GetEntryTimestamp", "GetEntryTimestampRequest2", "GetEntryTimestampResponse2"},
    {10, "GetEntryList", "GetEntryListRequest2", "GetEntryListResponse2"},
    {11, "UpdateDrawing", "UpdateDrawingRequest2", "UpdateDrawingResponse2"},
    {12, "DoesSupplierSupportQCZ", "DoesSupplierSupportQCZRequest2",
     "DoesSupplierSupportQCZResponse2"},
    {13, "UpdateSRDrawingArchive", "UpdateSRDrawingArchiveRequest2",
     "UpdateSRDrawingArchiveResponse2"},
};

QString QczSoapAction(const QString& serviceNamespace, const char* operation) {
    // No separator is put after the namespace, so it has to end with its own slash: "abc/" and
    // GetZipSize give "abc/IQCZService/GetZipSize".
    return serviceNamespace + QStringLiteral("IQCZService/") + QLatin1String(operation);
}

// ---- envelopes ------------------------------------------------------------------------------

QByteArray QczBuildRequest(const TQczServiceSettings& settings, const char* operation,
                           const char* parameterName, TRemotable* request,
                           const QString* textParameter) {
    // The writer fills this buffer but does not own it, so both are freed separately below.
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlTextWriterPtr w = xmlNewTextWriterMemory(buffer, 0);
    const QByteArray serviceNs = settings.ServiceNamespace.toUtf8();
    const QByteArray dataNs = settings.DataContractNamespace.toUtf8();
    xmlTextWriterStartDocument(w, "1.0", "utf-8", nullptr);
    xmlTextWriterStartElementNS(w, X("SOAP-ENV"), X("Envelope"), X(kSoapEnvelopeNs));
    // The namespace is null here because the Envelope has already declared the prefix.
    xmlTextWriterStartElementNS(w, X("SOAP-ENV"), X("Body"), nullptr);
    xmlTextWriterStartElementNS(w, nullptr, X(operation), X(serviceNs.constData()));
    // Declares the data namespace as the default one. The members are written without a prefix and
    // so inherit it, while the operation around them is in the service's namespace.
    xmlTextWriterStartElementNS(w, nullptr, X(parameterName), X(dataNs.constData()));
    // The text takes precedence over the request; with neither the parameter element stays empty.
    if (textParameter) {
        xmlTextWriterWriteString(w, X(textParameter->toUtf8().constData()));
    } else if (request) {
        TWriter writer(w);
        request->VisitMembers(writer);
    }
    // Closes all elements still open, so the starts above need no matching ends.
    xmlTextWriterEndDocument(w);
    // Freeing the writer flushes what it still holds, so this has to come before the buffer is
    // read.
    xmlFreeTextWriter(w);
    QByteArray out(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return out;
}

namespace {

// A document read with nothing loaded from the network and no document type: its entities
// could make a small text large. Null with the reason otherwise.
std::unique_ptr<xmlDoc, TDocFree> ReadRestricted(const QByteArray& bytes, QString& why) {
    // Clears an older error of this thread, so that the reason given below belongs to this
    // document.
    xmlResetLastError();
    // The huge option lifts libxml2's limit on the length of a single text, which a drawing in
    // base64 can exceed. Messages are kept from stderr and fetched by xmlGetLastError instead.
    std::unique_ptr<xmlDoc, TDocFree> doc(
        xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        why = QStringLiteral("not well-formed XML");
        if (e && e->message)
            why += QStringLiteral(" (line %1: %2)")
                       .arg(e->line)
                       .arg(QString::fromUtf8(e->message).trimmed());
        return nullptr;
    }
    if (doc->intSubset || doc->extSubset) {
        why = QStringLiteral("a document type declaration");
        return nullptr;
    }
    return doc;
}

}  // namespace

void QczParseResponse(const TQczServiceSettings& settings, const char* operation,
                      const QByteArray& answer, TRemotable* response) {
    // Checked before parsing, so an oversized answer costs no document tree.
    if (answer.size() > settings.MaxAnswerBytes)
        BadAnswer(operation, QStringLiteral("larger than %1 bytes").arg(settings.MaxAnswerBytes));
    QString why;
    const std::unique_ptr<xmlDoc, TDocFree> doc = ReadRestricted(answer, why);
    if (!doc) BadAnswer(operation, why);
    const xmlNode* envelope = xmlDocGetRootElement(doc.get());
    if (!HasName(envelope, "Envelope", kSoapEnvelopeNs))
        BadAnswer(operation, QStringLiteral("no SOAP 1.1 envelope"));
    const xmlNode* body = nullptr;
    for (const xmlNode* c = envelope->children; c; c = c->next)
        if (HasName(c, "Body", kSoapEnvelopeNs)) body = c;
    if (!body) BadAnswer(operation, QStringLiteral("no SOAP body"));
    const xmlNode* first = FirstElement(body);
    // A fault stands in the place of the response element, so it is looked for first. It becomes
    // an exception of its own type, apart from answers that cannot be understood.
    if (HasName(first, "Fault", kSoapEnvelopeNs)) {
        // SOAP 1.1 gives these two children no namespace, so they are matched by name alone; a
        // missing one leaves an empty string.
        const xmlNode* code = ChildNamed(first, "faultcode");
        const xmlNode* text = ChildNamed(first, "faultstring");
        throw ERemotableException(text ? QString::fromUtf8(Content(text)) : QString(),
                                  code ? QString::fromUtf8(Content(code)) : QString());
    }
    // For GetZipSize these are GetZipSizeResponse and, inside it, GetZipSizeResult.
    const QByteArray wrapper = QByteArray(operation) + "Response";
    const QByteArray result = QByteArray(operation) + "Result";
    if (!HasName(first, wrapper.constData()))
        BadAnswer(operation, QStringLiteral("no %1 element").arg(QString::fromLatin1(wrapper)));
    if (!response) return;  // an operation without result
    const xmlNode* resultNode = nullptr;
    for (const xmlNode* c = first->children; c; c = c->next) {
        if (!HasName(c, result.constData())) continue;
        if (resultNode) BadAnswer(operation, QStringLiteral("result repeated"));
        resultNode = c;
    }
    // A nil result counts as missing: a caller who wants a result never gets an object that
    // nothing was read into.
    if (!resultNode || IsNil(resultNode))
        BadAnswer(operation, QStringLiteral("no %1 element").arg(QString::fromLatin1(result)));
    TReader reader(settings, operation, resultNode);
    response->VisitMembers(reader);
}

// ---- the service description ---------------------------------------------------------------

QString QczServiceAddressFromDescription(const QByteArray& description, const QString& service,
                                         const QString& port) {
    constexpr const char* kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
    constexpr const char* kWsdlSoapNs = "http://schemas.xmlsoap.org/wsdl/soap/";
    // Throws on every call, so the pointers tested with it below are not null afterwards.
    const auto fail = [](const QString& why) {
        throw EQczServiceError(QStringLiteral("The service description %1").arg(why));
    };
    QString why;
    const std::unique_ptr<xmlDoc, TDocFree> doc = ReadRestricted(description, why);
    if (!doc) fail(QStringLiteral("cannot be read: ") + why);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!HasName(root, "definitions", kWsdlNs)) fail(QStringLiteral("is no WSDL document"));
    // Compares exactly, with case; the attribute's text is allocated by libxml2 and must be freed
    // on both outcomes.
    const auto nameIs = [](const xmlNode* n, const QString& name) {
        xmlChar* v = xmlGetProp(n, X("name"));
        const bool same = v && QString::fromUtf8(reinterpret_cast<const char*>(v)) == name;
        xmlFree(v);
        return same;
    };
    const xmlNode* serviceNode = nullptr;
    for (const xmlNode* c = root->children; c && !serviceNode; c = c->next)
        if (HasName(c, "service", kWsdlNs) && nameIs(c, service)) serviceNode = c;
    if (!serviceNode) fail(QStringLiteral("has no service \"%1\"").arg(service));
    const xmlNode* portNode = nullptr;
    for (const xmlNode* c = serviceNode->children; c && !portNode; c = c->next)
        if (HasName(c, "port", kWsdlNs) && nameIs(c, port)) portNode = c;
    if (!portNode) fail(QStringLiteral("has no port \"%1\" of service \"%2\"").arg(port, service));
    QString address;
    for (const xmlNode* c = portNode->children; c; c = c->next) {
        // The namespace selects the SOAP 1.1 binding; address elements of other bindings under the
        // same port are passed over.
        if (!HasName(c, "address", kWsdlSoapNs)) continue;
        xmlChar* v = xmlGetProp(c, X("location"));
        if (v) address = QString::fromUtf8(reinterpret_cast<const char*>(v)).trimmed();
        xmlFree(v);
        break;
    }
    if (address.isEmpty()) fail(QStringLiteral("gives port \"%1\" no SOAP 1.1 address").arg(port));
    return address;
}

// ---- transport ------------------------------------------------------------------------------

struct TQczSoapClient::TConnection {
    // A curl handle may serve only one thread at a time, so the mutex is held for a whole
    // exchange.
    std::mutex mutex;
    // Created at the first exchange and then kept, which lets libcurl reuse an open connection.
    CURL* curl = nullptr;
    ~TConnection() {
        if (curl) curl_easy_cleanup(curl);
    }
};

namespace {

struct TAnswer {
    QByteArray bytes;
    int64_t cap = 0;
    bool tooLarge = false;
};

// libcurl calls this once for every piece of the answer. The size is tested before the piece is
// added: with a cap of 10 and 8 bytes held, 2 more fit and 3 end the transfer.
size_t CollectAnswer(char* data, size_t size, size_t count, void* user) {
    auto* a = static_cast<TAnswer*>(user);
    const size_t n = size * count;
    if (a->bytes.size() + int64_t(n) > a->cap) {
        // libcurl reports the stop only as a write error; this flag tells Exchange the real
        // reason.
        a->tooLarge = true;
        return 0;  // ends the transfer
    }
    a->bytes.append(data, qsizetype(n));
    return n;
}

void InitCurlOnce() {
    // Global initialisation must not run twice at once, so clients created on several threads
    // share this flag.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

TQczSoapClient::TQczSoapClient(TQczServiceSettings settings)
    : fSettings(std::move(settings)), fConnection(std::make_unique<TConnection>()) {
    InitCurlOnce();
}

// Stands here because deleting the connection needs the complete TConnection, which is defined in
// this source.
TQczSoapClient::~TQczSoapClient() = default;

void TQczSoapClient::SetWSDLLocation(const QString& location, const QString& service,
                                     const QString& port) {
    fWsdlLocation = location;
    fWsdlService = service;
    fWsdlPort = port;
    // An empty endpoint makes the next Post read the description; nothing is fetched here, so a
    // wrong location shows only at the first call.
    fSettings.Endpoint.clear();
}

// Runs under the lock that Post holds. The endpoint is set only at the very end, so after any
// failure it is still empty and the next call tries again.
void TQczSoapClient::ReadDescription() {
    QByteArray description;
    try {
        // Without a body the exchange is a GET. Both handlers below keep the exception's type and
        // add the location to its message.
        description = Exchange("the service description", fWsdlLocation.toUtf8(), nullptr);
    } catch (const ESOAPHTTPException& e) {
        throw ESOAPHTTPException(
            QStringLiteral("The service description at %1 cannot be fetched: %2")
                .arg(fWsdlLocation, e.Message()));
    }
    QString address;
    try {
        address = QczServiceAddressFromDescription(description, fWsdlService, fWsdlPort);
    } catch (const EQczServiceError& e) {
        throw EQczServiceError(QStringLiteral("%1 (%2)").arg(e.Message(), fWsdlLocation));
    }
    // The service may live on another host than its description; the calls, which carry the
    // archive's path, go there only securely, to a host whose certificate is checked.
    const QUrl to(address);
    if (!to.isValid() || to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        to.host().isEmpty())
        throw EQczServiceError(
            QStringLiteral("The service description at %1 names the address %2, which is not a "
                           "secure address; the service is not called there")
                .arg(fWsdlLocation, address));
    fSettings.Endpoint = address;
}

QByteArray TQczSoapClient::Post(const char* operation, const QByteArray& body) {
    // Covers the reading of the description as well, so two threads cannot both fetch it or see a
    // half-set endpoint. Exchange must not lock again, as the mutex is not recursive.
    std::lock_guard lock(fConnection->mutex);
    if (!fWsdlLocation.isEmpty() && fSettings.Endpoint.isEmpty()) ReadDescription();
    return Exchange(operation, fSettings.Endpoint.toUtf8(), &body);
}

QByteArray TQczSoapClient::Exchange(const char* operation, const QByteArray& url,
                                    const QByteArray* body) {
    if (url.isEmpty())
        throw ESOAPHTTPException(
            QStringLiteral("The address of the CAD-archive service is not set"));
    if (!fConnection->curl) fConnection->curl = curl_easy_init();
    CURL* c = fConnection->curl;
    if (!c) throw ESOAPHTTPException(QStringLiteral("Cannot start an HTTP client"));
    // Drops all options of the previous exchange, including its pointers to locals that are gone,
    // but keeps open connections.
    curl_easy_reset(c);
    const QByteArray action =
        "SOAPAction: \"" + QczSoapAction(fSettings.ServiceNamespace, operation).toUtf8() + "\"";
    const QByteArray caFile = fSettings.CaFile.toLocal8Bit();
    // Never through a proxy to this machine itself.
    QByteArray noProxy = qgetenv("no_proxy");
    if (noProxy.isEmpty()) noProxy = qgetenv("NO_PROXY");
    // Setting the option replaces libcurl's own look at the environment, so the list from there is
    // carried over: "intra" becomes "intra,localhost" and so on.
    noProxy += QByteArray(noProxy.isEmpty() ? "" : ",") + "localhost,127.0.0.1,::1";
    curl_slist* headers = nullptr;
    if (body) {
        headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
        headers = curl_slist_append(headers, action.constData());
        // A header without a value removes it. Otherwise libcurl may announce a larger body with
        // Expect and wait for the server's go-ahead before sending it.
        headers = curl_slist_append(headers, "Expect:");
    }
    TAnswer answer;
    answer.cap = fSettings.MaxAnswerBytes;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(c, CURLOPT_NOPROXY, noProxy.constData());
    // A redirect is not followed; its status then ends as an error below.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which does not go together with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(fSettings.ConnectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(fSettings.TimeoutMs));
    // Refuses at once an answer whose announced length is too large; CollectAnswer covers answers
    // that announce none.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(fSettings.MaxAnswerBytes));
    if (body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl does not copy the body, so it must stay alive until the transfer has ended.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectAnswer);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // The handle outlives this function and must not keep a pointer to the local array.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    // Comes before the general test, because a transfer stopped by CollectAnswer also has a
    // failing code.
    if (answer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        BadAnswer(operation, QStringLiteral("larger than %1 bytes").arg(fSettings.MaxAnswerBytes));
    if (rc != CURLE_OK)
        throw ESOAPHTTPException(
            QStringLiteral("%1 (%2): %3")
                .arg(QString::fromUtf8(curl_easy_strerror(rc)))
                .arg(int(rc))
                .arg(QString::fromUtf8(*error ? error : curl_easy_strerror(rc))));
    // A description has no faults, so here only 200 will do.
    if (!body && status != 200)
        throw ESOAPHTTPException(QStringLiteral("HTTP status %1").arg(status));
    // A fault comes with status 500; other failures have no envelope to read.
    if (status != 200 && status != 500)
        throw ESOAPHTTPException(QStringLiteral("HTTP status %1").arg(status));
    // A 500 without the word "Fault" comes from something other than the service's SOAP layer. One
    // with it is returned, and QczParseResponse turns it into the exception.
    if (status == 500 && !answer.bytes.contains("Fault"))
        throw ESOAPHTTPException(QStringLiteral("HTTP status 500"));
    return answer.bytes;
}

template <class Response>
std::unique_ptr<Response> TQczSoapClient::Call(const char* operation, const TRemotable& request) {
    // Visitors take members by non-const reference because TReader fills them; TWriter only reads,
    // so the request stays unchanged despite the cast.
    const QByteArray body =
        QczBuildRequest(fSettings, operation, "request", const_cast<TRemotable*>(&request));
    const QByteArray answer = Post(operation, body);
    auto response = std::make_unique<Response>();
    QczParseResponse(fSettings, operation, answer, response.get());
    return response;
}

void TQczSoapClient::SetRepoBasePath(const QString& aPath) {
    const QByteArray body = QczBuildRequest(fSettings, "SetRepoBasePath", "aPath", nullptr, &aPath);
    // The null response means that only the SetRepoBasePathResponse element is required and no
    // result is read.
    QczParseResponse(fSettings, "SetRepoBasePath", Post("SetRepoBasePath", body), nullptr);
}

// The method's name is also the operation's name in the envelope and the SOAP action, so renaming
// a method here changes what is sent.
#define QCZ_CALL(Op, Request, Response)                                    \
    std::unique_ptr<Response> TQczSoapClient::Op(const Request& request) { \
        return Call<Response>(#Op, request);                               \
    }
QCZ_CALL(GetZipSize, GetZipSizeRequest2, GetZipSizeResponse2)
QCZ_CALL(AddDrawing, AddDrawingRequest2, AddDrawingResponse2)
QCZ_CALL(AddDrawingRef, AddDrawingRefRequest2, AddDrawingRefResponse2)
QCZ_CALL(RemoveDrawing, RemoveDrawingRequest2, RemoveDrawingResponse2)
QCZ_CALL(GetDrawing, GetDrawingRequest2, GetDrawingResponse2)
QCZ_CALL(GetDrawingGuid, GetDrawingGuidRequest2, GetDrawingGuidResponse2)
QCZ_CALL(GetDrawingRefCountForGuid, GetDrawingRefCountRequest2, GetDrawingRefCountResponse2)
QCZ_CALL(GetDrawingForGuid, GetDrawingForGuidRequest2, GetDrawingForGuidResponse2)
QCZ_CALL(GetEntryTimestamp, GetEntryTimestampRequest2, GetEntryTimestampResponse2)
QCZ_CALL(GetEntryList, GetEntryListRequest2, GetEntryListResponse2)
QCZ_CALL(UpdateDrawing, UpdateDrawingRequest2, UpdateDrawingResponse2)
QCZ_CALL(DoesSupplierSupportQCZ, DoesSupplierSupportQCZRequest2, DoesSupplierSupportQCZResponse2)
QCZ_CALL(UpdateSRDrawingArchive, UpdateSRDrawingArchiveRequest2, UpdateSRDrawingArchiveResponse2)
#undef QCZ_CALL

IQCZServicePtr GetIQCZService(bool UseWSDL, const QString& Addr,
                              std::shared_ptr<TQczSoapClient> client) {
    if (!client) client = std::make_shared<TQczSoapClient>();
    QString address = Addr;
    if (address.isEmpty()) {
        address = client->Settings().Endpoint;
        // Only the address from the settings gets the query for the description; one passed in by
        // the caller is used as it stands.
        if (UseWSDL && !address.isEmpty()) address += QLatin1String(kQczWsdlQuery);
    }
    // Nothing is sent here. If no address is known at all, the first call fails with the message
    // that the address is not set.
    if (UseWSDL)
        client->SetWSDLLocation(address, QLatin1String(kQczServiceName),
                                QLatin1String(kQczPortName));
    else if (!address.isEmpty())
        client->SetAddress(address);
    return client;
}
