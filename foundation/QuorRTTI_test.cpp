/*
 * Checks the property lists against small sample objects whose members can be compared directly
 * with the text that was read or written. The shared fixture points one TdvRTTIList at a sample,
 * and the tests fetch entries by name, change them and look at both the entry's text and the
 * member behind it. The decimal separator is global state: the fixture sets it to a comma and puts
 * the old settings back, so expected float texts are written with a comma. The float kinds beyond
 * float and double, and short strings, have a sample class of their own near the end.
 */
#include "foundation/QuorRTTI.h"

#include <gtest/gtest.h>

#include <QObject>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ShortString.h"

// The metatype declaration has to stand at global scope and ahead of the class that uses the type
// as a property.
Q_DECLARE_METATYPE(ShortString<8>)

namespace {

// Serves as the object behind the Font property, with one property of its own besides the
// inherited objectName.
class TRttiFont : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Size MEMBER FSize)
public:
    int FSize = 10;
};

// Holds one property for nearly every kind the list tells apart; the public members let a test
// bypass the list when it checks a result.
class TRttiSample : public QObject {
    Q_OBJECT
public:
    // The values run from 0 without gaps, and alLeft is the last one, which the wrap-around check
    // of SwapValue relies on.
    enum TAlign { alNone, alTop, alBottom, alLeft };
    Q_ENUM(TAlign)
    enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
    Q_DECLARE_FLAGS(TAnchors, TAnchor)
    Q_FLAG(TAnchors)
    enum TWide { wZero = 0, wOne = 1, wBig = 300 };
    // wBig is 300 on purpose: it lies above 255, the highest value whose name the list offers or
    // accepts.
    Q_ENUM(TWide)

private:
    Q_PROPERTY(int Count MEMBER FCount)
    Q_PROPERTY(char Letter MEMBER FLetter)
    Q_PROPERTY(TAlign Align MEMBER FAlign)
    Q_PROPERTY(bool Visible MEMBER FVisible)
    Q_PROPERTY(float Ratio MEMBER FRatio)
    Q_PROPERTY(double Width MEMBER FWidth)
    Q_PROPERTY(QString Caption MEMBER FCaption)
    Q_PROPERTY(QChar Mark MEMBER FMark)
    Q_PROPERTY(QVariant Data MEMBER FData)
    Q_PROPERTY(qint64 Big MEMBER FBig)
    Q_PROPERTY(TAnchors Anchors READ Anchors WRITE SetAnchors)
    Q_PROPERTY(TWide Wide MEMBER FWide)
    Q_PROPERTY(TRttiFont* Font MEMBER FFont)
    Q_PROPERTY(QObject* Link MEMBER FLink)
    Q_PROPERTY(TStringList* Lines MEMBER FLines)

public:
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors anchors) { FAnchors = anchors; }

    int FCount = 5;
    char FLetter = 'x';
    TAlign FAlign = alTop;
    bool FVisible = true;
    float FRatio = 0.1f;
    double FWidth = 2.5;
    QString FCaption = QStringLiteral("Fenster");
    QChar FMark = QChar(0x20AC);
    QVariant FData = 7;
    qint64 FBig = 1;
    // The set starts as 1 | 4 = 5, so two members read as True and two as False.
    TAnchors FAnchors = TAnchors(akLeft) | akRight;
    TWide FWide = wOne;
    TRttiFont* FFont = nullptr;
    // Stays null at first, which gives the tests an object property without an object: it reads
    // "(leer)" and has no child list.
    QObject* FLink = nullptr;
    TStringList* FLines = nullptr;
};

class QuorRTTITest : public ::testing::Test {
protected:
    // The font and the string list are attached before SetObj, so the entries are built over a
    // sample whose object properties are already filled.
    void SetUp() override {
        saved = FormatSettings();
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        sample.FFont = &font;
        sample.FLines = &lines;
        list.SetObj(&sample);
    }
    // Without this the comma would leak into other tests of the same process.
    void TearDown() override { FormatSettings() = saved; }
    // A missing name is recorded as a failure with that name, but the test runs on and gets the
    // null pointer back.
    TdvRTTIProp* Prop(const char* name) {
        TdvRTTIProp* prop = list.ItemsByName(QString::fromLatin1(name));
        EXPECT_NE(prop, nullptr) << name;
        return prop;
    }

    // Members are destroyed in reverse order, so the list goes before the sample, and the sample
    // before the font and lines it points to.
    TFormatSettings saved;
    TRttiFont font;
    TStringList lines;
    TRttiSample sample;
    TdvRTTIList list;
};

// The names are looked up in differing case ("anchors", "FONT") to show that lookup ignores it,
// and the casts show which entry class each kind receives.
TEST_F(QuorRTTITest, ListsPropertiesSortedWithTheirEntryClasses) {
    QStringList names;
    for (int i = 0; i < list.count(); ++i) {
        names << list.Items(i)->Name();
        EXPECT_EQ(list.Items(i)->Index(), i);
    }
    QStringList sorted = names;
    // The order ignores case: objectName belongs between Mark and Ratio, whereas a comparison by
    // code would put it last.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(names, sorted);
    EXPECT_TRUE(names.contains(QStringLiteral("objectName")));
    EXPECT_NE(dynamic_cast<TdvSetProp*>(Prop("anchors")), nullptr);
    EXPECT_NE(dynamic_cast<TdvClassProp*>(Prop("FONT")), nullptr);
    EXPECT_NE(dynamic_cast<TdvStandardProp*>(Prop("Count")), nullptr);
    EXPECT_EQ(list.ItemsByName(QStringLiteral("NoSuchProperty")), nullptr);
    EXPECT_EQ(Prop("Align")->TypeName(), QStringLiteral("TAlign"));
    // The property is declared as TRttiFont*, so the expected text also proves that the pointer
    // mark is removed.
    EXPECT_EQ(Prop("Font")->TypeName(), QStringLiteral("TRttiFont"));
}

TEST_F(QuorRTTITest, ReadsEachKindAsText) {
    // Three results are easy to misread. A qint64 has no text form and reads as empty, a float
    // 0.1f reads "0,1" without the digits of its binary error, and an empty string list shows its
    // class name instead of an empty text.
    const std::vector<std::pair<const char*, QString>> cases = {
        {"Count", "5"},
        {"Letter", "x"},
        {"Align", "alTop"},
        {"Visible", "True"},
        {"Ratio", "0,1"},
        {"Width", "2,5"},
        {"Caption", "Fenster"},
        {"Mark", QString(QChar(0x20AC))},
        {"Data", "7"},
        {"Big", ""},
        {"Anchors", "[akLeft,akRight]"},
        {"Font", "(TRttiFont)"},
        {"Link", "(leer)"},
        {"Lines", "(TStringList)"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(Prop(name)->Value(), expected) << name;
    // Once the list has lines, its text replaces the class name, and the last line ends with a
    // break too.
    lines.Add(QStringLiteral("a"));
    lines.Add(QStringLiteral("b"));
    EXPECT_EQ(Prop("Lines")->Value(), QStringLiteral("a\r\nb\r\n"));
    // Large and small magnitudes switch to an exponent, written without a plus sign or leading
    // zeros.
    sample.FWidth = 1e20;
    EXPECT_EQ(Prop("Width")->Value(), QStringLiteral("1E20"));
    sample.FWidth = 1.5e-7;
    EXPECT_EQ(Prop("Width")->Value(), QStringLiteral("1,5E-7"));
}

TEST_F(QuorRTTITest, WritesEachKindFromText) {
    Prop("Count")->SetValue(QStringLiteral("42"));
    EXPECT_EQ(sample.FCount, 42);
    Prop("Count")->SetValue(QString());  // ignored
    EXPECT_EQ(sample.FCount, 42);
    Prop("Count")->SetValue(QStringLiteral("$1F"));
    EXPECT_EQ(sample.FCount, 31);
    // Text that is no number writes 0, unlike the empty text above, which leaves the value alone.
    Prop("Count")->SetValue(QStringLiteral("zwölf"));
    EXPECT_EQ(sample.FCount, 0);

    // A character property takes the first character of the text, and a blank when the text is
    // empty.
    Prop("Letter")->SetValue(QStringLiteral("Qu"));
    EXPECT_EQ(sample.FLetter, 'Q');
    Prop("Letter")->SetValue(QString());
    EXPECT_EQ(sample.FLetter, ' ');

    Prop("Align")->SetValue(QStringLiteral("ALLEFT"));
    EXPECT_EQ(sample.FAlign, TRttiSample::alLeft);
    // An unknown name is ignored without an error, so alLeft from the step before must still be
    // there.
    Prop("Align")->SetValue(QStringLiteral("alMiddle"));
    EXPECT_EQ(sample.FAlign, TRttiSample::alLeft);
    Prop("Visible")->SetValue(QStringLiteral("false"));
    EXPECT_FALSE(sample.FVisible);

    Prop("Width")->SetValue(QStringLiteral("3,25"));
    EXPECT_DOUBLE_EQ(sample.FWidth, 3.25);
    Prop("Width")->SetValue(QString());
    EXPECT_DOUBLE_EQ(sample.FWidth, 3.25);
    Prop("Ratio")->SetValue(QStringLiteral("0,5"));
    EXPECT_FLOAT_EQ(sample.FRatio, 0.5f);

    Prop("Caption")->SetValue(QStringLiteral("Tür"));
    EXPECT_EQ(sample.FCaption, QStringLiteral("Tür"));
    Prop("Mark")->SetValue(QStringLiteral("ßx"));
    EXPECT_EQ(sample.FMark, QChar(0xDF));
    // The variant held the integer 7; the write replaces its type along with its value.
    Prop("Data")->SetValue(QStringLiteral("frei"));
    EXPECT_EQ(sample.FData, QVariant(QStringLiteral("frei")));

    Prop("Lines")->SetValue(QStringLiteral("eins\r\nzwei"));
    EXPECT_EQ(lines.Count(), 2);
}

// Each refused write is followed by a look at the member, since an error must leave the old value
// in place.
TEST_F(QuorRTTITest, BadValuesRaiseTheirErrors) {
    try {
        Prop("Width")->SetValue(QStringLiteral("2.5"));  // the user's separator is ','
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'2.5' is not a valid floating point value"));
    }
    EXPECT_DOUBLE_EQ(sample.FWidth, 2.5);
    // A wide character has no blank as fallback for empty text, as the char property has; it
    // raises instead.
    EXPECT_THROW(Prop("Mark")->SetValue(QString()), ERangeError);
    EXPECT_EQ(sample.FMark, QChar(0x20AC));
    try {
        Prop("Big")->SetValue(QStringLiteral("3"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TdvStandardProp.SetValue"));
    }
    EXPECT_EQ(sample.FBig, 1);
    // The first name is valid and the second is not. Had the set been written name by name,
    // akRight would already be gone.
    EXPECT_THROW(Prop("Anchors")->SetValue(QStringLiteral("[akLeft,akFront]")), EConvertError);
    EXPECT_EQ(sample.FAnchors, TRttiSample::TAnchors(TRttiSample::akLeft) | TRttiSample::akRight);
}

TEST_F(QuorRTTITest, ValueListsAndSwap) {
    auto values = Prop("Align")->GetValues();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->CommaText(), QStringLiteral("alNone,alTop,alBottom,alLeft"));
    EXPECT_FALSE(Prop("Count")->HasValues());

    Prop("Visible")->SwapValue();
    EXPECT_FALSE(sample.FVisible);
    Prop("Visible")->SwapValue();
    EXPECT_TRUE(sample.FVisible);
    // Starting from the last name, one step has to land on the first.
    sample.FAlign = TRttiSample::alLeft;
    Prop("Align")->SwapValue();  // after the last the first
    EXPECT_EQ(sample.FAlign, TRttiSample::alNone);
    // An integer has no value list, so the swap does nothing.
    Prop("Count")->SwapValue();
    EXPECT_EQ(sample.FCount, 5);

    // A large enumeration offers the names of 0 to 255 only.
    EXPECT_EQ(Prop("Wide")->GetValues()->CommaText(), QStringLiteral("wZero,wOne"));
    // The name exists in the enumeration but its value 300 is out of reach, so the property keeps
    // wOne.
    Prop("Wide")->SetValue(QStringLiteral("wBig"));
    EXPECT_EQ(sample.FWide, TRttiSample::wOne);
    Prop("Wide")->SetValue(QStringLiteral("wzero"));
    EXPECT_EQ(sample.FWide, TRttiSample::wZero);
}

// The child entries hold no values of their own: they read and change single bits of the sample's
// set, so changes show on both levels.
TEST_F(QuorRTTITest, SetOpensIntoMemberEntries) {
    TdvRTTIProp* anchors = Prop("Anchors");
    ASSERT_TRUE(anchors->CanHaveChilds());
    TdvRTTIList* members = anchors->Childs();
    ASSERT_NE(members, nullptr);
    ASSERT_EQ(members->count(), 4);
    QStringList read;
    for (int i = 0; i < members->count(); ++i)
        read << members->Items(i)->Name() + QLatin1Char('=') + members->Items(i)->Value();
    EXPECT_EQ(read.join(QLatin1Char(' ')),
              QStringLiteral("akLeft=True akTop=False akRight=True akBottom=False"));

    members->ItemsByName(QStringLiteral("akTop"))->SetValue(QStringLiteral("TRUE"));
    // "nein" is not "True", so it counts as False and clears the member. Together with akTop set
    // above, the set goes from 1 | 4 to 2 | 4.
    members->ItemsByName(QStringLiteral("akLeft"))->SetValue(QStringLiteral("nein"));
    EXPECT_EQ(anchors->Value(), QStringLiteral("[akTop,akRight]"));
    members->ItemsByName(QStringLiteral("akBottom"))->SwapValue();
    EXPECT_TRUE(sample.FAnchors.testFlag(TRttiSample::akBottom));

    // Blanks around the names and their case do not matter. The text replaces the whole set, so
    // akTop and akRight disappear and 1 | 8 = 9 remains.
    anchors->SetValue(QStringLiteral("[ akBottom , akleft ]"));
    EXPECT_EQ(sample.FAnchors, TRttiSample::TAnchors(TRttiSample::akLeft) | TRttiSample::akBottom);
    anchors->SetValue(QStringLiteral("[]"));
    EXPECT_EQ(int(sample.FAnchors), 0);
}

TEST_F(QuorRTTITest, ObjectPropertiesOpenAndTakeNamedObjects) {
    TdvRTTIProp* fontProp = Prop("Font");
    ASSERT_TRUE(fontProp->CanHaveChilds());
    TdvRTTIList* fontList = fontProp->Childs();
    ASSERT_NE(fontList, nullptr);
    EXPECT_EQ(fontList->Obj(), &font);
    // The child list works on the font object itself, so the write arrives there without passing
    // through the sample.
    fontList->ItemsByName(QStringLiteral("Size"))->SetValue(QStringLiteral("12"));
    EXPECT_EQ(font.FSize, 12);
    EXPECT_FALSE(Prop("Link")->CanHaveChilds());
    EXPECT_EQ(Prop("Link")->Childs(), nullptr);

    // Without a handler a name changes nothing.
    Prop("Font")->SetValue(QStringLiteral("other"));
    EXPECT_EQ(sample.FFont, &font);

    TRttiFont other;
    QObject plain;
    // The handler turns a written name into an object; the sender must be the list that owns the
    // entry.
    list.SetOnGetObject([&](TdvRTTIList* sender, const QString& name) -> QObject* {
        EXPECT_EQ(sender, &list);
        if (name == QLatin1String("other")) return &other;
        if (name == QLatin1String("plain")) return &plain;
        return nullptr;
    });
    Prop("Font")->SetValue(QStringLiteral("other"));
    EXPECT_EQ(sample.FFont, &other);
    // The handler does return an object here, but it does not fit the property's pointer type, and
    // the property ends up null rather than keeping the previous font.
    Prop("Font")->SetValue(QStringLiteral("plain"));  // not a font
    EXPECT_EQ(sample.FFont, nullptr);
    EXPECT_EQ(Prop("Font")->Value(), QStringLiteral("(leer)"));
    // The same object suits Link, which is declared as a plain QObject pointer.
    Prop("Link")->SetValue(QStringLiteral("plain"));
    EXPECT_EQ(sample.FLink, &plain);
    EXPECT_EQ(static_cast<TdvClassProp*>(Prop("Link"))->_Object(), &plain);

    // Child lists take over the handler.
    sample.FFont = &font;
    // A new list is used so that the handler is in place before its font entry is first asked for
    // a child list.
    TdvRTTIList fresh(&sample);
    fresh.SetOnGetObject(list.OnGetObject());
    EXPECT_TRUE(bool(fresh.ItemsByName(QStringLiteral("Font"))->Childs()->OnGetObject()));
}

TEST_F(QuorRTTITest, FilterAndObjectChangesRebuild) {
    TdvRTTIList empty;
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.Filter(), tkAny);

    // Comparing the entry's address shows that setting the same object again does not rebuild the
    // list.
    TdvRTTIProp* first = list.Items(0);
    list.SetObj(&sample);  // same object: entries stay
    EXPECT_EQ(list.Items(0), first);

    // Visible passes the filter because bool counts as an enumeration.
    list.SetFilter(TypeKindBit(tkEnumeration) | TypeKindBit(tkSet));
    QStringList names;
    for (int i = 0; i < list.count(); ++i) names << list.Items(i)->Name();
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("Align,Anchors,Visible,Wide"));

    list.SetObj(&font);
    list.SetFilter(tkAny);
    EXPECT_EQ(list.count(), 2);  // objectName and Size
    list.SetObj(nullptr);
    EXPECT_EQ(list.count(), 0);
}

}  // namespace

namespace {

// Extended, comp, currency and short string properties, each with a start value that the test
// reads before writing anything.
class TRttiFloatKinds : public QObject {
    Q_OBJECT
    Q_PROPERTY(long double Extended MEMBER FExtended)
    Q_PROPERTY(Comp Count MEMBER FComp)
    Q_PROPERTY(Currency Price MEMBER FPrice)
    Q_PROPERTY(ShortString<8> Code MEMBER FCode)
public:
    long double FExtended = 0.1L;
    Comp FComp{42};
    Currency FPrice{12345};  // 1,2345
    ShortString<8> FCode = "AB";
};

}  // namespace

// Uses its own list; the fixture contributes the comma as decimal separator.
TEST_F(QuorRTTITest, ExtendedCompCurrencyAndShortStringsReadAndWriteAsText) {
    TRttiFloatKinds kinds;
    TdvRTTIList l(&kinds);
    ASSERT_EQ(l.count(), 5);  // with objectName
    for (const char* name : {"Extended", "Count", "Price"})
        EXPECT_EQ(l.ItemsByName(name)->Kind(), tkFloat) << name;
    EXPECT_EQ(l.ItemsByName("Code")->Kind(), tkString);
    EXPECT_EQ(l.ItemsByName("Extended")->Value(), "0,1");  // 18 digits of 0.1L
    EXPECT_EQ(l.ItemsByName("Count")->Value(), "42");
    EXPECT_EQ(l.ItemsByName("Price")->Value(), "1,2345");
    EXPECT_EQ(l.ItemsByName("Code")->Value(), "AB");

    // The text read back may differ from the text written, through rounding, a change of notation
    // or a cut.
    struct TCase {
        const char* prop;
        const char* text;  // written
        const char* read;  // read back
    };
    // The currency limits are those of a 64-bit integer divided by 10000. 0,00005 scales to 0.5
    // and rounds to the even 0, while 0,00015 scales to 1.5 and rounds to 2, hence 0,0002. Floats
    // print at most 18 digits, so the 19 digits of the largest comp turn into an exponent and an
    // 18-digit number stays plain.
    const TCase cases[] = {
        {"Price", "922337203685477,5807", "922337203685477,5807"},
        {"Price", "-922337203685477,5808", "-922337203685477,5808"},
        {"Price", "0,00005", "0"},  // half to even at the fourth decimal
        {"Price", "0,00015", "0,0002"},
        {"Price", "2,5E3", "2500"},
        {"Count", "9223372036854775807", "9,22337203685477581E18"},
        {"Count", "-9223372036854775807", "-9,22337203685477581E18"},
        {"Count", "2,5", "2"},
        {"Count", "123456789012345678", "123456789012345678"},
        {"Extended", "1,23456789012345678", "1,23456789012345678"},
        {"Extended", "1,5E-4000", "1,5E-4000"},  // beyond double
        {"Code", "Straße", "Straße"},
        {"Code", "ABCDEFGHIJ", "ABCDEFGH"},  // cut to eight bytes
    };
    for (const TCase& c : cases) {
        l.ItemsByName(c.prop)->SetValue(QString::fromUtf8(c.text));
        EXPECT_EQ(l.ItemsByName(c.prop)->Value(), QString::fromUtf8(c.read)) << c.text;
    }
    // The raw integers are compared here because 18 printed digits could hide an error of one unit
    // in a comp.
    l.ItemsByName("Price")->SetValue("922337203685477,5807");
    EXPECT_EQ(kinds.FPrice.Scaled, std::numeric_limits<int64_t>::max());
    l.ItemsByName("Count")->SetValue("-9223372036854775808");
    EXPECT_EQ(kinds.FComp.Value, std::numeric_limits<int64_t>::min());
    // The bytes are in the system code page, where the last letter takes one byte, not two as in
    // UTF-8.
    l.ItemsByName("Code")->SetValue(QString::fromUtf8("Maß"));
    EXPECT_EQ(kinds.FCode.Bytes(), QByteArray("Ma\xDF"));

    // Not a number or out of range: the conversion error, and the value stays.
    for (const char* prop : {"Extended", "Count", "Price"}) {
        const QString before = l.ItemsByName(prop)->Value();
        // These stand for letters, the wrong separator, a second separator and a sign without
        // digits.
        for (const char* text : {"zwölf", "1.5", "1,2,3", "-"})
            EXPECT_THROW(l.ItemsByName(prop)->SetValue(QString::fromUtf8(text)), EConvertError)
                << prop << " " << text;
        EXPECT_EQ(l.ItemsByName(prop)->Value(), before) << prop;
    }
    // One unit past the largest currency value, and on the next line one past the largest comp;
    // neither may wrap to a negative number.
    EXPECT_THROW(l.ItemsByName("Price")->SetValue("922337203685477,5808"), EConvertError);
    EXPECT_THROW(l.ItemsByName("Count")->SetValue("9223372036854775808"), EConvertError);
    EXPECT_THROW(l.ItemsByName("Count")->SetValue("1E19"), EConvertError);
    l.ItemsByName("Price")->SetValue("");  // ignored
    // The maximum written further up is still there, so neither the refused write nor the empty
    // one touched it.
    EXPECT_EQ(kinds.FPrice.Scaled, std::numeric_limits<int64_t>::max());
}

#include "QuorRTTI_test.moc"
