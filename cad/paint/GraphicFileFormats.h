#pragma once
// TFileFormatList: picture file extensions and the graphic classes that read them, kept in
// registration order and mirrored into the picture registry (TPicture), so that a picture
// loaded by file name finds its class. The program's list holds the eleven formats of the start
// (bmp, ico, wmf, emf, jfif, jpg, jpe, jpeg, rle, dib, png).

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "cad/paint/Metafile.h"
#include "platform/gfx/Graphics.h"

enum TFormatType : uint8_t { ftAnimation, ftLayered, ftMultiImage, ftRaster, ftVector };
using TFormatTypes = uint8_t;  // set of TFormatType: bit n = value n
constexpr TFormatTypes FormatTypesOf(TFormatType t) { return TFormatTypes(1u << t); }

// A graphic class: its name and how to make one. Classes compare by identity.
struct TGraphicClassInfo {
    QString ClassName;
    TGraphicFactory Create;
};
using TGraphicClass = const TGraphicClassInfo*;

TGraphicClass BitmapGraphicClass();
TGraphicClass IconGraphicClass();
TGraphicClass MetafileGraphicClass();
TGraphicClass JPEGGraphicClass();
TGraphicClass PNGGraphicClass();

class TFileFormatList {
public:
    TFileFormatList() = default;
    ~TFileFormatList();
    TFileFormatList(const TFileFormatList&) = delete;
    TFileFormatList& operator=(const TFileFormatList&) = delete;

    // Unregisters every class from the picture registry and empties the list.
    void Clear();
    // RegisterDefault has no effect. An extension already bound stays bound unless Replace;
    // either way it is (re)registered with the picture registry.
    void RegisterFileFormat(const QString& Extension, const QString& Common,
                            const QString& Individual, TFormatTypes FormatTypes, bool Replace,
                            bool RegisterDefault, TGraphicClass GraphicClass);
    // An empty extension unregisters every extension of the class.
    void UnregisterFileFormat(const QString& Extension, TGraphicClass GraphicClass);
    // By file name or extension: the part after the first "."; null when unknown.
    TGraphicClass GraphicFromExtension(const QString& S) const;
    QString GetDescription(TGraphicClass GraphicClass) const;
    void GetExtensionList(QStringList& List) const;

private:
    struct TClassEntry {
        TGraphicClass GraphicClass;
        QString Description;
        int Count = 0;
    };
    struct TExtensionEntry {
        QString Extension;
        QString Description;
        TFormatTypes FormatTypes;
        TClassEntry* ClassEntry;
    };
    TExtensionEntry* FindExtension(const QString& ext) const;
    TClassEntry* FindClass(TGraphicClass cls) const;
    TClassEntry* BindClass(TGraphicClass cls, const QString& common);
    void DropClassEntry(TClassEntry* entry);
    void UnregisterFromPicture(TClassEntry* entry);

    std::vector<std::unique_ptr<TClassEntry>> FClassList;
    std::vector<std::unique_ptr<TExtensionEntry>> FExtensionList;
};

// The program's list, with the start-up registrations made on first use.
TFileFormatList& FileFormatList();
// Module shut-down: "rle", "dib" and "png" unregistered, then the list cleared.
void ShutdownFileFormatList();
