// The object XML serializer reading arbitrary documents into described classes. Only the
// documented errors may leave it (GUID texts, date-time values), and what it read must
// survive writing and reading again unchanged.
// karvell-libs: storage_xml foundation_text foundation platform_rtl
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/rtl/RtlExceptions.h"
#include "storage/xml/quorxml.Serializer.h"

namespace {

// Reads the input into a TBox, writes that box as text, reads the text into a second box and
// demands the same text from it. The classes describe themselves through static info objects that
// pair each XML name with a member, and the serializer works from these. The nesting runs from box
// to pieces, to each piece's grid and cells, and to the grid's corner cell, so one document
// reaches records, arrays, lists and a stream.
struct TCell {
    int32_t Row = 0;
    QString Mark;
    static const TXmlRecordInfo& XmlRecordInfo() {
        static const TXmlRecordInfo info = TXmlRecordBuilder<TCell>()
                                               .Property("Row", &TCell::Row)
                                               .Property("Mark", &TCell::Mark)
                                               .Build();
        return info;
    }
};

struct TGrid {
    std::array<double, 3> Widths{};
    TCell Corner;
    static const TXmlRecordInfo& XmlRecordInfo() {
        static const TXmlRecordInfo info = TXmlRecordBuilder<TGrid>()
                                               .ArrayProperty("Widths", &TGrid::Widths)
                                               .Property("Corner", &TGrid::Corner)
                                               .Build();
        return info;
    }
};

// The names passed to EnumProperty in TPiece stand in this same order (shRound 0, shSquare 1,
// shOval 2); keep both lists in step when adding a value.
enum TShape { shRound, shSquare, shOval };

class TPiece : public TObject {
public:
    int32_t Number = 0;
    int64_t Big = 0;
    TShape Shape = shRound;
    bool Flag = false;
    double Weight = 0;
    TDateTime Made = 0;
    QString Name, Note;
    TGUID Id{};
    uint8_t Sides = 0;
    std::array<int16_t, 4> Counts{};
    std::array<TCell, 2> Cells{};
    TGrid Grid;
    static const TXmlClassInfo& XmlClassInfo() {
        // Built on the first call and kept for the whole run, so the returned reference stays
        // valid. A member that gets no line here is not described to the serializer.
        static const TXmlClassInfo info =
            TXmlClassBuilder<TPiece>()
                .ClassAttribute(std::make_shared<XmlRootNameAttribute>("Piece"))
                .Property("Number", &TPiece::Number, {std::make_shared<DefaultAttribute>(5)})
                .Property("Big", &TPiece::Big)
                .EnumProperty("Shape", &TPiece::Shape, {"shRound", "shSquare", "shOval"})
                .Property("Flag", &TPiece::Flag)
                .Property("Weight", &TPiece::Weight)
                .DateTimeProperty("Made", &TPiece::Made)
                .Property("Name", &TPiece::Name, {std::make_shared<DefaultAttribute>("n")})
                .Property("Note", &TPiece::Note, {std::make_shared<XmlNodeTextAttribute>()})
                .Property("Id", &TPiece::Id)
                .SetProperty("Sides", &TPiece::Sides, {"sLeft", "sTop", "sRight"})
                .ArrayProperty("Counts", &TPiece::Counts)
                .ArrayProperty("Cells", &TPiece::Cells)
                .Property("Grid", &TPiece::Grid)
                .Build();
        return info;
    }
};

class TBox : public TObject {
public:
    QString Title;
    TObjectList<TPiece> Pieces;
    TMemoryStream Picture;
    static const TXmlClassInfo& XmlClassInfo() {
        static const TXmlClassInfo info =
            TXmlClassBuilder<TBox>()
                .ClassAttribute(std::make_shared<XmlRootNameAttribute>("Box"))
                .Property("Title", &TBox::Title)
                .ListProperty("Pieces", &TBox::Pieces,
                              {std::make_shared<ListAttribute>("List", TypeInfoOf<TPiece>())})
                .StreamProperty("Picture", &TBox::Picture, {std::make_shared<CDataAttribute>()})
                .Build();
        return info;
    }
};

QString Written(TBox& box) {
    auto doc =
        TQuorXMLNeu::CreateNew(QString(), QStringLiteral("R"), QStringLiteral("UTF-16"), false);
    // The box is written below the root R, which is why the reading side looks for "Box" under the
    // document node.
    TQuorXMLSerializer().WriteObject(&box, doc->DocumentNode());
    return doc->XMLDocument()->SaveToText(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TQuorXMLNeu doc(QString(), QStringLiteral("R"), QStringLiteral("UTF-16"), nullptr);
    if (!doc.LoadXMLData(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)),
                         true) ||
        doc.DocumentNode() == nullptr)
        return 0;
    TBox box;
    try {
        TQuorXMLSerializer().ReadObject(doc.DocumentNode()->GetElementByTagName("Box"), &box);
        // This list is read from the root itself and never compared. An error it raises still ends
        // the run before the round trip, even when the box was read without one.
        TObjectList<TPiece> loose;
        TQuorXMLSerializer().ReadObjectList(doc.DocumentNode(), loose);
    } catch (const EConvertError&) {
        return 0;
    } catch (const EInvalidCast&) {
        return 0;
    }
    // What was read writes out in a form that reads back to the same.
    const QString first = Written(box);
    TQuorXMLNeu again(QString(), QStringLiteral("R"), QStringLiteral("UTF-16"), nullptr);
    // From here on no exception is caught: text the serializer wrote itself has no excuse for
    // failing to load or convert.
    if (!again.LoadXMLData(first, true)) std::abort();
    TBox reread;
    TQuorXMLSerializer().ReadObject(again.DocumentNode()->GetElementByTagName("Box"), &reread);
    // Comparing texts covers all written members without an equality operator, and a NaN Weight
    // can still match itself. A value the writer leaves out both times goes unnoticed.
    if (Written(reread) != first) std::abort();
    return 0;
}
