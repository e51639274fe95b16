/*
 * Tests for the SAX reader, the event writer with its attribute lists and fluent builder, and the
 * conversion of attribute texts. The reader tests put bytes into a TMemoryStream, run Parse on a
 * subclass of TQuorBaseSaxReader and compare what the overridden callbacks stored. Recorder is the
 * subclass most of them share: it turns callbacks into strings, so one list comparison checks
 * order and content together. The writer tests go the other way and compare Buffer with an exact
 * string, line ends and indentation included. Some tests also write files to a temporary folder,
 * and one runs xmllint, which has to be installed.
 */
#include "storage/xml/QuorXmlSax.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "platform/win/test_TempDir.h"
#include "storage/xml/quorxmlneu.h"

namespace {

// Records every event as one line.
class Recorder : public TQuorBaseSaxReader {
public:
    using TQuorBaseSaxReader::TQuorBaseSaxReader;
    // Each entry starts with a mark for its kind: "<", "</", "#", "?", "+ns " or "text ". The
    // expected lists below depend on these exact forms.
    QStringList events;
    // Qualified name of the element whose start raises an Exception; left empty, it matches no
    // element.
    QString failOn;

    int startElement(const QString& uri, const QString& local, const QString& qName,
                     const TSaxAttributes& attrs) override {
        // Raised before the line is added, so the failing element itself never shows up in events.
        if (qName == failOn) throw Exception(QStringLiteral("stop"));
        QString line =
            QStringLiteral("<") + qName + QStringLiteral("|") + local + QStringLiteral("|") + uri;
        // Attributes are appended in index order as " name=value", which makes their order part of
        // the comparison.
        for (int i = 0; i < attrs.length(); ++i)
            line +=
                QStringLiteral(" ") + attrs.getQName(i) + QStringLiteral("=") + attrs.getValue(i);
        events << line;
        // The base handler still runs, since the text collection tested below works through the
        // base class while this class only listens.
        return TQuorBaseSaxReader::startElement(uri, local, qName, attrs);
    }
    int endElement(const QString& uri, const QString& local, const QString& qName) override {
        events << QStringLiteral("</") + qName;
        return TQuorBaseSaxReader::endElement(uri, local, qName);
    }
    int characters(const QString& text) override {
        // The parser may split one run of text into several calls. Joining onto a preceding "#"
        // entry makes the result independent of the split: "x&y" followed by the CDATA text
        // "<raw>" becomes the single entry "#x&y<raw>".
        if (!events.isEmpty() && events.back().startsWith(QLatin1Char('#')))
            events.back() += text;
        else
            events << QStringLiteral("#") + text;
        return TQuorBaseSaxReader::characters(text);
    }
    int processingInstruction(const QString& target, const QString& data) override {
        events << QStringLiteral("?") + target + QStringLiteral(" ") + data;
        return 0;
    }
    int startPrefixMapping(const QString& prefix, const QString& uri) override {
        events << QStringLiteral("+ns ") + prefix + QStringLiteral("=") + uri;
        return 0;
    }
    // Reached only when text collection is on; it gets the joined text of one element.
    void ElementText(const QString& qName, const QString& text) override {
        events << QStringLiteral("text ") + qName + QStringLiteral("=") + text;
    }
    // Sets the inherited switches for text collection. Call it before Parse, because the texts are
    // gathered while the events arrive.
    void CollectText(TTextLineBreakStyle style) {
        fDoTextOnEndElement = true;
        fTextLineBreakStyle = style;
    }
};

TEST(SaxReader, DeliversEventsWithDecodedTexts) {
    TMemoryStream s(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                   "<r xmlns:p=\"urn:p\" a=\"1 &amp; &lt;2&gt; &#8364;\">"
                                   "<p:e b=\"ä\">x&amp;y<![CDATA[<raw>]]></p:e><?pi data?></r>")
                        .toUtf8());
    // Leaves the stream at its end on purpose: a Parse that read from the current position would
    // find no data.
    s.SetPosition(s.Size());  // parsed from its start
    Recorder r(&s);
    r.Parse();
    // The prefix mapping comes before the element that declares it, and the xmlns:p declaration is
    // not repeated among the attributes of r.
    EXPECT_EQ(r.events, (QStringList{
                            QStringLiteral("+ns p=urn:p"),
                            QStringLiteral("<r|r| a=1 & <2> €"),
                            QStringLiteral("<p:e|e|urn:p b=ä"),
                            QStringLiteral("#x&y<raw>"),
                            QStringLiteral("</p:e"),
                            QStringLiteral("?pi data"),
                            QStringLiteral("</r"),
                        }));
    EXPECT_TRUE(r.ParserErrors().isEmpty());
}

// More names than the reader's first table holds, with and without a prefix, each element and
// attribute name met again at its end and in later elements.
TEST(SaxReader, ManyDistinctNamesKeepTheirTexts) {
    QString doc = QStringLiteral("<r xmlns:p=\"urn:p\">");
    QStringList expected{QStringLiteral("+ns p=urn:p"), QStringLiteral("<r|r|")};
    // The second round repeats all 300 element names and changes only the attribute value, so
    // names already stored are looked up again rather than added.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 300; ++i) {
            const QString n = QStringLiteral("n%1").arg(i);
            // Every third name gets the prefix, so prefixed and plain names are mixed within the
            // same table.
            const QString qName = i % 3 == 0 ? QStringLiteral("p:") + n : n;
            // Each arg call fills both places that carry its number. For i = 3 and round = 1 this
            // gives <p:n3 a3="1" p:b3="x"><c/></p:n3>.
            doc +=
                QStringLiteral("<%1 a%2=\"%3\" p:b%2=\"x\"><c/></%1>").arg(qName).arg(i).arg(round);
            // The first arg call fills %1 to %3 together, the later ones %4 and %5. For i = 3 and
            // round = 1 the entry is "<p:n3|n3|urn:p a3=1 p:b3=x"; for i = 4 the uri part stays
            // empty.
            expected << QStringLiteral("<%1|%2|%3 a%4=%5 p:b%4=x")
                            .arg(qName, n, i % 3 == 0 ? QStringLiteral("urn:p") : QString())
                            .arg(i)
                            .arg(round)
                     << QStringLiteral("<c|c|") << QStringLiteral("</c")
                     << QStringLiteral("</") + qName;
        }
    doc += QStringLiteral("</r>");
    expected << QStringLiteral("</r");
    TMemoryStream s(doc.toUtf8());
    Recorder r(&s);
    r.Parse();
    EXPECT_EQ(r.events, expected);
}

TEST(SaxReader, TextCollectionModeJoinsTheTextOfEachElement) {
    // The line feed inside the text shows the line break conversion, and the nested element shows
    // that texts are kept apart per element.
    TMemoryStream s(QByteArray("<r>a\nb<i>c</i></r>"));
    Recorder r(&s);
    r.CollectText(TTextLineBreakStyle::tlbsCRLF);
    r.Parse();
    EXPECT_TRUE(r.events.contains(QStringLiteral("text i=c")));
    // The text of r holds "a\nb" with the break turned into CRLF, but not the "c" that belongs to
    // the child i.
    EXPECT_TRUE(r.events.contains(QStringLiteral("text r=a\r\nb")));
}

TEST(SaxReader, FailuresRaiseWithPositionAndDoNotLeakIntoTheNextParse) {
    // The end tag does not match the open a. The second line has seven characters, so the reported
    // column 8 is the one just after the faulty end tag.
    TMemoryStream bad(QByteArray("<r>\n<a></r>"));
    Recorder r(&bad);
    try {
        r.Parse();
        // Reached only if Parse returns normally; without it a missing exception would pass
        // unnoticed.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot read xml stream: ")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("(line 2, col 8)")))
            << e.Message().toStdString();
        // ParserErrors holds the same text as the exception, without the leading phrase.
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot read xml stream: ") + r.ParserErrors());
    }
    TMemoryStream good(QByteArray("<r/>"));
    r.ResetSource();
    Recorder again(&good);
    again.Parse();
    EXPECT_TRUE(again.ParserErrors().isEmpty());

    // The same reader parses a good stream after a bad one without the old text.
    struct Reusable : Recorder {
        using Recorder::Recorder;
        // Swaps the source of the same reader, so that any error text left over from the failed
        // parse would become visible.
        void Use(TStream* s) { fStream = s; }
    } reuse(&bad);
    // The bad stream has been read once already. It fails again here because Parse starts from the
    // beginning of its stream.
    EXPECT_THROW(reuse.Parse(), Exception);
    reuse.Use(&good);
    reuse.Parse();
    EXPECT_TRUE(reuse.ParserErrors().isEmpty());

    // The declaration is refused before the root element is reported, which is why the event list
    // must be empty although the rest of the document is harmless markup.
    TMemoryStream dtd(QByteArray("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"));
    Recorder refused(&dtd);
    EXPECT_THROW(refused.Parse(), Exception);
    EXPECT_TRUE(refused.ParserErrors().startsWith(QStringLiteral("DTD is prohibited.")));
    EXPECT_TRUE(refused.events.isEmpty());

    // An encoding the parser cannot read is found before the first chunk is parsed.
    TMemoryStream ucs4(QByteArray("\x00<\x00\x00\x00\x00\x04:", 8));
    Recorder unreadable(&ucs4);
    EXPECT_THROW(unreadable.Parse(), Exception);
    EXPECT_FALSE(unreadable.ParserErrors().isEmpty());

    TMemoryStream s(QByteArray("<r><stop/><after/></r>"));
    Recorder stopped(&s);
    // An exception thrown inside a callback has to come out of Parse and end the event stream, so
    // the sibling behind the failing element is never reported.
    stopped.failOn = QStringLiteral("stop");
    EXPECT_THROW(stopped.Parse(), Exception);
    EXPECT_FALSE(stopped.events.contains(QStringLiteral("<after|after|")));
}

TEST(SaxReader, ReadsTheDocumentsWeWrite) {
    // A round trip from the document writer to the SAX reader, with UTF-16 as the encoding in
    // between.
    auto x = TQuorXMLNeu::CreateNew(QString(), QStringLiteral("r"), QStringLiteral("UTF-16"), true);
    x->DocumentNode()
        ->AddChild(QStringLiteral("e"))
        ->SetTextAttribute(QStringLiteral("a"), QStringLiteral("ä€"));
    TMemoryStream s;
    x->SaveToStream(s);
    Recorder r(&s);
    r.Parse();
    // Pins the two characters separately: ä comes back as itself, the euro sign as the seven
    // characters of its reference.
    EXPECT_TRUE(r.events.contains(QStringLiteral("<e|e| a=ä&#8364;")))
        << r.events.join(QLatin1Char('|')).toStdString();
}

// The reader reuses its texts between events: what a reader keeps must not change later.
TEST(SaxReader, AReaderWithoutTextGetsNoTextEvents) {
    // Switches off the reading of text in the constructor, optionally with collection on, so both
    // settings are in place before Parse.
    struct NoText : Recorder {
        NoText(TStream* s, bool collect) : Recorder(s) {
            fReadsText = false;
            if (collect) CollectText(TTextLineBreakStyle::tlbsLF);
        }
    };
    TMemoryStream s(QByteArray("<r a=\"1\">x<![CDATA[y]]> <e/>z</r>"));
    NoText plain(&s, false);
    plain.Parse();
    // The plain text, the CDATA section and the blank before e all leave no "#" entry, while the
    // elements and attributes are still complete.
    EXPECT_EQ(plain.events, (QStringList{QStringLiteral("<r|r| a=1"), QStringLiteral("<e|e|"),
                                         QStringLiteral("</e"), QStringLiteral("</r")}));
    // Text collection still needs the text.
    NoText collecting(&s, true);
    collecting.Parse();
    // The joined text runs across the child element: "x", the CDATA "y", the blank and the "z"
    // behind e give "xy z".
    EXPECT_TRUE(collecting.events.contains(QStringLiteral("text r=xy z")));
}

TEST(SaxReader, KeptTextsAndAttributeCopiesOutliveTheirEvent) {
    // Stores attribute sets, values and texts past the callback that delivered them and looks at
    // them only after Parse. A copy that still shared a reused buffer would show the content of a
    // later event.
    struct Keeper : TQuorBaseSaxReader {
        using TQuorBaseSaxReader::TQuorBaseSaxReader;
        std::vector<TSaxAttributes> attributes;
        QStringList texts, values;
        int startElement(const QString&, const QString&, const QString&,
                         const TSaxAttributes& a) override {
            attributes.push_back(a);
            for (int i = 0; i < a.length(); ++i) values << a.getValue(i);
            return 0;
        }
        int characters(const QString& text) override {
            texts << text;
            return 0;
        }
    };
    // Long and short values in turn, and a text that starts with U+FEFF.
    TMemoryStream s(QStringLiteral("<r a=\"long value number one\" b=\"\xFEFFx\">"
                                   "<e a=\"s\" b=\"\">\xFEFFtext one</e><e a=\"ä\">two</e></r>")
                        .toUtf8());
    Keeper k(&s);
    k.Parse();
    // QString() matches the empty attribute because QString compares null and empty as equal.
    EXPECT_EQ(k.values,
              (QStringList{QStringLiteral("long value number one"), QStringLiteral("\xFEFFx"),
                           QStringLiteral("s"), QString(), QStringLiteral("ä")}));
    EXPECT_EQ(k.texts, (QStringList{QStringLiteral("\xFEFFtext one"), QStringLiteral("two")}));
    ASSERT_EQ(k.attributes.size(), 3u);
    // Checked after two further elements have been read, so the first copy must own its names and
    // values.
    EXPECT_EQ(k.attributes[0].getValueFromQName(QStringLiteral("a")),
              QStringLiteral("long value number one"));
    EXPECT_EQ(k.attributes[1].getQName(1), QStringLiteral("b"));
    EXPECT_EQ(k.attributes[2].getValue(0), QStringLiteral("ä"));
    // The third element has one attribute, so index 1 is just past the end and must raise instead
    // of returning an empty text.
    EXPECT_THROW(k.attributes[2].getValue(1), std::out_of_range);
}

TEST(SaxReader, ValuesAndTextsDecodeWhateverTheirLengthAndWhereTheirFirstNonAsciiCharacterLies) {
    // Puts attribute values and element texts into one list in document order, with the pieces of
    // a split text joined.
    struct Collector : TQuorBaseSaxReader {
        using TQuorBaseSaxReader::TQuorBaseSaxReader;
        QStringList got;
        bool inText = false;
        int startElement(const QString&, const QString&, const QString&,
                         const TSaxAttributes& a) override {
            for (int i = 0; i < a.length(); ++i) got << a.getValue(i);
            // A start tag ends the current text. That is enough here because in the generated
            // document each text directly follows a start tag.
            inText = false;
            return 0;
        }
        int characters(const QString& text) override {
            // The parser may hand one text over in pieces.
            if (inText)
                got.back() += text;
            else
                got << text;
            inText = true;
            return 0;
        }
    };
    // Long and short runs in turn, so that the buffers of earlier ones are reused.
    QStringList expected;
    QString doc = QStringLiteral("<r>");
    // The lengths and positions lie on and around 16 and 32, where decoding in blocks would change
    // from one block to the next. The longest run comes first and is followed by a single
    // character.
    for (int n : {40, 1, 15, 16, 17, 3, 31, 32, 33})
        for (int at : {-1, 0, 7, 15, 16, n - 1}) {
            if (at >= n) continue;
            QString v;
            // The letters count through the alphabet, so a shifted or repeated block shows. For n
            // = 16 and at = 15 the result is a to o followed by ä.
            for (int i = 0; i < n; ++i) v += QChar(i == at ? u'\u00e4' : char16_t(u'a' + i % 26));
            // Twice, because the same run is used as the attribute value and as the element text.
            expected << v << v;
            doc +=
                QStringLiteral("<e v=\"") + v + QStringLiteral("\">") + v + QStringLiteral("</e>");
        }
    doc += QStringLiteral("</r>");
    TMemoryStream s(doc.toUtf8());
    Collector c(&s);
    c.Parse();
    EXPECT_EQ(c.got, expected);
}

TEST(SaxReader, WellFormedFileCheck) {
    TTestFolder dir;
    QString message;
    // A file that does not exist counts as well-formed; the check only reports files that are
    // there and do not parse.
    EXPECT_TRUE(IsWellFormedXmlFile(dir.File(QStringLiteral("missing.xml")), message));
    const QString two = dir.File(QStringLiteral("two.xml"));
    QFile f(two);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two root elements: each is correct by itself, but a document may have only one.
    f.write("<a/><b/>");
    f.close();
    EXPECT_FALSE(IsWellFormedXmlFile(two, message));
    // The message names the file first and then gives the parser's text with the position.
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("Cannot open file \"") + two + QStringLiteral("\": ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("(line 1, col")));
}

namespace {
// UTF-16 bytes with a byte order mark; a "#" stands for a lone high surrogate.
QByteArray Utf16(const char* text, bool bigEndian) {
    QByteArray out;
    // Writes one 16-bit unit in the chosen byte order: "<" becomes 00 3C in big-endian and 3C 00
    // in little-endian order.
    auto unit = [&](char16_t u) {
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    unit(0xFEFF);
    // Each char becomes one unit, so the text must be plain ASCII.
    for (const char* p = text; *p; ++p) unit(*p == '#' ? char16_t(0xD800) : char16_t(*p));
    return out;
}
}  // namespace

// Bytes the encoding cannot read end the parse with an error, wherever they stand.
TEST(SaxReader, UnreadableBytesAreAnError) {
    // Every document has one bad place and then an after element, which shows whether reading went
    // on past the error.
    const struct {
        const char* name;
        // The UTF-16 cases hold a high surrogate without its low half, the UTF-8 case the encoded
        // form of a surrogate, which UTF-8 forbids, and the last case a byte that windows-1252
        // leaves unassigned. The literals are split before "cd" because c and d are hex digits and
        // would otherwise extend the escape.
        QByteArray bytes;
    } cases[] = {
        {"UTF-16LE text", Utf16("<r><a/>ab#cd<after/></r>", false)},
        {"UTF-16BE text", Utf16("<r><a/>ab#cd<after/></r>", true)},
        {"UTF-16LE attribute", Utf16("<r><a x=\"#\"/><after/></r>", false)},
        {"UTF-16BE attribute", Utf16("<r><a x=\"#\"/><after/></r>", true)},
        {"UTF-8", QByteArray("<r><a/>ab\xED\xA0\x80"
                             "cd<after/></r>")},
        {"windows-1252", QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
                                    "<r><a/>ab\x81"
                                    "cd<after/></r>")},
    };
    TTestFolder dir;
    for (const auto& c : cases) {
        // Names the case in failure messages, as the checks are shared by all cases.
        SCOPED_TRACE(c.name);
        TMemoryStream s(c.bytes);
        Recorder r(&s);
        EXPECT_THROW(r.Parse(), Exception);
        EXPECT_TRUE(r.ParserErrors().contains(QLatin1String("(line 1, col")))
            << r.ParserErrors().toStdString();
        EXPECT_FALSE(r.events.contains(QStringLiteral("<after|after|")));
        const QString file = dir.File(QStringLiteral("bad.xml"));
        WriteTestFile(file, c.bytes);
        QString message;
        // The file check has to agree with the reader on the same bytes.
        EXPECT_FALSE(IsWellFormedXmlFile(file, message));
    }
    // The same documents without the bad character are read to their end.
    TMemoryStream good(Utf16("<r><a x=\"y\"/>abcd<after/></r>", true));
    Recorder r(&good);
    r.Parse();
    EXPECT_TRUE(r.events.contains(QStringLiteral("<after|after|")));
}

TEST(EventWriter, WritesTheExactText) {
    TQuorEventWriter w;
    w.SetUseIndent(true);
    w.SetUseLineBreak(true);
    w.WriteDeclaration(QStringLiteral("1.0"), QStringLiteral("UTF-8"), TStandalone::yes);
    TAttributeNameValueList attrs;
    // Inside a quoted attribute the quote, both angle brackets and the ampersand are escaped,
    // while the apostrophe stays as it is.
    attrs.Add(TAttributeNameValuePair(QStringLiteral("q"), QStringLiteral("a\"b<c>&'")));
    attrs.Add(TAttributeNameValuePair(QStringLiteral("f"), 2.5f));
    attrs.Add(TAttributeNameValuePair(QStringLiteral("d"), 0.1));
    attrs.Add(TAttributeNameValuePair(QStringLiteral("b"), true));
    // A pair without a name is left out of the start tag.
    attrs.Add(TAttributeNameValuePair(QString(), QStringLiteral("dropped")));
    w.WriteStartElement(QStringLiteral("r"), attrs);
    w.WriteTextElement(QStringLiteral("n"), QStringLiteral("1"));
    // ö and ß become the references 246 and 223. U+0001 is not allowed in XML 1.0, so U+FFFD,
    // decimal 65533, is written in its place.
    w.WriteTextElement(QStringLiteral("t"), QStringLiteral("öß\u0001"));
    // A double is written with six significant digits.
    w.WriteTextElement(QStringLiteral("x"), 1.0 / 3.0);
    w.WriteTextElement(QStringLiteral("e"), QString());
    w.WriteStartElement(QStringLiteral("c"));
    // "]]>" would end the section early, so the writer splits it: the first section ends with "]]"
    // and the second begins with ">".
    w.WriteCData(QStringLiteral("a]]>b"));
    w.WriteEndElement();
    w.WriteEmptyElement(QStringLiteral("p"),
                        TAttributeNameValuePair(QStringLiteral("g"), GUID_NULL));
    // The element r was never ended by the test; Flush writes its end tag, which the expected text
    // requires.
    w.Flush();
    EXPECT_EQ(w.Buffer(),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                             "<r q=\"a&quot;b&lt;c&gt;&amp;'\" f=\"2.5\" d=\"0.1\" b=\"1\">\r\n"
                             "  <n>1</n>\r\n"
                             "  <t>&#246;&#223;&#65533;</t>\r\n"
                             "  <x>0.333333</x>\r\n"
                             "  <e/>\r\n"
                             "  <c>\r\n"
                             "    <![CDATA[a]]]]><![CDATA[>b]]>\r\n"
                             "  </c>\r\n"
                             "  <p g=\"{00000000-0000-0000-0000-000000000000}\"/>\r\n"
                             "</r>\r\n"));

    TTestFolder dir;
    QFile f(dir.File(QStringLiteral("w.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(w.Buffer().toUtf8());
    f.close();
    // A second opinion from an independent parser: exit code 0 means it accepts the document. If
    // xmllint cannot be started, the result is not 0 and the test fails too.
    EXPECT_EQ(
        QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), f.fileName()}), 0);
}

TEST(EventWriter, PendingTagsEscapesAndErrors) {
    TQuorEventWriter w;
    w.WriteStartElement(QStringLiteral("a"));
    EXPECT_EQ(w.Buffer(), QStringLiteral("<a>"));  // read while open: no empty-element form
    // Reading Buffer has already closed the start tag, so the attribute has no place left and is
    // dropped without an error.
    w.AddAttributeToCurrentElement(TAttributeNameValuePair(QStringLiteral("lost"), 1));
    w.WriteEndElement();
    EXPECT_EQ(w.Buffer(), QStringLiteral("<a></a>"));
    w.Clear();
    w.SetOnlySpecialCharsAsEntities(true);
    // One initial level shows as two blanks in front of the outermost tag.
    w.SetInitialIndentLevel(1);
    w.SetUseIndent(true);
    w.WriteStartElement(QStringLiteral("a"));
    // With only the special characters as entities, ö, ß and the emoji are written directly.
    w.WriteText(QStringLiteral("öß\U0001F600"));
    w.WriteEndElement();
    // The end tag is indented as well, even after text.
    EXPECT_EQ(w.Buffer(), QStringLiteral("  <a>öß\U0001F600  </a>"));
    w.SetOnlySpecialCharsAsEntities(false);
    w.ClearBuffer();
    w.WriteText(QStringLiteral("\U0001F600"));
    // The emoji is a surrogate pair in QString but must give one reference with its code point,
    // U+1F600 = 128512.
    EXPECT_EQ(w.Buffer(), QStringLiteral("&#128512;"));
    // No element is open any more, so there is nothing to end.
    EXPECT_THROW(w.WriteEndElement(), EInvalidOperation);
}

TEST(EventWriter, DefaultValuesAreRefused) {
    TAttributeNameValueList list;
    list.SetIgnoreDefaultAttributeValues(true);
    // The comparison is exact and case-sensitive: "0", "0.0", "false" and the empty text are
    // refused, while "False", "0.00" and "1" stay, in that order.
    for (const char* v : {"0", "0.0", "false", "", "False", "0.00", "1"})
        list.Add(QStringLiteral("n"), QLatin1String(v));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].Value, QStringLiteral("False"));
    EXPECT_EQ(list[1].Value, QStringLiteral("0.00"));
}

TEST(EventWriter, FluentBuilderGoesUpOneLevelOnBuild) {
    TFluentXMLBuilder b;
    // Build ends only the current element b and steps up to a, so the end tag of a is missing from
    // this text.
    EXPECT_EQ(
        b.AddChild(QStringLiteral("a")).AddChild(QStringLiteral("b"), QStringLiteral("t")).Build(),
        QStringLiteral("<a>\r\n<b>t</b>\r\n"));
    TFluentXMLBuilder c;
    // AddSibling ends x and opens y at the same level, Up ends y and returns to r, and Build then
    // ends r, which completes the document.
    EXPECT_EQ(c.Declaration(QStringLiteral("1.0"), QStringLiteral("UTF-8"))
                  .AddChild(QStringLiteral("r"))
                  .SetAttrib(QStringLiteral("k"), QStringLiteral("v"))
                  .AddChild(QStringLiteral("x"), QStringLiteral("1"))
                  .AddSibling(QStringLiteral("y"))
                  .Up()
                  .Build(),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r "
                             "k=\"v\">\r\n<x>1</x>\r\n<y/>\r\n</r>\r\n"));
}

TEST(AttributeReaderTools, ReadTexts) {
    // A comma is accepted as the decimal separator; a text that is no number gives 0 instead of an
    // error.
    EXPECT_EQ(tAttributeReaderTools::ReadDouble(QStringLiteral("1,5")), 1.5);
    EXPECT_EQ(tAttributeReaderTools::ReadDouble(QStringLiteral("x")), 0);
    // Upper and lower case do not matter for "true", and among the digits tested only "1" counts
    // as true.
    EXPECT_TRUE(tAttributeReaderTools::ReadBoolean(QStringLiteral("tRUE")));
    EXPECT_TRUE(tAttributeReaderTools::ReadBoolean(QStringLiteral("1")));
    EXPECT_FALSE(tAttributeReaderTools::ReadBoolean(QStringLiteral("2")));
    // The value is cut to eight bits: 300 - 256 = 44.
    EXPECT_EQ(tAttributeReaderTools::ReadByte(QStringLiteral("300")), 44);
    EXPECT_EQ(tAttributeReaderTools::ReadInteger(QStringLiteral("abc")), 0);
    // The largest 32-bit value, which a conversion through a signed 32-bit integer could not hold.
    EXPECT_EQ(tAttributeReaderTools::ReadUnsignedInteger(QStringLiteral("4294967295")),
              4294967295u);
    EXPECT_EQ(tAttributeReaderTools::ReadColor(QStringLiteral("16777215")), 16777215);
    // A GUID without braces gives GUID_NULL quietly, whereas a malformed text in braces raises.
    EXPECT_EQ(
        tAttributeReaderTools::ReadGuid(QStringLiteral("33B8A652-1129-47E7-88CE-20CE469DB065")),
        GUID_NULL);
    EXPECT_THROW(tAttributeReaderTools::ReadGuid(QStringLiteral("{nonsense}")), EConvertError);
}

}  // namespace
