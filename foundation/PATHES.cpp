/*
 * Builds the program's folder and file names as text and keeps three process-wide values: the
 * override of the local working folder, the autosave document and the current company number. The
 * fixed folders are put together from "./" on each call, while the company folders come from a
 * service in the container. The local working folder is the override if there is one, else it is
 * derived from the environment. PathesStart registers the path provider in the container;
 * PathesEnd drops the document and the override.
 */
#include "foundation/PATHES.h"

#include <QFile>
#include <mutex>

#include "foundation/ModuleRegistry.h"
#include "foundation/QuorDependencyContainer.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinPath.h"

namespace {

// Guards gLocTmpOverride and gAutosaveDocument; the company number is atomic and needs no lock.
std::mutex gMutex;
QString gLocTmpOverride;
std::unique_ptr<TObject> gAutosaveDocument;
std::atomic<int32_t> gCompanyNumber{0};

// The parent must already end with "/": "./" and "cad" give "./cad/".
QString Folder(const QString& parent, const char* name) {
    return parent + QLatin1String(name) + QLatin1Char('/');
}

QString NoStars(QString s) { return s.replace(QLatin1Char('*'), QLatin1Char('_')); }

// Returns a copy made under the lock, so a caller tests and uses the same text even if
// SetPathLocTmp runs in between.
QString LocTmpOverride() {
    std::lock_guard lock(gMutex);
    return gLocTmpOverride;
}

QString LocTmpFromEnvironment() {
    // A variable that is set but empty counts as missing.
    const QString local = GetEnvironmentVar(QStringLiteral("LOCALAPPDATA"));
    if (!local.isEmpty()) return CombinePath(local, QStringLiteral("UBRIX"));
    // The per-user cache folder stands in for the machine-wide "C:\ROREVIV".
    return CombinePath(WinLocalAppDataFolder(), QStringLiteral("ROREVIV"));
}

// Never returns null, so the callers use the result directly. The folder letter and the company
// serve only the message of the exception.
std::shared_ptr<IQXCompanyBehaviour> CompanyBehaviour(char folder, int32_t company) {
    auto behaviour = TQuorDIContainer::GetInstance()->Resolve<IQXCompanyBehaviour>();
    if (!behaviour)
        throw ECompanyBehaviourMissing(
            QStringLiteral("No company behaviour (IQXCompanyBehaviour) is registered: company "
                           "folder %1 of company %2 is unknown.")
                .arg(QLatin1Char(folder))
                .arg(company));
    return behaviour;
}

// One value of an INI file, section and key compared without regard to case.
QString ReadIniValue(const QString& fileName, const QString& section, const QString& key) {
    QFile file(WinNativePath(fileName));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    bool inSection = false;
    while (!file.atEnd()) {
        // Trimming also removes the line end, which readLine keeps; otherwise a header line would
        // not end with "]".
        const QString line = AnsiBytesToText(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Set anew at each header, so a section that occurs twice is searched in both places.
            inSection =
                line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        // Only the first "=" separates, so a value may contain more of them; a line that starts
        // with "=" has no key and is passed over.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

}  // namespace

void TPathProvider::GetPathVorBase(QString& result) { result = GetPathPref(0); }

void TPathProvider::GetPathLocTmpOhne(const QString& path, QString& result) {
    // The "::" is needed because the member of the same name hides the free function inside the
    // class.
    result = ::GetPathLocTmpOhne(path);
}

QString GetPathBase() { return QStringLiteral("./"); }
QString GetPathKonstant() { return Folder(GetPathBase(), "konstant"); }
QString GetPathCad() { return Folder(GetPathBase(), "cad"); }
QString GetPathDateien() { return Folder(GetPathCad(), "dateien"); }
QString GetPathStamm() { return Folder(GetPathBase(), "stamm"); }
QString GetPathStammGlobal() { return GetPathStamm(); }
// The company is accepted but has no effect: all companies share one master-data folder.
QString GetPathStammOfCompany(int32_t) { return GetPathStamm(); }
QString GetPathKndStamm(int32_t) { return Folder(GetPathBase(), "kndstamm"); }
QString GetPathKndStammOfCompany(int32_t company) { return GetPathKndStamm(company); }
QString GetPathPref(int32_t) { return Folder(GetPathBase(), "pref"); }

QString GetPathPrefOfCompany() {
    // The number becomes a subfolder: company 12 gives "./pref/12/", and 0, when none is chosen,
    // gives "./pref/0/".
    return GetPathPref(0) + QString::number(GetCompanyNumber()) + QLatin1Char('/');
}

QString GetPathCompanyFolderA(int32_t company) {
    QString folder;
    CompanyBehaviour('A', company)->GetCompanyFolderA(company, folder);
    return folder;
}

QString GetPathCompanyFolderB(int32_t company) {
    QString folder;
    CompanyBehaviour('B', company)->GetCompanyFolderB(company, folder);
    return folder;
}

QString GetPathCompanyFolderC(int32_t company) {
    QString folder;
    CompanyBehaviour('C', company)->GetCompanyFolderC(company, folder);
    return folder;
}

QString GetPathCompanyFolderD(int32_t company) {
    QString folder;
    CompanyBehaviour('D', company)->GetCompanyFolderD(company, folder);
    return folder;
}

QString GetPathLocTmp() {
    const QString override = LocTmpOverride();
    if (!override.isEmpty()) return override;
    // Unlike an override, this result gets no closing "/", so callers must not simply append a
    // file name.
    return NoStars(LocTmpFromEnvironment());
}

QString GetPathLocTmpOhne(const QString& path) {
    const QString override = LocTmpOverride();
    if (!override.isEmpty()) return override;
    // Stars are replaced in the given path as well, but an override is returned exactly as stored.
    return NoStars(path.isEmpty() ? LocTmpFromEnvironment() : path);
}

void SetPathLocTmp(const QString& folder) {
    QString s = folder;
    while (s.startsWith(QLatin1Char(' '))) s.remove(0, 1);
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    while (s.endsWith(QLatin1Char('\\')) || s.endsWith(QLatin1Char('/'))) s.chop(1);
    // A text of only blanks or only delimiters is empty by now and must stay so: a lone "/" would
    // count as an override.
    if (!s.isEmpty()) s += QLatin1Char('/');
    std::lock_guard lock(gMutex);
    gLocTmpOverride = s;
}

QString GetNumberedCadFileName(int32_t number) {
    // Six is a minimum width: 7 gives "000007.CAD", and 1234567 keeps its seven digits.
    return GetPathDateien() + QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0')) +
           QStringLiteral(".CAD");
}

bool StammFilesExist() {
    return FileExistsEx(GetPathStamm() + QStringLiteral("STAMM.TXT")) ||
           FileExistsEx(GetPathBase() + QStringLiteral("STAMM.INI"));
}

bool ReadServiceTool(QString& title, QString& fileName) {
    // Cleared first so that no earlier values of the caller survive when the file or a key is
    // missing.
    title.clear();
    fileName.clear();
    const QString ini = GetPathBase() + QStringLiteral("SERVICE.INI");
    if (FileExistsEx(ini)) {
        title = ReadIniValue(ini, QStringLiteral("TOOL"), QStringLiteral("TITLE"));
        fileName = ReadIniValue(ini, QStringLiteral("TOOL"), QStringLiteral("FILENAME"));
    }
    return !title.isEmpty() && !fileName.isEmpty();
}

int32_t GetCompanyNumber() { return gCompanyNumber.load(); }
void SetCompanyNumber(int32_t company) { gCompanyNumber.store(company); }

// The pointer is only lent: it is valid until the document is replaced or PathesEnd runs, and the
// caller must not delete it.
TObject* AutosaveDocument() {
    std::lock_guard lock(gMutex);
    return gAutosaveDocument.get();
}

void SetAutosaveDocument(std::unique_ptr<TObject> document) {
    std::lock_guard lock(gMutex);
    gAutosaveDocument = std::move(document);
}

void PathesStart() {
    SetAutosaveDocument(nullptr);
    TQuorDIContainer::GetInstance()
        ->RegisterComponent<TPathProvider>()
        .Implements<IPathProvider>()
        .AsSingleton();
}

void PathesEnd() {
    // Declared outside the locked block so that the document is destroyed after the mutex is
    // released. Its destructor may then call routines such as GetPathLocTmp, which lock the same
    // non-recursive mutex.
    std::unique_ptr<TObject> document;
    {
        std::lock_guard lock(gMutex);
        document = std::move(gAutosaveDocument);
        // From here on the local working folder comes from the environment again.
        gLocTmpOverride.clear();
    }
}

void RegisterPathesModule() {
    RegisterModule({QStringLiteral("PATHES"), PathesStart, PathesEnd, QStringLiteral("PATHES"), 0});
}
