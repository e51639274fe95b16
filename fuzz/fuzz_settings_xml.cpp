// The settings readers on documents built from their key lists: each input byte picks a
// section, a key and a value, so that the fuzzer reaches every key and its edge values.
// karvell-libs: storage_settings cad_model cad_files storage_xml storage_files storage_zip
// platform_win foundation foundation_text platform_rtl
#include <unistd.h>

#include <QDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/PATHES.h"
#include "foundation/SystemHooks.h"
#include "platform/rtl/Streams.h"
#include "storage/settings/fkxml.h"

using namespace Qt::StringLiterals;

namespace {
// The last entries are what a damaged or hostile settings file holds: NUL, lone surrogates and
// bytes that are no UTF-8 (U+DC80..U+DCFF stand for the raw bytes 0x80..0xFF, see Utf8Bytes).
const QString kValues[] = {u"0"_s,
                           u"1"_s,
                           u"-1"_s,
                           u"2147483648"_s,
                           u"true"_s,
                           u"FALSE"_s,
                           u"1,5"_s,
                           u"abc"_s,
                           u"65536"_s,
                           u"-200"_s,
                           u"{00000000-0000-0000-0000-000000000001}"_s,
                           QString(),
                           u"1e309"_s,
                           u"44"_s,
                           u"%POS"_s,
                           QString(QChar(0)),
                           u"a"_s + QChar(0) + u"b"_s,
                           QString(QChar(0xD800)),
                           u"x"_s + QChar(0xDC00) + u"y"_s,
                           QString(QChar(0xDFFF)) + QChar(0xD800),
                           QString(QChar(0xDCC3)) + u"("_s,
                           QString(QChar(0xDCFF)) + QChar(0xDCFE),
                           QString(QChar(0xDCE2)) + QChar(0xDC82),
                           u"&#0;"_s,
                           u"&#xD800;"_s};
constexpr size_t kValueCount = sizeof(kValues) / sizeof(kValues[0]);

// '&' stays, so that table entries can be character references.
QString Escape(const QString& s) {
    QString out = s.toHtmlEscaped();
    return out.replace(u"&amp;"_s, u"&"_s);
}

// UTF-8 as a careless writer makes it: a lone surrogate is written in its three-byte form, and
// U+DC80..U+DCFF become the single raw byte they stand for.
QByteArray Utf8Bytes(const QString& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        else if (c >= 0xDC80 && c <= 0xDCFF) {
            out += char(c - 0xDC00);
            continue;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The document reaches the reader as a text, as UTF-16LE bytes (lone surrogates kept) or as
// the bytes above, as a file on disk would.
bool LoadDocument(TQuorXMLNeu& doc, const QString& text, size_t size) {
    switch (size % 3) {
        case 1: {
            QByteArray bytes("\xFF\xFE", 2);
            bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            TMemoryStream stream(bytes);
            return doc.LoadFromStream(stream, true);
        }
        case 2: {
            TMemoryStream stream(Utf8Bytes(text));
            return doc.LoadFromStream(stream, true);
        }
        default:
            return doc.LoadXMLData(text, true);
    }
}

QString BuildDocument(const char* root, const QStringList& sections,
                      QStringList (*keys)(const QString&), const uint8_t* data, size_t size) {
    QString body;
    for (size_t i = 0; i + 2 < size; i += 3) {
        const QString section = sections[data[i] % sections.size()];
        const QStringList names = keys(section);
        if (names.isEmpty()) continue;
        const QString key = names[data[i + 1] % names.size()];
        const QString value = kValues[data[i + 2] % kValueCount];
        const QString attr = key + "=\"" + Escape(value) + "\"";
        if (section.isEmpty()) continue;  // root attributes go on the root below
        QString open, close;
        for (const QString& part : section.split('/')) {
            open += "<" + part + " ";
            close = "</" + part + ">" + close;
        }
        open.insert(open.lastIndexOf(' ') + 1, attr);
        body += open.replace(" <", "><") + ">" + close;
    }
    QString rootAttrs;
    QStringList used;  // a repeated attribute would make every such input ill-formed
    for (size_t i = 0; i + 1 < size && i < 12; i += 2) {
        const QStringList names = keys(QString());
        const QString name = names[data[i] % names.size()];
        if (used.contains(name)) continue;
        used << name;
        rootAttrs += " " + name + "=\"" + Escape(kValues[data[i + 1] % kValueCount]) + "\"";
    }
    return QString("<?xml version=\"1.0\"?><") + root + rootAttrs + ">" + body + "</" + root + ">";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool init = [] {
        const QString dir = QDir::tempPath() + QString("/karvell_fuzz_settings_%1").arg(getpid());
        QDir().mkpath(dir);
        SetPathLocTmp(dir);
        SetShowMessageDlgHook([](const QString&, int, const QString&, bool) { return 1; });
        return true;
    }();
    (void)init;
    {
        TQuorXMLNeu doc(QString(), "FKGLB", "UTF-16", nullptr);
        if (LoadDocument(doc,
                         BuildDocument("FKGLB", GlobalSettingsSections(), &GlobalSettingsKeyNames,
                                       data, size),
                         size)) {
            TTechvorGlbXML rec{};
            ReadGlobalSettingsFromDocument(doc, size % 2 == 0, rec);
            HasAssemblyNames(rec, true);
            AssemblyNamesUsePosition(rec.ee.FertNamen);
        }
    }
    {
        TQuorXMLNeu doc(QString(), "FK", "UTF-16", nullptr);
        if (LoadDocument(
                doc, BuildDocument("FK", UserSettingsSections(), &UserSettingsKeyNames, data, size),
                size)) {
            TTechvorUserXml rec{};
            ReadUserSettingsFromDocument(doc, rec);
            // Every Jobhall has two profiles at least, and the counted arrays stay bounded.
            TProfileRecord active;
            GetActiveProfile(rec.pc, active);
            const auto& buttons = rec.HM.DontShowButtons;
            if (rec.pc.Profiles.size() < 2 ||
                GetActiveProfileIndex(rec.pc) >= rec.pc.Profiles.size() || buttons.count < 0 ||
                buttons.count > kHmButtonCount)
                abort();
        }
    }
    return 0;
}
