/*
 * Tests writing described objects to XML and reading them back. The sample types between them use
 * plain values, enumerations, sets, GUIDs, nested records, lists, exports, streams and static
 * arrays, each with its own description. NewDoc supplies an empty document to write into, Text
 * turns it into a string and Parse loads such a string, so round trips pass through real XML text.
 * Other tests read handwritten XML to fix what happens with missing, foreign or malformed content.
 */
#include <gtest/gtest.h>

#include "storage/xml/quorxml.Serializer.h"

namespace {

// The ordinals 0 to 2 are the link to the names given to EnumProperty in TColour, so both must
// keep the same order.
enum TFinish { fiGloss, fiMatt, fiStructure };

// The innermost record: it sits inside TSwatch and also serves as the array element of TShelf.
struct TShade {
    int32_t R = 0;
    int32_t G = 0;
    static const TXmlRecordInfo& XmlRecordInfo() {
        // A function-local static is built on first use and lives until the program ends, so the
        // returned reference can be kept. The other types here follow the same pattern.
        static const TXmlRecordInfo info =
            TXmlRecordBuilder<TShade>().Property("R", &TShade::R).Property("G", &TShade::G).Build();
        return info;
    }
};

// A record that mixes attributes with child elements. Gloss is the float stored as child text,
// which the writer handles differently from a float attribute.
struct TSwatch {
    int32_t Code = 0;
    double Gloss = 0;
    TShade Shade;  // a record inside a record
    TGUID Batch{};
    QString Label;
    static const TXmlRecordInfo& XmlRecordInfo() {
        static const TXmlRecordInfo info =
            TXmlRecordBuilder<TSwatch>()
                .Property("Code", &TSwatch::Code)
                .Property("Gloss", &TSwatch::Gloss, {std::make_shared<XmlNodeTextAttribute>()})
                .Property("Shade", &TSwatch::Shade)
                .Property("Batch", &TSwatch::Batch)
                .Property("Label", &TSwatch::Label)
                .Build();
        return info;
    }
};

// Serves both as the initial Id of TColour and as its declared default. The two must agree, or an
// untouched colour would write an Id element.
const TGUID kDefaultId = StringToGUID(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));

// Has one property for nearly every kind of single value. Its root name makes the written element
// Colour, while TColour is accepted as well when reading.
class TColour : public TObject {
public:
    int32_t Number = 0;
    // Starts empty although the declared default is "none". An untouched colour must therefore
    // store an empty attribute, or it would be read back as "none".
    QString Name;
    TFinish Finish = fiGloss;
    bool Metallic = false;
    double Density = 0;
    TDateTime Mixed = 0;
    int64_t Stock = 0;
    TGUID Id = kDefaultId;
    QString Note;
    // Carries the ignore attribute, so it must neither appear in the XML nor be changed by
    // reading.
    QString Secret;
    TSwatch Swatch;
    static const TXmlClassInfo& XmlClassInfo() {
        static const TXmlClassInfo info =
            TXmlClassBuilder<TColour>()
                .ClassAttribute(std::make_shared<XmlRootNameAttribute>("Colour"))
                .Property("Number", &TColour::Number)
                .Property("Name", &TColour::Name, {std::make_shared<DefaultAttribute>("none")})
                .EnumProperty("Finish", &TColour::Finish, {"fiGloss", "fiMatt", "fiStructure"})
                .Property("Metallic", &TColour::Metallic)
                .Property("Density", &TColour::Density)
                .DateTimeProperty("Mixed", &TColour::Mixed)
                .Property("Stock", &TColour::Stock)
                .Property("Id", &TColour::Id,
                          {std::make_shared<DefaultAttribute>(GUIDToString(kDefaultId))})
                .Property("Note", &TColour::Note, {std::make_shared<XmlNodeTextAttribute>()})
                .Property("Secret", &TColour::Secret, {std::make_shared<IgnoreAttribute>()})
                .Property("Swatch", &TColour::Swatch)
                .Build();
        return info;
    }
};

// Has no root name, so its element would be called TSupplier. The other classes refer to it
// through exports, which store just its Code.
class TSupplier : public TObject {
public:
    QString Code;
    static const TXmlClassInfo& XmlClassInfo() {
        static const TXmlClassInfo info =
            TXmlClassBuilder<TSupplier>().Property("Code", &TSupplier::Code).Build();
        return info;
    }
};

// Combines a list, an export and a stream in one object.
class TCoater : public TObject {
public:
    QString Title;
    bool Active = true;
    TObjectList<TColour> Colours;
    // Points to an object that belongs to the test. The reader does not create one, so it must be
    // set before reading if the code is wanted.
    TSupplier* Supplier = nullptr;
    TMemoryStream Picture;
    // Returning false keeps the whole object out of the XML. Active itself is not a described
    // property and is not stored.
    bool writeItemToXml() const { return Active; }
    static const TXmlClassInfo& XmlClassInfo() {
        static const TXmlClassInfo info =
            TXmlClassBuilder<TCoater>()
                .Property("Title", &TCoater::Title)
                .ListProperty(
                    "Colours", &TCoater::Colours,
                    {std::make_shared<ListAttribute>("ColourList", TypeInfoOf<TColour>())})
                .ExportProperty("Supplier", &TCoater::Supplier,
                                {std::make_shared<ExportAttribute>(TypeInfoOf<TSupplier>(), "Code",
                                                                   "SupplierTag", false)})
                .StreamProperty("Picture", &TCoater::Picture, {std::make_shared<CDataAttribute>()})
                .Build();
        return info;
    }
};

// Written into its parent's element, with its colours beside its own values and the
// supplier code as base64 CDATA.
class TPalette : public TObject {
public:
    QString Title;
    TObjectList<TColour> Colours;
    // Same target type as in TCoater, but the export is declared with CDATA, so the code becomes a
    // child element and not an attribute.
    TSupplier* Supplier = nullptr;
    static const TXmlClassInfo& XmlClassInfo() {
        static const TXmlClassInfo info =
            TXmlClassBuilder<TPalette>()
                .ClassAttribute(std::make_shared<XmlParentNodeAttribute>())
                .Property("Title", &TPalette::Title)
                .ListProperty("Colours", &TPalette::Colours,
                              {std::make_shared<ListAttribute>("ColourList", TypeInfoOf<TColour>()),
                               std::make_shared<XmlParentNodeAttribute>()})
                .ExportProperty("Supplier", &TPalette::Supplier,
                                {std::make_shared<ExportAttribute>(TypeInfoOf<TSupplier>(), "Code",
                                                                   "Supplier", true)})
                .Build();
        return info;
    }
};

// A property read under another name than its own.
class TTag : public TObject {
public:
    QString Code;
    // Bit 0 is sLeft, bit 1 sTop and bit 2 sRight, following the order of the names in
    // SetProperty.
    uint8_t Sides = 0;  // a set of left, top, right
    static const TXmlClassInfo& XmlClassInfo() {
        static const TXmlClassInfo info =
            TXmlClassBuilder<TTag>()
                .Property("Code", &TTag::Code, {std::make_shared<XmlRootNameAttribute>("Kode")})
                .SetProperty("Sides", &TTag::Sides, {"sLeft", "sTop", "sRight"})
                .Build();
        return info;
    }
};

// The document's node is the ROOT element, and the tests write their objects below it.
std::unique_ptr<TQuorXMLNeu> NewDoc() {
    return TQuorXMLNeu::CreateNew(QString(), QStringLiteral("ROOT"), QStringLiteral("UTF-16"),
                                  false);
}

// The loaded text replaces ROOT, so DocumentNode is then the outermost element of that text. A
// failed load marks the test as failed but does not stop it.
std::unique_ptr<TQuorXMLNeu> Parse(const QString& xml) {
    auto doc = NewDoc();
    EXPECT_TRUE(doc->LoadXMLData(xml, false));
    return doc;
}

QString Text(const TQuorXMLNeu& doc) { return doc.XMLDocument()->SaveToText(false); }

// Gives each property a value other than its initial one, so that a lost member shows up in the
// comparison. The object is allocated with new, and the caller puts it into a list.
TColour* FullColour() {
    auto* c = new TColour;
    c->Number = 7;
    // Angle brackets, ampersand and quotes have to be escaped in an attribute and must come back
    // unchanged.
    c->Name = QStringLiteral("Ruby <red> & \"deep\"");
    c->Finish = fiStructure;
    c->Metallic = true;
    // 1.25, like the 0.5 used for Gloss, is exact in single precision, so it can be compared for
    // equality after the round trip.
    c->Density = 1.25;
    c->Mixed = 45000.5;
    // Larger than 32 bits can hold, so a read through the Integer path would lose it.
    c->Stock = 5000000000LL;
    c->Id = StringToGUID(QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"));
    c->Note = QStringLiteral("two\nlines");
    c->Secret = QStringLiteral("kept out");
    c->Swatch.Code = 3;
    c->Swatch.Gloss = 0.5;
    c->Swatch.Shade = {200, 100};
    c->Swatch.Batch = StringToGUID(QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
    c->Swatch.Label = QStringLiteral("L");
    return c;
}

// The broadest round trip: one full and one blank colour in a list, an exported supplier and
// binary data in a stream.
TEST(QuorXMLSerializer, ClassTreeSurvivesWritingAndReadingThroughText) {
    TSupplier supplier;
    supplier.Code = QStringLiteral("S-9");
    TCoater coater;
    coater.Title = QStringLiteral("Line 1");
    coater.Supplier = &supplier;
    coater.Colours.Add(FullColour());
    coater.Colours.Add(new TColour);
    // The length is given explicitly because the data begins with a zero byte, where a C string
    // would end. Three single bytes and the 13 characters of the text make 16.
    const QByteArray picture("\x00\x01\xFFpicture bytes", 16);
    coater.Picture.Write(picture.constData(), picture.size());

    auto doc = NewDoc();
    TQuorXMLSerializer().WriteObject(&coater, doc->DocumentNode());
    const QString xml = Text(*doc);
    // The export element is named after the property and not after SupplierTag, which serves as an
    // additional name for reading.
    EXPECT_TRUE(xml.contains(QStringLiteral("<Supplier Code=\"S-9\"/>"))) << qPrintable(xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("<ColourList><Colour "))) << qPrintable(xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("<![CDATA["))) << qPrintable(xml);
    EXPECT_FALSE(xml.contains(QStringLiteral("Secret"))) << qPrintable(xml);

    auto loaded = Parse(xml);
    TSupplier readSupplier;
    TCoater read;
    // Without a target the exported code would be skipped, so an empty supplier is supplied first.
    read.Supplier = &readSupplier;
    // The coater lies below ROOT. Passing ROOT itself would read nothing, as its name does not fit
    // the class.
    TQuorXMLSerializer().ReadObject(loaded->DocumentNode()->GetElementByTagName("TCoater"), &read);

    EXPECT_EQ(read.Title, coater.Title);
    EXPECT_EQ(readSupplier.Code, QStringLiteral("S-9"));
    EXPECT_EQ(QByteArray(read.Picture.Memory(), int(read.Picture.Size())), picture);
    // Reading leaves the stream at its start, ready for use.
    EXPECT_EQ(read.Picture.Position(), 0);
    ASSERT_EQ(read.Colours.GetCount(), 2);
    const TColour& c = *read.Colours.GetItem(0);
    const TColour& full = *coater.Colours.GetItem(0);
    EXPECT_EQ(c.Number, 7);
    EXPECT_EQ(c.Name, full.Name);
    EXPECT_EQ(c.Finish, fiStructure);
    EXPECT_TRUE(c.Metallic);
    EXPECT_EQ(c.Density, 1.25);
    EXPECT_DOUBLE_EQ(c.Mixed, 45000.5);
    EXPECT_EQ(c.Stock, 5000000000LL);
    EXPECT_EQ(GUIDToString(c.Id), GUIDToString(full.Id));
    EXPECT_EQ(c.Note, full.Note);
    // The source held "kept out", so an empty value shows that the property was skipped.
    EXPECT_TRUE(c.Secret.isEmpty());
    EXPECT_EQ(c.Swatch.Code, 3);
    EXPECT_EQ(c.Swatch.Gloss, 0.5);
    EXPECT_EQ(c.Swatch.Shade.R, 200);  // nested records reach the object
    EXPECT_EQ(c.Swatch.Shade.G, 100);
    EXPECT_EQ(GUIDToString(c.Swatch.Batch), GUIDToString(full.Swatch.Batch));
    EXPECT_EQ(c.Swatch.Label, QStringLiteral("L"));
    // The blank colour writes only what differs from its defaults and reads back equal.
    const TColour& blank = *read.Colours.GetItem(1);
    // Empty and not "none": the writer stored the empty text because it differs from the default.
    EXPECT_EQ(blank.Name, QString());
    // Id was left out of the XML for equalling its default, and the reader put the default back.
    EXPECT_EQ(GUIDToString(blank.Id), GUIDToString(kDefaultId));
}

// Shows the order of lookup: SupplierTag wins when both children exist, Supplier is used when it
// stands alone, and with neither the target keeps its old code.
TEST(QuorXMLSerializer, ExportedChildIsReadUnderTagNameThenPropertyName) {
    struct Case {
        const char* xml;
        const char* expected;
    } cases[] = {
        {"<TCoater><Supplier Code=\"P\"/></TCoater>", "P"},
        {"<TCoater><SupplierTag Code=\"T\"/><Supplier Code=\"P\"/></TCoater>", "T"},
        {"<TCoater/>", "old"},
    };
    for (const Case& tc : cases) {
        auto doc = Parse(QString::fromUtf8(tc.xml));
        TSupplier s;
        s.Code = QStringLiteral("old");
        TCoater c;
        c.Supplier = &s;
        // Here TCoater is the outermost element, so the document node can be passed directly.
        TQuorXMLSerializer().ReadObject(doc->DocumentNode(), &c);
        EXPECT_EQ(s.Code, QString::fromUtf8(tc.expected)) << tc.xml;
    }
}

// Kode is the name tried first and Code the second. With both present, the value "k" of Kode must
// win.
TEST(QuorXMLSerializer, PropertyIsReadUnderItsRootNameThenItsOwnName) {
    struct Case {
        const char* xml;
        const char* expected;
    } cases[] = {
        {"<TTag Kode=\"k\" Code=\"c\"/>", "k"},
        {"<TTag Code=\"c\"/>", "c"},  // what the writer gives
    };
    for (const Case& tc : cases) {
        TTag t;
        // The parsed document is a temporary that lives until the end of the full expression,
        // which is long enough for the read to use its node.
        TQuorXMLSerializer().ReadObject(Parse(QString::fromUtf8(tc.xml))->DocumentNode(), &t);
        EXPECT_EQ(t.Code, QString::fromUtf8(tc.expected)) << tc.xml;
    }
}

TEST(QuorXMLSerializer, SetsAsBracketedMemberLists) {
    TTag t;
    // Bits 0 and 2 are set, so the expected text names the first and the third member.
    t.Sides = 0b101;
    auto doc = NewDoc();
    TQuorXMLSerializer().WriteObject(&t, doc->DocumentNode());
    TQuorXMLNode* e = doc->DocumentNode()->GetElementByTagName("TTag");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetTextAttribute("Sides"), QStringLiteral("[sLeft,sRight]"));
    struct Case {
        const char* text;
        uint8_t expected;
    } cases[] = {{"[sLeft,sRight]", 0b101}, {"sTop", 0b010}, {"[]", 0}, {"[sTop,sNone]", 0b010}};
    // The cases cover the written form, a name without brackets, the empty set and an unknown
    // name, which is passed over without losing sTop.
    for (const Case& tc : cases) {
        e->SetAttribute("Sides", QString::fromUtf8(tc.text));
        TTag back;
        // Starts with all bits set, so a bit that was merely left standing would be noticed; "[]"
        // must bring the value down to 0.
        back.Sides = 0xFF;
        TQuorXMLSerializer().ReadObject(e, &back);
        EXPECT_EQ(back.Sides, tc.expected) << tc.text;
    }
}

// Fixes the exact text of single values, and which values are left out because they equal a
// declared default.
TEST(QuorXMLSerializer, WrittenFormOfValues) {
    TColour c;
    c.Density = 0.1;
    c.Name = QStringLiteral("none");  // equals its default
    c.Number = 0;
    auto doc = NewDoc();
    TQuorXMLSerializer().WriteObject(&c, doc->DocumentNode());
    TQuorXMLNode* e = doc->DocumentNode()->GetElementByTagName("Colour");
    ASSERT_NE(e, nullptr);
    // Written from the single nearest to 0.1, about 0.100000001490116, and not from the double.
    // That is where the extra digits come from.
    EXPECT_EQ(e->GetTextAttribute("Density"), QStringLiteral("0.10000000149"));
    // Number declares no default, so its 0 is written like other values.
    EXPECT_EQ(e->GetTextAttribute("Number"), QStringLiteral("0"));
    EXPECT_EQ(e->GetTextAttribute("Finish"), QStringLiteral("fiGloss"));
    EXPECT_EQ(e->GetTextAttribute("Metallic"), QStringLiteral("False"));
    EXPECT_FALSE(e->HasAttribute("Name"));
    EXPECT_EQ(e->GetElementByTagName("Id"), nullptr);  // equals its non-empty default

    TColour back;
    TQuorXMLSerializer().ReadObject(e, &back);
    // The result is the single value widened to double, which is not equal to 0.1 itself.
    EXPECT_EQ(back.Density, double(0.1f));
    // The attribute is absent and the new object started with an empty name, so "none" can come
    // only from the declared default.
    EXPECT_EQ(back.Name, QStringLiteral("none"));
}

// Covers the ways an object can write nothing: it refuses, it has no content, or the pointer is
// null. A coater without content is the contrast, as its stream still leaves an element.
TEST(QuorXMLSerializer, ObjectsThatLeaveNoTrace) {
    TCoater inactive;
    inactive.Title = QStringLiteral("x");
    inactive.Active = false;
    TSupplier emptySupplier;  // its only property is empty
    auto doc = NewDoc();
    TQuorXMLSerializer s;
    s.WriteObject(&inactive, doc->DocumentNode());
    s.WriteObject(&emptySupplier, doc->DocumentNode());
    // The type has to be spelled out, since it cannot be deduced from nullptr.
    s.WriteObject<TSupplier>(nullptr, doc->DocumentNode());
    TCoater noColours;  // empty list, no supplier, empty picture
    s.WriteObject(&noColours, doc->DocumentNode());
    // The first line of the saved text is cut off and the rest compared in full, so a leftover
    // element from one of the first three calls would fail the test.
    EXPECT_EQ(Text(*doc).section('\n', 1).trimmed(),
              QStringLiteral("<ROOT><TCoater><Picture><![CDATA[]]></Picture></TCoater></ROOT>"));
}

// Accepts Colour and TColour, but passes over Other, the lower-case colour and the comment.
TEST(QuorXMLSerializer, ObjectListTakesOnlyElementsNamedForTheClass) {
    auto doc = Parse(
        QStringLiteral("<ROOT><Colour Number=\"1\"/><Other Number=\"2\"/><colour Number=\"3\"/>"
                       "<TColour Number=\"4\"/><!-- c --><Colour Number=\"5\"/></ROOT>"));
    TObjectList<TColour> list;
    list.Add(new TColour);
    TQuorXMLSerializer().ReadObjectList(doc->DocumentNode(), list);
    // One colour was there before and three elements match, which makes 4.
    ASSERT_EQ(list.GetCount(), 4);  // not cleared first
    EXPECT_EQ(list.GetItem(1)->Number, 1);
    EXPECT_EQ(list.GetItem(2)->Number, 4);
    EXPECT_EQ(list.GetItem(3)->Number, 5);

    auto out = NewDoc();
    // Every item is written as Colour, including the one read from a TColour element, so all four
    // are found again.
    TQuorXMLSerializer().WriteObjectList(list, out->DocumentNode());
    TObjectList<TColour> again;
    TQuorXMLSerializer().ReadObjectList(Parse(Text(*out))->DocumentNode(), again);
    ASSERT_EQ(again.GetCount(), 4);
    EXPECT_EQ(again.GetItem(3)->Number, 5);
}

// The fields get distinctive values first, so that being reset, being set to a default and being
// left alone can be told apart.
TEST(QuorXMLSerializer, AbsentValuesPerKind) {
    auto doc = Parse(QStringLiteral("<Colour/>"));
    TColour c;
    c.Number = 9;
    c.Name = QStringLiteral("x");
    c.Finish = fiMatt;
    c.Metallic = true;
    c.Density = 2;
    c.Stock = 4;
    c.Note = QStringLiteral("kept");
    c.Swatch.Code = 5;
    TQuorXMLSerializer().ReadObject(doc->DocumentNode(), &c);
    // Numbers without a stored value or a default become 0.
    EXPECT_EQ(c.Number, 0);
    EXPECT_EQ(c.Density, 0);
    EXPECT_EQ(c.Stock, 0);
    EXPECT_EQ(c.Name, QStringLiteral("none"));  // its declared default
    // Enumerations keep their value when nothing is stored. Metallic below does so too, while Note
    // is kept because it is node text.
    EXPECT_EQ(c.Finish, fiMatt);
    EXPECT_TRUE(c.Metallic);
    EXPECT_EQ(c.Note, QStringLiteral("kept"));
    EXPECT_EQ(c.Id, kDefaultId);  // its declared default
    // The whole Swatch element is missing, so the record is not entered and its fields stay as
    // they were.
    EXPECT_EQ(c.Swatch.Code, 5);
    c.Swatch.Batch = kDefaultId;
    TQuorXMLSerializer().ReadObject(
        Parse(QStringLiteral("<Colour><Swatch Code=\"1\"/></Colour>"))->DocumentNode(), &c);
    // This time the Swatch element exists but has no Batch child. The record is entered, and its
    // GUID is reset.
    EXPECT_EQ(c.Swatch.Batch, TGUID{});  // no default: all zero

    // An element of another name reads nothing.
    TColour other;
    other.Number = 9;
    TQuorXMLSerializer().ReadObject(Parse(QStringLiteral("<Farbe Number=\"1\"/>"))->DocumentNode(),
                                    &other);
    EXPECT_EQ(other.Number, 9);
}

// Separates the two reactions to bad content: dates and GUIDs throw, while numbers become 0 and an
// unknown enumeration name changes nothing.
TEST(QuorXMLSerializer, BadInputGivesClearErrorsOrHarmlessValues) {
    TQuorXMLSerializer s;
    TColour c;
    // Mixed is the one value here that must raise this particular exception type; the GUID check
    // below accepts any.
    EXPECT_THROW(
        s.ReadObject(Parse(QStringLiteral("<Colour Mixed=\"yesterday\"/>"))->DocumentNode(), &c),
        EInvalidCast);
    EXPECT_ANY_THROW(s.ReadObject(
        Parse(QStringLiteral("<Colour><Id Value=\"{nope}\"/></Colour>"))->DocumentNode(), &c));

    TColour d;
    d.Finish = fiMatt;
    // The Stock value has twenty digits and lies beyond the 64-bit range, so it counts as
    // unreadable just like "12x" and "q".
    s.ReadObject(Parse(QStringLiteral("<Colour Number=\"12x\" Finish=\"fiPlaid\" Density=\"q\" "
                                      "Stock=\"99999999999999999999\"/>"))
                     ->DocumentNode(),
                 &d);
    EXPECT_EQ(d.Number, 0);
    EXPECT_EQ(d.Finish, fiMatt);
    EXPECT_EQ(d.Density, 0);
    EXPECT_EQ(d.Stock, 0);
    // A float beyond the single range is unreadable, so it can be written again.
    s.ReadObject(Parse(QStringLiteral("<Colour Density=\"1e300\"/>"))->DocumentNode(), &d);
    EXPECT_EQ(d.Density, 0);

    TCoater coater;
    // Text that is not base64 must not raise an error, and the colour in the same document must
    // still be read. The stream's content afterwards is not checked.
    s.ReadObject(
        Parse(QStringLiteral("<TCoater><Picture><![CDATA[%%%not base64]]></Picture>"
                             "<ColourList><Colour><Swatch><Shade R=\"1\"/></Swatch></Colour>"
                             "</ColourList></TCoater>"))
            ->DocumentNode(),
        &coater);
    ASSERT_EQ(coater.Colours.GetCount(), 1);
    // Reached through list, colour, swatch and shade, although each level contains nothing but the
    // next one.
    EXPECT_EQ(coater.Colours.GetItem(0)->Swatch.Shade.R, 1);
}

// The palette has no element of its own: its title becomes an attribute of ROOT and its colours
// follow directly, without a ColourList element.
TEST(QuorXMLSerializer, ParentNodeObjectsListsAndCDataExportsReadBack) {
    TSupplier supplier;
    supplier.Code = QStringLiteral("Müller & Söhne");
    TPalette palette;
    palette.Title = QStringLiteral("P");
    palette.Supplier = &supplier;
    palette.Colours.Add(new TColour);
    palette.Colours.GetItem(0)->Number = 3;
    auto doc = NewDoc();
    TQuorXMLSerializer().WriteObject(&palette, doc->DocumentNode());
    const QString xml = Text(*doc);
    EXPECT_TRUE(xml.contains(QStringLiteral("<ROOT Title=\"P\"><Colour Number=\"3\"")))
        << qPrintable(xml);
    // Each of the 14 characters, umlauts included, takes one byte in the ANSI form, which gives 20
    // base64 characters with one for padding.
    EXPECT_TRUE(
        xml.contains(QStringLiteral("<Supplier><Code><![CDATA[TfxsbGVyICYgU/ZobmU=]]></Code>")))
        << qPrintable(xml);

    TSupplier readSupplier;
    TPalette read;
    read.Supplier = &readSupplier;
    // ROOT does not match the class name. It is accepted because a class written into its parent
    // is not checked by name.
    TQuorXMLSerializer().ReadObject(Parse(xml)->DocumentNode(), &read);
    EXPECT_EQ(read.Title, QStringLiteral("P"));
    ASSERT_EQ(read.Colours.GetCount(), 1);
    EXPECT_EQ(read.Colours.GetItem(0)->Number, 3);
    EXPECT_EQ(readSupplier.Code, supplier.Code);
}

}  // namespace

namespace {

// Static arrays of plain values, of records, and inside a record.
struct TRack {
    // An array inside a record, so reading has to go through the record's address before it
    // reaches the entries.
    std::array<QString, 2> Labels{};
    static const TXmlRecordInfo& XmlRecordInfo() {
        static const TXmlRecordInfo info =
            TXmlRecordBuilder<TRack>().ArrayProperty("Labels", &TRack::Labels).Build();
        return info;
    }
};

// Holds arrays of numbers, Booleans and records directly, and an array of strings through Rack.
class TShelf : public TObject {
public:
    std::array<int32_t, 3> Counts{};
    std::array<bool, 2> Open{};
    std::array<TShade, 2> Shades{};
    TRack Rack;
    static const TXmlClassInfo& XmlClassInfo() {
        static const TXmlClassInfo info = TXmlClassBuilder<TShelf>()
                                              .ArrayProperty("Counts", &TShelf::Counts)
                                              .ArrayProperty("Open", &TShelf::Open)
                                              .ArrayProperty("Shades", &TShelf::Shades)
                                              .Property("Rack", &TShelf::Rack)
                                              .Build();
        return info;
    }
};

TEST(QuorXMLSerializer, StaticArraysAsItemChildren) {
    TShelf shelf;
    // The 0 in the middle must be stored too, because plain entries are matched by position.
    shelf.Counts = {4, 0, -2};
    shelf.Open = {true, false};
    // Only the second entry is filled, so its values must come back at index 1 and its element
    // must be called Item1.
    shelf.Shades[1] = {9, 8};
    shelf.Rack.Labels = {QStringLiteral("a"), QStringLiteral("b&c")};
    auto doc = NewDoc();
    TQuorXMLSerializer().WriteObject(&shelf, doc->DocumentNode());
    const QString xml = Text(*doc);
    // Plain entries share the name Item, in contrast to the numbered names of record entries
    // checked below.
    EXPECT_TRUE(xml.contains(QStringLiteral(
        "<Counts><Item Value=\"4\"/><Item Value=\"0\"/><Item Value=\"-2\"/></Counts>")))
        << qPrintable(xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("<Open><Item Value=\"True\"/><Item Value=\"False\"/>")))
        << qPrintable(xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("<Item1 R=\"9\" G=\"8\"/>"))) << qPrintable(xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("<Rack><Labels><Item Value=\"a\"/>")))
        << qPrintable(xml);

    auto loaded = Parse(xml);
    TShelf read;
    TQuorXMLSerializer().ReadObject(loaded->DocumentNode()->GetElementByTagName("TShelf"), &read);
    EXPECT_EQ(read.Counts, shelf.Counts);
    EXPECT_EQ(read.Open, shelf.Open);
    EXPECT_EQ(read.Shades[1].R, 9);
    EXPECT_EQ(read.Shades[1].G, 8);
    EXPECT_EQ(read.Rack.Labels, shelf.Rack.Labels);

    // More stored items than the array holds: the surplus is passed over.
    auto more = Parse(QStringLiteral(
        "<R><TShelf><Counts><Item Value=\"1\"/><Item Value=\"2\"/><Item Value=\"3\"/>"
        "<Item Value=\"4\"/></Counts></TShelf></R>"));
    TShelf bounded;
    TQuorXMLSerializer().ReadObject(more->DocumentNode()->GetElementByTagName("TShelf"), &bounded);
    // The fourth item is ignored and nothing is written beyond the end of the array.
    EXPECT_EQ(bounded.Counts, (std::array<int32_t, 3>{1, 2, 3}));
}

}  // namespace
