/*
 * Finds pictures in a password-protected zip archive and turns them into graphics. The first
 * search copies the archive to the local folder and opens the copy; later searches of the same
 * object reuse the open stream and unzipper under one lock. A search tries numbered prefixes and
 * reports the entry name that matched, and the extension of this name then selects the decoder.
 * Metafiles go through a decoder shared by the whole program, which can be set from outside.
 */
#include "storage/language/quorresources.h"

#include <mutex>

#include "foundation/PATHES.h"
#include "foundation/SBasics.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/zip/ZipUnit.h"

namespace {
std::mutex gMetafileDecoderLock;
TMetafileImageDecoder gMetafileDecoder;
}  // namespace

void SetMetafileImageDecoder(TMetafileImageDecoder decoder) {
    std::lock_guard<std::mutex> guard(gMetafileDecoderLock);
    gMetafileDecoder = std::move(decoder);
}

QString TQuorGraphic::GraphicClassName() const {
    switch (fKind) {
        case gkBitmap:
            return QStringLiteral("TBitmap");
        case gkPngImage:
            return QStringLiteral("TPngImage");
        case gkIcon:
            return QStringLiteral("TIcon");
        case gkMetafile:
            break;
    }
    return QStringLiteral("TMetafile");
}

TQuorResourceFileBase::TQuorResourceFileBase(uint8_t AProg, const QString& aName,
                                             const QString& APath)
    : fName(aName), FFilename(CombinePath(APath, aName)), FProg(AProg) {
    if (GetExist()) ArchiveExists();
}

TQuorResourceFileBase::~TQuorResourceFileBase() {
    // The unzipper works on the stream and must go first. Without these lines the members would be
    // destroyed in reverse order of declaration, the stream before the unzipper.
    FZip.reset();
    FStream.reset();
}

bool TQuorResourceFileBase::GetExist() const { return FileExistsEx(FFilename); }

void TQuorResourceFileBase::OpenResourceFile() {
    std::lock_guard<std::recursive_mutex> lock(fCriticalSection);
    // Once opened, the copy is kept for the life of the object, so a later change of the archive
    // is not noticed. While the archive is missing nothing is stored, and the next search tries
    // again.
    if (FStream || !GetExist()) return;
    FLocalFilename = CombinePath(GetPathLocTmp(), fName);
    ForceDirectoryPath(ExtractDirPart(FLocalFilename));
    CopyFileNetIfChanged(FFilename, FLocalFilename);
    // Stream and unzipper stay in local variables until everything has succeeded. If a step
    // throws, both members remain null and the next search starts afresh.
    auto stream =
        std::make_unique<TBufferedFileStream>(FLocalFilename, fmOpenRead | fmShareDenyWrite);
    auto zip = std::make_unique<TQuorAbbreviaUnZip>();
    zip->LoadFromStream(stream.get(), FFilename);
    zip->SetUsePassword(FrameworkArchivePassword());
    // Moving the pointer does not move the stream object, so the address given to the unzipper
    // stays valid.
    FStream = std::move(stream);
    FZip = std::move(zip);
}

std::unique_ptr<TMemoryStream> TQuorResourceFileBase::FindEntry(const QString& Name, int AProg,
                                                                QString& found) {
    OpenResourceFile();
    // The lock is held during unpacking, since all searches share one stream and its position.
    std::lock_guard<std::recursive_mutex> lock(fCriticalSection);
    if (!FZip) return nullptr;
    const auto tryName = [&](const QString& entry) -> std::unique_ptr<TMemoryStream> {
        auto s = UnzipEntryToMemory(entry, nullptr, FStream.get(), FZip.get());
        if (s) found = entry;
        return s;
    };
    const auto prefixed = [](int prog, const QString& name) {
        return IntToTextZeroPadded(prog, 2) + u'.' + name;
    };
    // A given number is final: 3 and "Foil.C.png" try only "03.Foil.C.png".
    if (AProg >= 0) return tryName(prefixed(AProg, Name));
    const auto tryAll = [&](const QString& name) -> std::unique_ptr<TMemoryStream> {
        for (int prog : {int(FProg), 0, 1})
            if (auto s = tryName(prefixed(prog, name))) return s;
        return nullptr;
    };
    if (auto s = tryAll(Name)) return s;
    // The ".jpg" names are tried only after all prefixes have failed for ".bmp", so a ".bmp" under
    // 01 wins over a ".jpg" under the default prefix.
    if (Name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        return tryAll(Name.left(Name.size() - 4) + QStringLiteral(".jpg"));
    return nullptr;
}

std::unique_ptr<TMemoryStream> TQuorResourceFileBase::FindGraphicMemStream(const QString& Name,
                                                                           int AProg) {
    QString found;
    return FindEntry(Name, AProg, found);
}

std::unique_ptr<TQuorGraphic> TQuorResourceFileBase::GetGraphicFromStream(const QString& aName,
                                                                          TStream* aStream) {
    if (!aStream) return nullptr;
    // Without a dot lastIndexOf gives -1 and the whole name would pass as the extension. A file
    // called just "png" would then count as a PNG, which hasExt prevents.
    const QString ext = aName.mid(aName.lastIndexOf(u'.') + 1).toLower();
    const bool hasExt = aName.contains(u'.');
    auto g = std::make_unique<TQuorGraphic>();
    g->fData = aStream->ReadAll();
    const char* format = nullptr;
    if (hasExt && ext == QLatin1String("jpg")) {
        g->fKind = TQuorGraphic::gkBitmap;  // a bitmap assigned from the JPEG picture
        format = "JPG";
    } else if (hasExt && ext == QLatin1String("png")) {
        g->fKind = TQuorGraphic::gkPngImage;
        format = "PNG";
    } else if (hasExt && ext == QLatin1String("bmp")) {
        g->fKind = TQuorGraphic::gkBitmap;
        format = "BMP";
    } else if (hasExt && ext == QLatin1String("ico")) {
        g->fKind = TQuorGraphic::gkIcon;
        format = "ICO";
    } else {
        g->fKind = TQuorGraphic::gkMetafile;
        TMetafileImageDecoder decoder;
        {
            // The decoder is copied under the lock and called outside it, so a slow picture does
            // not block other threads or a change of the decoder.
            std::lock_guard<std::mutex> guard(gMetafileDecoderLock);
            decoder = gMetafileDecoder;
        }
        // The bytes stay: a metafile is kept as it was stored.
        if (decoder) g->fImage = decoder(g->fData);
        return g;
    }
    // Metafiles have already returned above, so only the four picture formats can raise this
    // error.
    if (!g->fImage.loadFromData(g->fData, format))
        throw EInvalidGraphic(QStringLiteral("The picture \"%1\" is not a valid %2 image")
                                  .arg(aName, QString::fromLatin1(format)));
    g->fData.clear();  // decoded pictures keep only the image
    return g;
}

std::unique_ptr<TQuorGraphic> TQuorResourceFileBase::FindGraphic(const QString& Name, int AProg) {
    QString found;
    auto stream = FindEntry(Name, AProg, found);
    if (!stream) return nullptr;
    // The found name decides, not the requested one: "Foil.J.bmp" may come from "00.Foil.J.jpg"
    // and must be read as a JPEG.
    return GetGraphicFromStream(found, stream.get());
}
