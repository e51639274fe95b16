#pragma once
// PATHES: where the program's files lie. Every folder derives from the base folder "./",
// the process's current directory, and ends with "/" so that callers append file names
// directly; the local working folder is the one exception. No routine checks that a
// folder exists.

#include <QString>
#include <cstdint>
#include <memory>

#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

// The folder service in the container, for components that only know the container.
class IPathProvider {
public:
    static constexpr TGUID IID{
        0x6A941342, 0x1116, 0x4B2C, {0xB5, 0xB4, 0xEF, 0x36, 0x4E, 0x6F, 0x3E, 0x6A}};
    virtual ~IPathProvider() = default;
    // The preferences folder of company 0.
    virtual void GetPathVorBase(QString& result) = 0;
    // As the routine GetPathLocTmpOhne.
    virtual void GetPathLocTmpOhne(const QString& path, QString& result) = 0;
};

// Holds no state; registered as a singleton at the module start.
class TPathProvider : public TObject, public IPathProvider {
public:
    void GetPathVorBase(QString& result) override;
    void GetPathLocTmpOhne(const QString& path, QString& result) override;
};

// The company behaviour service (its methods 4 to 7): a company's four folders. The program
// registers TQXCompanyBehaviour; without one the routines raise ECompanyBehaviourMissing.
class IQXCompanyBehaviour {
public:
    static constexpr TGUID IID{
        0xD0D0B193, 0x0368, 0x4D0E, {0x9B, 0x3C, 0x97, 0xD3, 0x61, 0xE6, 0x75, 0x7F}};
    virtual ~IQXCompanyBehaviour() = default;
    virtual void GetCompanyFolderA(int32_t company, QString& folder) = 0;
    virtual void GetCompanyFolderB(int32_t company, QString& folder) = 0;
    virtual void GetCompanyFolderC(int32_t company, QString& folder) = 0;
    virtual void GetCompanyFolderD(int32_t company, QString& folder) = 0;
};

// "No company behaviour (IQXCompanyBehaviour) is registered: company folder <A-D> of company
// <n> is unknown."
KARVELL_DECLARE_EXCEPTION(ECompanyBehaviourMissing, Exception);

QString GetPathBase();                              // "./"
QString GetPathKonstant();                          // "./konstant/"
QString GetPathCad();                               // "./cad/"
QString GetPathDateien();                           // "./cad/dateien/": the numbered drawing files
QString GetPathStamm();                             // "./stamm/": master data
QString GetPathStammGlobal();                       // same as GetPathStamm
QString GetPathStammOfCompany(int32_t company);     // "./stamm/"
QString GetPathKndStamm(int32_t company);           // "./kndstamm/": customer master data
QString GetPathKndStammOfCompany(int32_t company);  // same as GetPathKndStamm
QString GetPathPref(int32_t company);               // "./pref/"
// GetPathPref + the current company number + "/".
QString GetPathPrefOfCompany();
// Asked from the registered IQXCompanyBehaviour on each call.
QString GetPathCompanyFolderA(int32_t company);
QString GetPathCompanyFolderB(int32_t company);
QString GetPathCompanyFolderC(int32_t company);
QString GetPathCompanyFolderD(int32_t company);

// The local working folder: the override when set; else LOCALAPPDATA joined with "UBRIX";
// else the folder "ROREVIV" in the user's own cache folder (mode 0700), never a folder
// that other users of the machine could write. Every "*" becomes "_".
QString GetPathLocTmp();
// The override when set; else path, or the folder above when path is empty; "*" -> "_".
QString GetPathLocTmpOhne(const QString& path);
// Trims blanks and trailing delimiters and stores the text with one "/"; empty removes
// the override.
void SetPathLocTmp(const QString& folder);

// GetPathDateien + the number in at least six digits + ".CAD".
QString GetNumberedCadFileName(int32_t number);
// "STAMM.TXT" (a file) in GetPathStamm, else "STAMM.INI" in the base folder.
bool StammFilesExist();
// "SERVICE.INI" of the base folder, section "TOOL", keys "TITLE" and "FILENAME"; True when
// both are set. The title is given even without a file name.
bool ReadServiceTool(QString& title, QString& fileName);

// The company the user works in; 0 when none is chosen.
int32_t GetCompanyNumber();
void SetCompanyNumber(int32_t company);

// The program-wide autosave document: filled on first request by its owner, freed at the
// end of this module without being saved.
TObject* AutosaveDocument();
void SetAutosaveDocument(std::unique_ptr<TObject> document);

// Registers the module start (TPathProvider as IPathProvider, singleton) and end.
void RegisterPathesModule();
void PathesStart();
void PathesEnd();
