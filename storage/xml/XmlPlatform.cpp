// The platform document over libxml2: safe parsing and the writer of the document text.

#include <iconv.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <QStringEncoder>
#include <mutex>

#include "platform/rtl/AnsiCodePage.h"
#include "storage/xml/XmlChars.h"
#include "storage/xml/XmlValueText.h"
#include "storage/xml/quorxmlneu.h"

namespace xmlplatform {

namespace {

// Installed as the generic error function so that libxml2 prints nothing to stderr.
void SilentGenericError(void*, const char*, ...) {}

// What the callbacks learn during one parse. It lives on the stack of Parse and is reached through
// the _private field of the parser context. Once haveError is set, message and position stay as
// they are, so the first error is the one reported.
struct ParseState {
    bool dtdSeen = false;
    bool haveError = false;
    QString message;
    int line = 0;
    int column = 0;
};

void RecordError(void* userData, xmlErrorPtr error) {
    // libxml2 passes the parser context itself as user data unless told otherwise, and Parse
    // leaves that default alone.
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    auto* state = static_cast<ParseState*>(ctxt->_private);
    if (state == nullptr || error == nullptr || state->haveError) return;
    // Warnings do not count as a failure and must not take the place of the first real error.
    if (error->level < XML_ERR_ERROR) return;
    state->haveError = true;
    state->message = QString::fromUtf8(error->message ? error->message : "").trimmed();
    state->line = error->line;
    // For parser errors libxml2 puts the column into int2.
    state->column = error->int2;
}

// A document type declaration stops the parse before any entity or external subset is
// read: documents may not make the program read other files or expand entities.
void RefuseDtd(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    auto* state = static_cast<ParseState*>(ctxt->_private);
    if (state != nullptr && !state->haveError) {
        state->dtdSeen = true;
        // Set together with the message, so that errors raised while the parser stops do not
        // replace this text in RecordError.
        state->haveError = true;
        state->message = QStringLiteral("DTD is prohibited.");
        state->line = xmlSAX2GetLineNumber(ctxt);
        state->column = xmlSAX2GetColumnNumber(ctxt);
    }
    xmlStopParser(ctxt);
}

// Removes whitespace-only text nodes below an element, one recursion per nesting level. CDATA
// sections are kept even when blank. The blank between two inline elements goes as well: in
// <r><b/> <i/></r> nothing remains between b and i.
void DropBlankText(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child != nullptr;) {
        // Taken before the child may be freed, since its next pointer is gone afterwards.
        xmlNodePtr next = child->next;
        if (child->type == XML_TEXT_NODE && xmlIsBlankNode(child)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else if (child->type == XML_ELEMENT_NODE) {
            DropBlankText(child);
        }
        child = next;
    }
}

}  // namespace

// These settings belong to the whole process, so they are made once even when several threads
// arrive together. Both Parse and the document constructor call this before using libxml2.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, SilentGenericError);
        xmlSubstituteEntitiesDefault(0);
        xmlLoadExtDtdDefaultValue = 0;
    });
}

// Parses bytes into a new document; nullptr and the error text on failure.
xmlDocPtr Parse(const char* data, int size, bool ignoreDeclaredEncoding, QString& errorText) {
    InitLibrary();
    ParseState state;
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(data, size);
    if (ctxt == nullptr) {
        // libxml2 creates no context for empty input, so that case gets a position of its own
        // here.
        errorText = size == 0 ? QStringLiteral("Premature end of data.(line 1, col 1)")
                              : QStringLiteral("Out of memory");
        return nullptr;
    }
    // Blank text between elements is dropped below anyway; most of it is never made a node.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
    // For text that was converted to UTF-8 beforehand: its declaration may still say UTF-16, and
    // obeying that would misread the bytes.
    if (ignoreDeclaredEncoding) options |= XML_PARSE_IGNORE_ENC;
    // The options also change the SAX handlers, so they are applied before the handlers below are
    // set.
    xmlCtxtUseOptions(ctxt, options);
    ctxt->_private = &state;
    // Replaces the default handler, so no internal subset is built and the parse stops at the
    // declaration.
    ctxt->sax->internalSubset = RefuseDtd;
    ctxt->sax->externalSubset = RefuseDtd;
    ctxt->sax->serror = RecordError;
    ctxt->sax->error = nullptr;
    ctxt->sax->warning = nullptr;
    ctxt->loadsubset = 0;
    ctxt->replaceEntities = 0;
    ctxt->validate = 0;
    xmlParseDocument(ctxt);
    // The parser may leave a partial tree here even when it fails, which is why the failure branch
    // frees it.
    xmlDocPtr doc = ctxt->myDoc;
    // dtdSeen is checked separately, so a stopped parse counts as a failure whatever the parser
    // says about well-formedness.
    const bool ok = ctxt->wellFormed && !state.dtdSeen && doc != nullptr;
    if (!ok) {
        // Without a recorded error, the parser's current input position is the best one to report.
        if (!state.haveError) {
            state.message = QStringLiteral("The document is not well-formed.");
            state.line = ctxt->input ? ctxt->input->line : 0;
            state.column = ctxt->input ? ctxt->input->col : 0;
        }
        errorText =
            state.message + QStringLiteral("(line %1, col %2)").arg(state.line).arg(state.column);
        if (doc != nullptr) xmlFreeDoc(doc);
        doc = nullptr;
    }
    // Freeing the context does not free the document; the pointers are cleared so the context no
    // longer refers to the result or to the local state.
    ctxt->myDoc = nullptr;
    ctxt->_private = nullptr;
    xmlFreeParserCtxt(ctxt);
    if (doc != nullptr) {
        // Only the root element is walked; comments and processing instructions beside it have no
        // text to drop.
        for (xmlNodePtr n = doc->children; n != nullptr; n = n->next)
            if (n->type == XML_ELEMENT_NODE) DropBlankText(n);
    }
    return doc;
}

namespace {

// Name as written in the markup, with the prefix if there is one: "p:e". An element in a default
// namespace has no prefix and gives the bare name.
QString QualifiedName(const xmlNode* node) {
    QString name = U(node->name);
    if (node->ns != nullptr && node->ns->prefix != nullptr)
        name = U(node->ns->prefix) + QLatin1Char(':') + name;
    return name;
}

// Builds the document text in out by walking the tree recursively. One Writer serves one document;
// set indent and maxDirect before the first Node call.
struct Writer {
    QString out;
    bool indent = false;
    // Highest code point written as itself; those above it become numeric references. With 0x7F, ä
    // is written as &#228;.
    char32_t maxDirect = 0x10FFFF;

    void Indent(int depth) {
        for (int i = 0; i < depth; ++i) out += QLatin1String("  ");
    }

    // Tells whether line breaks and indentation may be put between the children. Next to text,
    // CDATA or an entity reference they would become part of the content. An element without
    // children also gives true.
    static bool OnlyMarkupChildren(const xmlNode* node) {
        for (const xmlNode* c = node->children; c != nullptr; c = c->next)
            if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE ||
                c->type == XML_ENTITY_REF_NODE)
                return false;
        return true;
    }

    void Attributes(const xmlNode* node) {
        // Namespace declarations are kept apart from the attributes in libxml2's tree, so they
        // need a loop of their own; a null prefix is the default namespace.
        for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
            out += ns->prefix ? QLatin1String(" xmlns:") + U(ns->prefix) : QStringLiteral(" xmlns");
            out += QLatin1String("=\"");
            xmltext::AppendEscaped(out, U(ns->href), xmltext::Escape::Attribute, maxDirect);
            out += QLatin1Char('"');
        }
        for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
            // The cast works because xmlAttr and xmlNode have the same fields up to and including
            // ns, and QualifiedName reads no further than that.
            out += QLatin1Char(' ') + QualifiedName(reinterpret_cast<const xmlNode*>(a)) +
                   QLatin1String("=\"");
            // Joins the parts of the value with entities replaced. The result is a new string that
            // must be released with xmlFree, or null for an empty value, which U turns into an
            // empty text.
            xmlChar* value = xmlNodeListGetString(a->doc, a->children, 1);
            xmltext::AppendEscaped(out, U(value), xmltext::Escape::Attribute, maxDirect);
            xmlFree(value);
            out += QLatin1Char('"');
        }
    }

    // Writes one node and everything below it. block says that the surroundings allow layout. With
    // indent, r containing an empty e gives "<r>", CRLF, two blanks, "<e/>", CRLF and "</r>".
    void Node(const xmlNode* node, int depth, bool block) {
        if (block && indent) Indent(depth);
        switch (node->type) {
            case XML_ELEMENT_NODE: {
                const QString name = QualifiedName(node);
                out += QLatin1Char('<') + name;
                Attributes(node);
                if (node->children == nullptr) {
                    out += QLatin1String("/>");
                    break;
                }
                out += QLatin1Char('>');
                // Once false, it stays false for all descendants, so nothing inside mixed content
                // is reformatted, however deep it lies.
                const bool childBlock = block && OnlyMarkupChildren(node);
                if (childBlock && indent) out += QLatin1String("\r\n");
                for (const xmlNode* c = node->children; c != nullptr; c = c->next) {
                    Node(c, depth + 1, childBlock);
                    if (childBlock && indent) out += QLatin1String("\r\n");
                }
                // Brings the end tag to the same depth as its start tag.
                if (childBlock && indent) Indent(depth);
                out += QLatin1String("</") + name + QLatin1Char('>');
                break;
            }
            case XML_TEXT_NODE:
                xmltext::AppendEscaped(out, U(node->content), xmltext::Escape::Text, maxDirect);
                break;
            case XML_CDATA_SECTION_NODE:
                xmltext::AppendCData(out, U(node->content));
                break;
            case XML_COMMENT_NODE: {
                QString text = xmltext::ValidXmlText(U(node->content));
                text.replace(QLatin1String("--"), QLatin1String("- -"));
                // A hyphen directly before the closing "-->" is not well-formed, so "a-" is
                // written as "a- ".
                if (text.endsWith(QLatin1Char('-'))) text += QLatin1Char(' ');
                out += QLatin1String("<!--") + text + QLatin1String("-->");
                break;
            }
            case XML_PI_NODE:
                out += QLatin1String("<?") + U(node->name);
                // The blank is written only when there is data, so an instruction without any
                // stays "<?pi?>".
                if (node->content != nullptr && node->content[0] != 0)
                    out += QLatin1Char(' ') + xmltext::ValidXmlText(U(node->content));
                out += QLatin1String("?>");
                break;
            // Written by name again and not expanded, so the reference survives saving.
            case XML_ENTITY_REF_NODE:
                out += QLatin1Char('&') + U(node->name) + QLatin1Char(';');
                break;
            default:
                break;
        }
    }
};

enum class OutEncoding { Utf16LE, Utf16BE, Utf8, Latin1, Ansi, Ascii };

// Case and surrounding blanks are ignored, so " utf-16 " gives Utf16LE. An empty name means UTF-8,
// and a name not listed here falls through to Ascii, where DocumentBytes decides whether it can be
// used at all.
OutEncoding EncodingOf(const QString& name) {
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("UTF-16") || n == QLatin1String("UTF-16LE") ||
        n == QLatin1String("UNICODE") || n == QLatin1String("UCS-2") ||
        n == QLatin1String("ISO-10646-UCS-2"))
        return OutEncoding::Utf16LE;
    if (n == QLatin1String("UTF-16BE")) return OutEncoding::Utf16BE;
    if (n.isEmpty() || n == QLatin1String("UTF-8")) return OutEncoding::Utf8;
    if (n == QLatin1String("ISO-8859-1") || n == QLatin1String("LATIN1") ||
        n == QLatin1String("ISO_8859-1"))
        return OutEncoding::Latin1;
    if (n == QLatin1String("WINDOWS-1252") || n == QLatin1String("CP1252"))
        return OutEncoding::Ansi;
    return OutEncoding::Ascii;
}

// True when the encoding writes the printable ASCII characters, tab and line ends as their
// ASCII bytes (the system converter decides, as it does for the parser).
bool IsAsciiSuperset(const QString& encoding) {
    iconv_t cd = iconv_open(encoding.toLatin1().constData(), "US-ASCII");
    // The converter does not know the encoding, so it cannot be used for writing.
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    QByteArray ascii("\t\n\r");
    // Together with tab and the line ends this makes 98 characters.
    for (char c = 0x20; c < 0x7F; ++c) ascii += c;
    char* in = ascii.data();
    size_t inLeft = size_t(ascii.size());
    // Room for two bytes per character and a mark. An encoding with four bytes needs 392, so the
    // conversion fails, which is the right answer for it too.
    char buf[256];
    char* o = buf;
    size_t oLeft = sizeof buf;
    // The second call, without input, writes out a pending shift sequence of a stateful encoding,
    // so that those bytes also take part in the comparison.
    const bool converted = iconv(cd, &in, &inLeft, &o, &oLeft) != size_t(-1) &&
                           iconv(cd, nullptr, nullptr, &o, &oLeft) != size_t(-1);
    iconv_close(cd);
    return converted && QByteArray(buf, qsizetype(o - buf)) == ascii;
}

}  // namespace

// Returns the declaration and the top-level nodes as text. The encoding is only named in the
// declaration; converting to it is up to the caller, who must choose maxDirect to match.
QString DocumentText(xmlDocPtr doc, const QString& encoding, bool indent, char32_t maxDirect) {
    Writer w;
    w.indent = indent;
    w.maxDirect = maxDirect;
    w.out += QLatin1String("<?xml version=\"1.0\"");
    if (!encoding.isEmpty()) w.out += QLatin1String(" encoding=\"") + encoding + QLatin1Char('"');
    // libxml2 uses 1 and 0 for an explicit yes and no and negative values when nothing was
    // declared, so those write no standalone part.
    if (doc != nullptr && doc->standalone == 1) w.out += QLatin1String(" standalone=\"yes\"");
    if (doc != nullptr && doc->standalone == 0) w.out += QLatin1String(" standalone=\"no\"");
    w.out += QLatin1String("?>\r\n");
    if (doc != nullptr) {
        for (const xmlNode* n = doc->children; n != nullptr; n = n->next) {
            if (n->type == XML_DTD_NODE) continue;
            // Top-level nodes are each followed by a line break even without indent, since
            // whitespace outside the root element is not content.
            w.Node(n, 0, true);
            w.out += QLatin1String("\r\n");
        }
    }
    return w.out;
}

// Pairs each encoding with the highest character it can take directly, so that the conversion to
// bytes never meets one it would have to replace.
QByteArray DocumentBytes(xmlDocPtr doc, const QString& encoding, bool indent) {
    switch (EncodingOf(encoding)) {
        case OutEncoding::Utf16LE: {
            const QString text = DocumentText(doc, encoding, indent, 0x10FFFF);
            QByteArray out("\xFF\xFE", 2);
            out.reserve(2 + text.size() * 2);
            // Goes unit by unit, so a surrogate pair comes out as its two halves in order, as
            // UTF-16 requires.
            for (QChar c : text) {
                out += char(c.unicode() & 0xFF);
                out += char(c.unicode() >> 8);
            }
            return out;
        }
        case OutEncoding::Utf16BE: {
            const QString text = DocumentText(doc, encoding, indent, 0x10FFFF);
            QByteArray out("\xFE\xFF", 2);
            for (QChar c : text) {
                out += char(c.unicode() >> 8);
                out += char(c.unicode() & 0xFF);
            }
            return out;
        }
        case OutEncoding::Utf8:
            return DocumentText(doc, encoding, indent, 0x10FFFF).toUtf8();
        case OutEncoding::Latin1:
            // Characters up to 0xFF are one Latin-1 byte each; the euro sign, U+20AC, is above
            // that and becomes &#8364;.
            return DocumentText(doc, encoding, indent, 0xFF).toLatin1();
        case OutEncoding::Ansi: {
            // Characters outside the code page are written as references: ASCII only, then
            // the code page's own upper half where it is plain Latin-1.
            const QString text = DocumentText(doc, encoding, indent, 0x7F);
            return TextToAnsiBytes(text);
        }
        // If the converter knows ISO-8859-2, for example, that name is kept in the declaration and
        // U+0142 is written as &#322;, although the encoding has a byte of its own for it.
        case OutEncoding::Ascii:
            // Other characters as references. An encoding that is no superset of ASCII
            // (UTF-7, EBCDIC, UTF-32) or that the system cannot convert would not read
            // back: such a document is written as UTF-8 and says so.
            if (IsAsciiSuperset(encoding))
                return DocumentText(doc, encoding, indent, 0x7F).toLatin1();
            return DocumentText(doc, QStringLiteral("UTF-8"), indent, 0x10FFFF).toUtf8();
    }
    return QByteArray();
}

}  // namespace xmlplatform

// ---- TXMLPlatformDocument ------------------------------------------------------------------

TXMLPlatformDocument::TXMLPlatformDocument(const QString& encoding) : fEncoding(encoding) {
    xmlplatform::InitLibrary();
    // Starts with an empty document, so the tree and the limbo node exist before anything is
    // loaded.
    Reset(xmlNewDoc(BAD_CAST "1.0"));
}

TXMLPlatformDocument::~TXMLPlatformDocument() { Reset(nullptr); }

// Takes ownership of the document and frees the former one, so node pointers obtained earlier are
// invalid afterwards. A null document leaves both fields null, which is how the destructor cleans
// up.
void TXMLPlatformDocument::Reset(_xmlDoc* doc) {
    if (fLimbo != nullptr) {
        // The limbo node is not linked into the tree, so xmlFreeDoc would miss it. It goes first
        // because freeing a node still looks at the document it belongs to.
        xmlFreeNode(fLimbo);
        fLimbo = nullptr;
    }
    if (fDoc != nullptr) xmlFreeDoc(fDoc);
    fDoc = doc;
    if (fDoc != nullptr) fLimbo = xmlNewDocNode(fDoc, nullptr, BAD_CAST "limbo", nullptr);
}

// Takes over the result of Parse. On null the former content is gone as well: an empty document
// replaces it and the object becomes inactive, while the encoding keeps its value.
bool TXMLPlatformDocument::Adopt(_xmlDoc* doc) {
    if (doc == nullptr) {
        // A document that did not load is inactive until something is loaded or built.
        Reset(xmlNewDoc(BAD_CAST "1.0"));
        fActive = false;
        return false;
    }
    // The declared encoding becomes the one used for saving; a document without one keeps the
    // value already set.
    if (doc->encoding != nullptr)
        fEncoding = QString::fromUtf8(reinterpret_cast<const char*>(doc->encoding));
    Reset(doc);
    fActive = true;
    return true;
}

bool TXMLPlatformDocument::LoadBytes(const QByteArray& bytes, QString& errorText) {
    xmlDocPtr doc = xmlplatform::Parse(bytes.constData(), int(bytes.size()), false, errorText);
    return Adopt(doc);
}

// The text is passed on as UTF-8, so the encoding named in its declaration must be ignored while
// parsing.
bool TXMLPlatformDocument::LoadText(const QString& text, QString& errorText) {
    const QByteArray utf8 = text.toUtf8();
    xmlDocPtr doc = xmlplatform::Parse(utf8.constData(), int(utf8.size()), true, errorText);
    return Adopt(doc);
}

QString TXMLPlatformDocument::SaveToText(bool indent) const {
    return xmlplatform::DocumentText(fDoc, fEncoding, indent, 0x10FFFF);
}

QByteArray TXMLPlatformDocument::SaveToBytes(bool indent) const {
    return xmlplatform::DocumentBytes(fDoc, fEncoding, indent);
}

_xmlNode* TXMLPlatformDocument::DocumentElement() const {
    return fDoc ? xmlDocGetRootElement(fDoc) : nullptr;
}

// Makes the node the root. The former root is kept, not freed, so pointers into it stay valid
// until the next Reset.
void TXMLPlatformDocument::SetDocumentElement(_xmlNode* node) {
    if (fDoc == nullptr || node == nullptr) return;
    xmlNodePtr old = xmlDocGetRootElement(fDoc);
    // Without this check the root would be unlinked and then could not be put back in its own
    // place.
    if (old == node) return;
    xmlUnlinkNode(node);
    if (old != nullptr) {
        // The former root goes outside the tree; it is freed with the document.
        xmlReplaceNode(old, node);
        xmlAddChild(fLimbo, old);
    } else {
        // An xmlDoc begins with the same fields as an xmlNode, so it can act as the parent. The
        // new root goes behind any comments or instructions already there.
        xmlAddChild(reinterpret_cast<xmlNodePtr>(fDoc), node);
    }
}
