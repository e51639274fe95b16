/*
 * Builds a master-data folder on disk and runs the global master data on it for the lifetime of
 * one SurfaceFixture. The constructor writes the files and only then starts the master data, so
 * the start finds them complete. Surface colours take another path: they stay in a map, which
 * lookups reach through a global pointer until the destructor clears it. Number 7 and the GUID
 * members tie the separately written pieces together, so a change in one writer must be matched in
 * the others. The current directory and the global pointers are process-wide, so two fixtures
 * alive at once would disturb each other.
 */
#pragma once
// Master data for the surface-colour tests, written by the project's own writers: two
// suppliers in "supplier.xml" (ABC with sub-colours, a text-entry colour and a laminated
// colour combination; DEF with one colour), a surface colour with its foil picture in
// "foils.zbp", two articles of ABC with colours, and three coater colours (one of them in an
// inactive group). The program's master data is started on it and stopped again.

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <cstring>
#include <map>

#include "masterdata/articles/MasterDataStartup.h"
#include "masterdata/articles/OberflMasterFiles.h"
#include "masterdata/articles/StammWrite.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/articles/st_main.kfmEntry.h"
#include "masterdata/core/StammFileVcsLogs.h"
#include "masterdata/suppliers/SurfaceColors.h"
#include "masterdata/suppliers/coatercolors.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/rtl/Streams.h"
#include "platform/win/test_TempDir.h"
#include "storage/language/quorresources.h"
#include "storage/zip/ZipUnit.h"

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the global
// namespace beside QString. Without it a failed comparison would print the string as a container
// of single characters.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The surface-colour master file's part the combo reads, over records in memory.
class TMemorySurfaceColors : public TSurfaceColorFileBase {
public:
    // Hands out a copy, so a caller that changes the result leaves the map as it was. An unknown
    // number gives an empty optional, not an error.
    std::optional<tStSurfaceColor> FindByNumber(int32_t number) override {
        auto it = records.find(number);
        if (it == records.end()) return std::nullopt;
        return it->second;
    }
    // Pads the number with zeros to four digits: 7 gives "SF0007". WriteFoils uses the same text
    // in the name of its picture entry, so the two must stay in step.
    QString GetPrimary(const tStSurfaceColor& r) override {
        return QStringLiteral("SF%1").arg(r.Nummer, 4, 10, QLatin1Char('0'));
    }
    // The key must equal the record's own Nummer, since the lookup goes by the key and GetPrimary
    // by the field.
    std::map<int32_t, tStSurfaceColor> records;
};

struct SurfaceFixture {
    // Different n give different GUIDs because n fills D1 and the rest is constant. The last byte
    // is never 0, so even n = 0 would not give the null GUID.
    static TGUID Guid(uint32_t n) {
        TGUID g{};
        g.D1 = n;
        g.D4[7] = 0x5A;
        return g;
    }
    // The decor rule of the laminated colour, the coater colours and their groups.
    const TGUID kDecorOak = Guid(0xD1);
    const TGUID kCoaterRed = Guid(0xC1);
    const TGUID kCoaterBlue = Guid(0xC2);
    const TGUID kCoaterOld = Guid(0xC3);
    const TGUID kGroupActive = Guid(0xA1);
    const TGUID kGroupInactive = Guid(0xA2);
    const TGUID kCoater = Guid(0xB1);
    const TGUID kBody = Guid(0xE1);

    // Declared before the other members with state, so it exists when the constructor body needs
    // its path and is destroyed after them. By then the destructor body has already left the
    // directory.
    TTestFolder dir;
    // Read during member initialisation, before the constructor body changes the current
    // directory; read any later, it would hold the test folder.
    QString oldCwd = QDir::currentPath();
    TMemorySurfaceColors surfaces;
    // Installed while the members are initialised, so it is in place before a writer runs. What
    // the call returns is kept here and handed back by the destructor.
    std::shared_ptr<IStammFileVcsLogs> logs =
        SetStammFileVcsLogs(std::make_shared<IStammFileVcsLogs>());

    // The two subfolders must exist before the writers put files in them. The in-memory surface
    // colours are installed after the master data has started.
    SurfaceFixture() {
        QDir::setCurrent(dir.Path());
        QDir(dir.Path()).mkpath(QStringLiteral("stamm"));
        QDir(dir.Path()).mkpath(QStringLiteral("konstant"));
        WriteSuppliers();
        WriteArticles();
        WriteFoils();
        AddSurface();
        WriteCoaterColors();
        MasterDataStart(dir.File(QStringLiteral("stamm")));
        SetSurfaceColorFile(&surfaces);
    }
    // Undoes the constructor in reverse. The pointer to surfaces is cleared first, because that
    // member dies right after this body and the global must not outlive it.
    ~SurfaceFixture() {
        SetSurfaceColorFile(nullptr);
        MasterDataEnd();
        SetStammFileVcsLogs(logs);
        QDir::setCurrent(oldCwd);
    }

    // A sub-colour carries its own kind, which the callers set to the number its parent colour is
    // stored under, such as 105 for "A1" under colour 105.
    static ISupplierSubColorPtr Sub(
        int16_t kind, const QString& name, const QString& description,
        TSupplierSubColorUsage usage = TSupplierSubColorUsage::Default) {
        auto sub = std::make_shared<TSupplierSubColor>();
        sub->SetColorType(kind);
        sub->SetColorName(name);
        sub->SetDescription(description);
        sub->SetColorUsage(usage);
        return sub;
    }
    static std::shared_ptr<TSupplierColor> Color(const QString& name, uint8_t type) {
        auto c = std::make_shared<TSupplierColor>();
        c->SetDescription(name);
        c->SetColorType(type);
        c->SetIsActive(true);
        return c;
    }

    void WriteSuppliers() {
        auto abc = std::make_shared<TSupplier>();
        abc->SetKey("ABC");
        abc->SetShortName(QStringLiteral("Alpha"));
        // Three sub-colours, of which only "H3" is marked for hardware. A profile list is expected
        // to show A1 and B2, a hardware list all three.
        auto white = Color(QStringLiteral("Weiss"), ct_nix);
        white->GetSubColorList().Add(Sub(105, QStringLiteral("A1"), QStringLiteral("Alpinweiss")));
        white->GetSubColorList().Add(Sub(105, QStringLiteral("B2"), QStringLiteral("Brillant")));
        white->GetSubColorList().Add(Sub(105, QStringLiteral("H3"), QStringLiteral("Beschlag"),
                                         TSupplierSubColorUsage::Hardware));
        abc->GetColors().SetColor(105, white);
        // Has no sub-colours; its type alone makes the list treat it as an entry the user types
        // into.
        abc->GetColors().SetColor(106, Color(QStringLiteral("RAL nach Wahl"), ct_ralinfo));
        auto oak = Color(QStringLiteral("Eiche"), ct_nix);
        auto oakSub = Sub(1001, QStringLiteral("E1"), QStringLiteral("Eiche innen"));
        // The inside decor 7 is the surface number that the decor rule below names and that
        // AddSurface stores, so the three must agree.
        oakSub->SetDecorInside(7);
        oak->GetSubColorList().Add(oakSub);
        abc->GetColors().SetColor(1001, oak);
        auto decor = std::make_shared<TSurfaceOrderNumber>();
        decor->SetGuid(kDecorOak);
        decor->SetSurfaceID(7);
        decor->SetColorGroup(QStringLiteral("Holz"));
        decor->SetOrderNumber(QStringLiteral("D-7"));
        abc->GetOrderNumberGeneration().SurfaceOrderNumbers().push_back(decor);
        // The rules are stored with the supplier only when it has base bodies.
        auto body = std::make_shared<TBodyOrderNumber>();
        body->SetGuid(kBody);
        body->SetBody(TBody(1));
        body->SetOrderNumber(QStringLiteral("K-1"));
        abc->GetOrderNumberGeneration().BodyOrderNumbers().push_back(body);

        auto def = std::make_shared<TSupplier>();
        def->SetKey("DEF");
        def->SetShortName(QStringLiteral("Delta"));
        auto black = Color(QStringLiteral("Schwarz"), ct_nix);
        black->GetSubColorList().Add(Sub(110, QStringLiteral("S9"), QStringLiteral("Tiefschwarz")));
        def->GetColors().SetColor(110, black);

        TSupplierXMLFile f(dir.File(QStringLiteral("stamm")));
        f.CreateFile();
        f.OpenRw();
        f.AddEnt(abc);
        f.AddEnt(def);
        f.Close();
    }

    // "ABC 1" in supplier colour 105 and in RAL; "ABC 2" raw first, so it keeps the standard list.
    void WriteArticles() {
        // The global file pointer refers to this local object while the entries are built and
        // added. It is reset before the function returns, as it would otherwise dangle.
        tFileKfm f(dir.File(QStringLiteral("stamm")));
        SetKfmFile(&f);
        f.CreateFile();
        f.OpenRW();
        const auto article = [&f](const char* number, std::initializer_list<int16_t> kinds) {
            tStKfm r;
            // Zeroes the whole record so that fields not set below have a defined value in the
            // file. The cast to void* keeps compilers from warning about clearing a class type.
            std::memset(static_cast<void*>(&r), 0, sizeof r);
            r.Nummer = number;
            auto e = TKfmEntry::Create(r);
            for (int16_t kind : kinds) {
                // Only the kind is set and the text stays empty, so kind 4 here means RAL without
                // a particular number.
                t1Oberfl o;
                std::memset(static_cast<void*>(&o), 0, sizeof o);
                o.art = kind;
                e->AddColor()->SetColor(o);
            }
            f.AddKfmEntry(e);
        };
        article("ABC 1", {105, 4});
        article("ABC 2", {50, 105});
        f.Close();
        SetKfmFile(nullptr);
    }

    // The picture goes from image to PNG bytes in memory, then through a stream into the archive;
    // no separate picture file is written.
    void WriteFoils() {
        QImage picture(24, 24, QImage::Format_RGB32);
        picture.fill(QColor(139, 90, 43));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        TMemoryStream stream;
        stream.WriteBuffer(png.constData(), png.size());
        // Writing leaves the position at the end, so it is moved back for the archive to read from
        // the first byte.
        stream.SetPosition(0);
        TQuorAbbreviaZip zip;
        zip.SetFileName(dir.File(QStringLiteral("konstant/foils.zbp")));
        zip.AddFileFromStream(QStringLiteral("00.Foil.SF0007.png"), stream);
        zip.DoZip();
    }

    void AddSurface() {
        tStSurfaceColor r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.Nummer = 7;
        r.SurfaceType = TSurfaceType::Foil;
        r.Name = TShortString("Eiche hell");
        r.Resolution = 150;
        surfaces.records[7] = r;
        // Takes the folder that holds the archive, not the path of the archive itself.
        surfaces.SetFoilsFolder(dir.File(QStringLiteral("konstant")));
    }

    // The record's own GUID is stored as text, the group's in binary form. The colour value has
    // red in the lowest byte: 0x0000CC is a red, 0xCC0000 a blue.
    static tStOberflaechenFarbe CoaterRecord(const TGUID& id, const char* name, const TGUID& group,
                                             TColor rgb) {
        tStOberflaechenFarbe r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.GUID = GUIDToString(id).toLatin1();
        r.Bezeichnung = name;
        r.FGrpGUID = group;
        r.RGB = rgb;
        return r;
    }

    // The coater, its two colour groups (one inactive) and three colours, in the coater files.
    void WriteCoaterColors() {
        const QString stamm = dir.File(QStringLiteral("stamm"));
        // Takes untyped pointers so that one helper serves three record types. The compiler cannot
        // check the match: each pointer must be to the record type of the file it is passed with,
        // and stay valid during the call.
        const auto fill = [](tStammFile& f, const std::vector<const void*>& records) {
            f.CreateIfNotExists();
            f.OpenRW();
            for (const void* r : records) kfmwrite::SortinEnt(f, r);
            f.Close();
        };
        tStOberflaechenBeschichter coater;
        std::memset(static_cast<void*>(&coater), 0, sizeof coater);
        coater.GUID = GUIDToString(kCoater).toLatin1();
        coater.Kurzname = "Pulver AG";
        // The coater's GUID given here must be that of a written coater, just as a colour's group
        // GUID must be that of a written group.
        const auto group = [](const TGUID& id, const TGUID& coaterId, bool inactive) {
            tStOberflaechenFarbgruppe g;
            std::memset(static_cast<void*>(&g), 0, sizeof g);
            g.GUID = GUIDToString(id).toLatin1();
            g.Name = "Gruppe";
            g.BeschichterGUID = coaterId;
            g.Inaktiv = inactive ? 1 : 0;
            return g;
        };
        const tStOberflaechenFarbgruppe active = group(kGroupActive, kCoater, false);
        const tStOberflaechenFarbgruppe inactive = group(kGroupInactive, kCoater, true);
        const tStOberflaechenFarbe red =
            CoaterRecord(kCoaterRed, "Signalrot", kGroupActive, 0x0000CC);
        const tStOberflaechenFarbe blue =
            CoaterRecord(kCoaterBlue, "Enzianblau", kGroupActive, 0xCC0000);
        // Differs from the other two in belonging to the inactive group, which is what keeps it
        // out of a freshly loaded list.
        const tStOberflaechenFarbe old =
            CoaterRecord(kCoaterOld, "Altgrau", kGroupInactive, 0x808080);
        tFileOberflBeschichter coaters(stamm);
        tFileOberflFarbgruppen groups(stamm);
        tFileOberflFarben colors(stamm);
        fill(coaters, {&coater});
        fill(groups, {&active, &inactive});
        fill(colors, {&red, &blue, &old});
    }
};
