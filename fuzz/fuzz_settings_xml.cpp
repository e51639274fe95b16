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
#include "storage/settings/fkxml.h"

namespace {
const char* const kValues[] = {"0",
                               "1",
                               "-1",
                               "2147483648",
                               "true",
                               "FALSE",
                               "1,5",
                               "abc",
                               "65536",
                               "-200",
                               "{00000000-0000-0000-0000-000000000001}",
                               "",
                               "1e309",
                               "44",
                               "%POS"};

QString Escape(const QString& s) { return s.toHtmlEscaped(); }

QString BuildDocument(const char* root, const QStringList& sections,
                      QStringList (*keys)(const QString&), const uint8_t* data, size_t size) {
    QString body;
    for (size_t i = 0; i + 2 < size; i += 3) {
        const QString section = sections[data[i] % sections.size()];
        const QStringList names = keys(section);
        if (names.isEmpty()) continue;
        const QString key = names[data[i + 1] % names.size()];
        const QString value = kValues[data[i + 2] % (sizeof(kValues) / sizeof(kValues[0]))];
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
    for (size_t i = 0; i + 1 < size && i < 12; i += 2) {
        const QStringList names = keys(QString());
        rootAttrs += " " + names[data[i] % names.size()] + "=\"" +
                     Escape(kValues[data[i + 1] % (sizeof(kValues) / sizeof(kValues[0]))]) + "\"";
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
        if (doc.LoadXMLData(BuildDocument("FKGLB", GlobalSettingsSections(),
                                          &GlobalSettingsKeyNames, data, size),
                            true)) {
            TTechvorGlbXML rec{};
            ReadGlobalSettingsFromDocument(doc, size % 2 == 0, rec);
            HasAssemblyNames(rec, true);
            AssemblyNamesUsePosition(rec.ee.FertNamen);
        }
    }
    {
        TQuorXMLNeu doc(QString(), "FK", "UTF-16", nullptr);
        if (doc.LoadXMLData(
                BuildDocument("FK", UserSettingsSections(), &UserSettingsKeyNames, data, size),
                true)) {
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
