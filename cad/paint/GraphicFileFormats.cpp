/*
 * Keeps a two-level table that maps picture file extensions to graphic classes, and repeats each
 * registration in TPicture. Extension entries point into the class entries, and a class entry
 * counts the extensions bound to it, so it is dropped when its last extension goes or moves to
 * another class. Lookups go from a file name to its extension entry and on to the class. One
 * shared list is built under a lock on first use and taken down by the shut-down function, after
 * which references to it are invalid.
 */
#include "cad/paint/GraphicFileFormats.h"

#include <mutex>

#include "cad/paint/quorwicimage.h"

// The address of the function-local static is the identity of the class: FindClass compares these
// pointers, not ClassName. A second info object with the same name would count as another class.
// The four functions below work the same way.
TGraphicClass BitmapGraphicClass() {
    static const TGraphicClassInfo c{QStringLiteral("TBitmap"),
                                     [] { return std::make_unique<TBitmap>(); }};
    return &c;
}
TGraphicClass IconGraphicClass() {
    static const TGraphicClassInfo c{QStringLiteral("TIcon"),
                                     [] { return std::make_unique<TIcon>(); }};
    return &c;
}
TGraphicClass MetafileGraphicClass() {
    static const TGraphicClassInfo c{QStringLiteral("TMetafile"),
                                     [] { return std::make_unique<TMetafile>(); }};
    return &c;
}
TGraphicClass JPEGGraphicClass() {
    static const TGraphicClassInfo c{QStringLiteral("TJPEGImage"),
                                     [] { return std::make_unique<TJPEGImage>(); }};
    return &c;
}
TGraphicClass PNGGraphicClass() {
    static const TGraphicClassInfo c{QStringLiteral("TPngImage"),
                                     [] { return std::make_unique<TPngImage>(); }};
    return &c;
}

TFileFormatList::~TFileFormatList() { Clear(); }

// Matches without regard to case, so "PNG" finds "png". The pointer stays good while the vector
// grows, because the entries are held by unique_ptr, but not after the entry is erased.
TFileFormatList::TExtensionEntry* TFileFormatList::FindExtension(const QString& ext) const {
    if (ext.isEmpty()) return nullptr;
    for (const auto& e : FExtensionList)
        if (e->Extension.compare(ext, Qt::CaseInsensitive) == 0) return e.get();
    return nullptr;
}

TFileFormatList::TClassEntry* TFileFormatList::FindClass(TGraphicClass cls) const {
    for (const auto& c : FClassList)
        if (c->GraphicClass == cls) return c.get();
    return nullptr;
}

// Adds one extension to the class's count, so call it exactly once per extension entry bound. A
// non-empty common text overwrites the description; an empty one keeps what an earlier extension
// set.
TFileFormatList::TClassEntry* TFileFormatList::BindClass(TGraphicClass cls, const QString& common) {
    TClassEntry* entry = FindClass(cls);
    if (!entry) {
        FClassList.push_back(std::make_unique<TClassEntry>(TClassEntry{cls, QString(), 0}));
        entry = FClassList.back().get();
    }
    if (!common.isEmpty()) entry->Description = common;
    ++entry->Count;
    return entry;
}

// Finds the extensions through their ClassEntry pointer, so it has to run before the class entry
// is dropped.
void TFileFormatList::UnregisterFromPicture(TClassEntry* entry) {
    for (const auto& e : FExtensionList)
        if (e->ClassEntry == entry) TPicture::UnregisterFileFormat(e->Extension);
}

// Destroys the entry; no extension entry may still point to it.
void TFileFormatList::DropClassEntry(TClassEntry* entry) {
    for (auto it = FClassList.begin(); it != FClassList.end(); ++it)
        if (it->get() == entry) {
            FClassList.erase(it);
            return;
        }
}

void TFileFormatList::Clear() {
    // The registry is told first, since the extension names are read from the entries about to be
    // freed.
    for (const auto& e : FExtensionList) TPicture::UnregisterFileFormat(e->Extension);
    FExtensionList.clear();
    FClassList.clear();
}

void TFileFormatList::RegisterFileFormat(const QString& Extension, const QString& Common,
                                         const QString& Individual, TFormatTypes FormatTypes,
                                         bool Replace, bool, TGraphicClass GraphicClass) {
    if (Extension.isEmpty() || !GraphicClass) return;
    TExtensionEntry* entry = FindExtension(Extension);
    if (!entry) {
        FExtensionList.push_back(std::make_unique<TExtensionEntry>(
            TExtensionEntry{Extension, Individual, FormatTypes, nullptr}));
        entry = FExtensionList.back().get();
        entry->ClassEntry = BindClass(GraphicClass, Common);
    } else if (Replace && entry->ClassEntry->GraphicClass != GraphicClass) {
        TClassEntry* old = entry->ClassEntry;
        // The new class is bound before the old one is released. Growing FClassList moves only the
        // unique_ptrs, so old still points to a live entry here.
        entry->ClassEntry = BindClass(GraphicClass, Common);
        if (--old->Count <= 0) DropClassEntry(old);
    }
    // "jpg" goes to the registry under its own "JPG images", while "bmp", which has no individual
    // text, takes the class's "Windows bitmaps".
    const QString description = !Individual.isEmpty() ? Individual : entry->ClassEntry->Description;
    TPicture::RegisterFileFormat(Extension, description, GraphicClass->Create);
}

// With an extension given, GraphicClass is not looked at: the class comes from the entry found.
void TFileFormatList::UnregisterFileFormat(const QString& Extension, TGraphicClass GraphicClass) {
    if (!Extension.isEmpty()) {
        TExtensionEntry* entry = FindExtension(Extension);
        if (!entry) return;
        // Fetched before the erase below frees the extension entry.
        TClassEntry* cls = entry->ClassEntry;
        TPicture::UnregisterFileFormat(entry->Extension);
        for (auto it = FExtensionList.begin(); it != FExtensionList.end(); ++it)
            if (it->get() == entry) {
                FExtensionList.erase(it);
                break;
            }
        if (--cls->Count <= 0) {
            UnregisterFromPicture(cls);
            DropClassEntry(cls);
        }
        return;
    }
    TClassEntry* cls = FindClass(GraphicClass);
    if (!cls) return;
    // Runs backwards so that an erase shifts only entries already visited, and stops early once
    // the count reaches 0.
    for (int i = int(FExtensionList.size()) - 1; i >= 0 && cls->Count > 0; --i) {
        if (FExtensionList[size_t(i)]->ClassEntry != cls) continue;
        TPicture::UnregisterFileFormat(FExtensionList[size_t(i)]->Extension);
        FExtensionList.erase(FExtensionList.begin() + i);
        --cls->Count;
    }
    DropClassEntry(cls);
}

TGraphicClass TFileFormatList::GraphicFromExtension(const QString& S) const {
    QString ext = S;
    const int dot = int(ext.indexOf(QLatin1Char('.')));
    // "plan.PNG" becomes "PNG"; text without a dot is looked up whole. A name ending in its only
    // dot leaves an empty string, which finds nothing.
    if (dot >= 0) ext = ext.mid(dot + 1);
    const TExtensionEntry* entry = FindExtension(ext);
    return entry ? entry->ClassEntry->GraphicClass : nullptr;
}

// Gives the text shared by the class, not that of a single extension; empty for a class that is
// not bound.
QString TFileFormatList::GetDescription(TGraphicClass GraphicClass) const {
    const TClassEntry* entry = FindClass(GraphicClass);
    return entry ? entry->Description : QString();
}

void TFileFormatList::GetExtensionList(QStringList& List) const {
    List.clear();
    for (const auto& e : FExtensionList) List << e->Extension;
}

namespace {
// Guards the gList pointer while the list is made or deleted, not later calls on the returned
// list.
std::mutex gListLock;
// Not destroyed at exit: the picture registry it unregisters from may already be gone then.
TFileFormatList* gList = nullptr;
}  // namespace

TFileFormatList& FileFormatList() {
    std::lock_guard<std::mutex> guard(gListLock);
    if (!gList) {
        gList = new TFileFormatList();
        TFileFormatList& l = *gList;
        const TFormatTypes raster = FormatTypesOf(ftRaster), vector = FormatTypesOf(ftVector);
        l.RegisterFileFormat("bmp", "Windows bitmaps", "", raster, false, false,
                             BitmapGraphicClass());
        l.RegisterFileFormat("ico", "Windows icons", "", raster, false, false, IconGraphicClass());
        l.RegisterFileFormat("wmf", "Windows metafiles", "", vector, false, false,
                             MetafileGraphicClass());
        l.RegisterFileFormat("emf", "Windows metafiles", "Windows enhanced meta files", vector,
                             false, false, MetafileGraphicClass());
        // Sets the class description "JPG images"; the three JPEG registrations after it pass an
        // empty common text and so leave it in place.
        l.RegisterFileFormat("jfif", "JPG images", "JFIF images", raster, false, false,
                             JPEGGraphicClass());
        l.RegisterFileFormat("jpg", "", "JPG images", raster, false, false, JPEGGraphicClass());
        l.RegisterFileFormat("jpe", "", "JPE images", raster, false, false, JPEGGraphicClass());
        l.RegisterFileFormat("jpeg", "", "JPEG images", raster, false, false, JPEGGraphicClass());
        l.RegisterFileFormat("rle", "Windows bitmaps", "Run length encoded Windows bitmaps", raster,
                             false, true, BitmapGraphicClass());
        l.RegisterFileFormat("dib", "", "Device independant Windows bitmaps", raster, false, true,
                             BitmapGraphicClass());
        l.RegisterFileFormat("png", "Portable network graphic images", "", raster, false, true,
                             PNGGraphicClass());
    }
    return *gList;
}

void ShutdownFileFormatList() {
    std::lock_guard<std::mutex> guard(gListLock);
    if (!gList) return;
    // Bitmaps start with a count of 3 (bmp, rle, dib), so after these two calls the class stays
    // with "bmp". The "png" call takes its class from 1 to 0 and drops it.
    gList->UnregisterFileFormat("rle", BitmapGraphicClass());
    gList->UnregisterFileFormat("dib", BitmapGraphicClass());
    gList->UnregisterFileFormat("png", PNGGraphicClass());
    // The destructor calls Clear, which unregisters the remaining extensions from TPicture, so the
    // registry must still exist at this point.
    delete gList;
    gList = nullptr;
}
