/*
 * Drives the XML document object from building a tree to saving, reloading and repairing it, then
 * checks how typed attribute values are written and read. One fixture hands out paths in a test
 * folder, the other keeps a single in-memory document whose root attribute "v" is overwritten
 * before most typed reads. File cases write raw bytes or save through the class, then open the
 * result in a second document object, and some also ask the external xmllint for a verdict. The
 * save cases need more surroundings: a fault hook and a manual clock for failing writes, and fork
 * with SIGKILL for interrupted ones, so the tests expect a POSIX system with xmllint on the path.
 */
#include "storage/xml/quorxmlneu.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "platform/win/WinError.h"
#include "platform/win/WinSeams.h"
#include "platform/win/test_TempDir.h"

namespace {

// Runs xmllint; answers its exit code and leaves its output in out.
int XmlLint(const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(QStringLiteral("xmllint"), args);
    // Blocks for at most 20 seconds.
    p.waitForFinished(20000);
    // Only standard output is handed over; messages on the error channel are not part of out.
    if (out) *out = p.readAllStandardOutput();
    // A crashed xmllint answers -1, so it cannot pass for the 0 that the callers expect.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class XmlDocTest : public ::testing::Test {
protected:
    // A fixture member outlives the locals of a test body, so the documents of a test are
    // destroyed before this folder object is.
    TTestFolder dir;
    QString Path(const QString& name) const { return dir.File(name); }
};

// Mixes characters that take different paths when written: quotes, "&", "<" and ">" need XML
// escapes, the umlauts fit into Latin-1, the euro sign gets its own treatment in text attributes,
// and U+4E2D lies outside the western code pages.
const QString kValue = QStringLiteral("Fenster \"Süd\" & <Tür> 5€ \u4E2D");

TEST_F(XmlDocTest, SavedFileIsUtf16WithBomPassesXmllintAndReadsBack) {
    const QString file = Path(QStringLiteral("out.xml"));
    {
        // The writing document lives in its own block, so it is gone before the file is read back.
        auto x =
            TQuorXMLNeu::CreateNew(file, QStringLiteral("ROOT"), QStringLiteral("UTF-16"), true);
        TQuorXMLNode* item = x->DocumentNode()->AddChild(QStringLiteral("item"));
        item->SetTextAttribute(QStringLiteral("name"), kValue);
        // An XML parser turns a literal line break or tab inside an attribute into a blank, so
        // this value comes back intact only if these characters were written as character
        // references.
        item->SetAttribute(QStringLiteral("multi"), QStringLiteral("a\r\nb\tc"));
        item->SetDoubAttribute(QStringLiteral("w"), 1234.5);
        // A parser also folds a literal CR LF in element text to LF; the CR has to be saved as a
        // reference to survive.
        item->AddChild(QStringLiteral("note"))->SetText(QStringLiteral("x < y\r\n"));
        ASSERT_TRUE(x->SaveToFile());
    }
    const QByteArray bytes = ReadTestFile(file);
    // FF FE marks little-endian UTF-16. The text check below therefore skips two bytes and halves
    // the remaining byte count to get the number of UTF-16 units.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    // The euro sign of a text attribute is kept as the text "&#8364;" in the file.
    EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                   (bytes.size() - 2) / 2)
                    .contains(QLatin1String("5&amp;#8364;")));
    EXPECT_EQ(XmlLint({QStringLiteral("--noout"), file}), 0);

    // The root name differs from the saved one on purpose: it counts only when a new document has
    // to be made, so an existing file keeps its own root.
    TQuorXMLNeu y(file, QStringLiteral("OTHER"), QStringLiteral("UTF-16"));
    EXPECT_TRUE(y.FileParsed());
    // The element was added as "item"; finding it as "ITEM" shows that navigation ignores case, as
    // "W" does for the attribute "w" further down.
    TQuorXMLNode* item = y.DocumentNode()->GetElementByTagName(QStringLiteral("ITEM"));
    ASSERT_NE(item, nullptr);
    // The reading side must undo the "&#8364;" text seen in the file, otherwise this comparison
    // would show the entity text in place of the euro sign.
    EXPECT_EQ(item->GetTextAttribute(QStringLiteral("name")), kValue);
    EXPECT_EQ(item->GetAttribute(QStringLiteral("multi")).toString(), QStringLiteral("a\r\nb\tc"));
    EXPECT_EQ(item->GetDoubAttribute(QStringLiteral("W")), 1234.5);
    EXPECT_EQ(item->GetElementByTagName(QStringLiteral("note"))->Text(),
              QStringLiteral("x < y\r\n"));
}

TEST_F(XmlDocTest, LoadsEveryEncodingXmllintWrites) {
    const QString utf8 = Path(QStringLiteral("utf8.xml"));
    ASSERT_TRUE(WriteTestFile(utf8, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                   "<r><e v=\"Größe ½\">Maß</e></r>\n")
                                        .toUtf8()));
    // The same bytes behind a UTF-8 byte-order mark; the mark must not end up in front of the
    // declaration as content.
    ASSERT_TRUE(WriteTestFile(Path(QStringLiteral("bom.xml")),
                              QByteArray("\xEF\xBB\xBF") + ReadTestFile(utf8)));
    QByteArray out;
    // Lets xmllint convert both the bytes and the declared encoding, so the input comes from a
    // writer other than the class under test.
    ASSERT_EQ(XmlLint({QStringLiteral("--encode"), QStringLiteral("UTF-16"), utf8}, &out), 0);
    ASSERT_TRUE(WriteTestFile(Path(QStringLiteral("utf16.xml")), out));
    ASSERT_EQ(XmlLint({QStringLiteral("--encode"), QStringLiteral("ISO-8859-1"), utf8}, &out), 0);
    ASSERT_TRUE(out.contains("\xDF"));  // ß as one Latin-1 byte
    ASSERT_TRUE(WriteTestFile(Path(QStringLiteral("latin1.xml")), out));

    // The encoding argument is "UTF-16" for all four files although only one is stored that way: a
    // loaded file is decoded by its own mark and declaration.
    for (const char* name : {"utf8.xml", "bom.xml", "utf16.xml", "latin1.xml"}) {
        SCOPED_TRACE(name);
        TQuorXMLNeu x(Path(QLatin1String(name)), QStringLiteral("r"), QStringLiteral("UTF-16"));
        ASSERT_TRUE(x.FileParsed());
        TQuorXMLNode* e = x.DocumentNode()->GetElementByTagName(QStringLiteral("e"));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetTextAttribute(QStringLiteral("v")), QStringLiteral("Größe ½"));
        EXPECT_EQ(e->Text(), QStringLiteral("Maß"));
    }
}

// XML predefines only amp, lt, gt, apos and quot, so "&euro;" without a declaration makes a
// document ill-formed. The loader has to cope with it in attributes and in element text alike.
TEST_F(XmlDocTest, EuroEntityIsRepairedInMemoryOnly) {
    const QString file = Path(QStringLiteral("euro.xml"));
    const QByteArray original =
        "<?xml version=\"1.0\"?>\r\n<r p=\"5 &euro;\"><t>&euro;</t></r>\r\n";
    ASSERT_TRUE(WriteTestFile(file, original));
    TQuorXMLNeu x(file, QStringLiteral("r"), QStringLiteral("UTF-16"));
    EXPECT_TRUE(x.FileParsed());
    EXPECT_EQ(x.DocumentNode()->GetTextAttribute(QStringLiteral("p")), QStringLiteral("5 €"));
    EXPECT_EQ(x.DocumentNode()->GetFirstChild()->Text(), QStringLiteral("€"));
    // Loading must leave the file byte for byte as it was; the corrected text exists only in the
    // document object.
    EXPECT_EQ(ReadTestFile(file), original);
}

TEST_F(XmlDocTest, RepairHookMayFixTheText) {
    const QString file = Path(QStringLiteral("dtd.xml"));
    // The declaration stands on a line of its own because the hook used below deletes the whole
    // first line holding "<!DOCTYPE". What remains here is the XML declaration and the root
    // element.
    ASSERT_TRUE(WriteTestFile(
        file, "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"r.dtd\">\n<r a=\"1\"/>\n"));
    // Without a hook the refused declaration surfaces as an exception from the constructor.
    EXPECT_THROW(TQuorXMLNeu(file, QStringLiteral("r"), QStringLiteral("UTF-16")), EXmlIOError);
    // The hook's True answer asks for another attempt with the changed text, and that attempt
    // succeeds.
    TQuorXMLNeu x(file, QStringLiteral("r"), QStringLiteral("UTF-16"),
                  &TQuorXMLNeu::XMLHandleDTDError);
    EXPECT_TRUE(x.FileParsed());
    EXPECT_EQ(x.DocumentNode()->GetIntAttribute(QStringLiteral("a")), 1);
}

TEST_F(XmlDocTest, BrokenFileRaisesOrIsMovedAsideInSilentMode) {
    const QString file = Path(QStringLiteral("broken.xml"));
    ASSERT_TRUE(WriteTestFile(file, "<r><a></r>"));
    try {
        TQuorXMLNeu x(file, QStringLiteral("r"), QStringLiteral("UTF-16"));
        FAIL() << "no exception";
    } catch (const EXmlIOError& e) {
        // The message is built from a fixed prefix, the file name, ".: " and the parser's own
        // text, which carries the position checked next.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Fehler beim Öffnen von ") + file +
                                           QStringLiteral(".: ")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QLatin1String("(line 1, col")));
    }
    // The raising constructor must not touch the file; the silent one below still needs it.
    ASSERT_TRUE(QFile::exists(file));

    {
        // A silent load that fails leaves the document inactive.
        TQuorXMLNeu probe(QString(), QStringLiteral("r"), QStringLiteral("UTF-16"), nullptr);
        // An empty file name gives a fresh, active document, the starting point for seeing a
        // failed load switch it off.
        EXPECT_TRUE(probe.Active());
        EXPECT_FALSE(probe.LoadFromFile(file, true));
        EXPECT_FALSE(probe.Active());
        // A failed load does not spoil the object: the next good load makes it active again.
        EXPECT_TRUE(probe.LoadXMLData(QStringLiteral("<r/>"), true));
        EXPECT_TRUE(probe.Active());
    }

    // The overload with the bool loads silently and falls back to a new document. FileParsed stays
    // false although the document is usable, so a caller can tell the fallback from a real load.
    TQuorXMLNeu silent(file, QStringLiteral("ROOT"), true);
    EXPECT_FALSE(silent.FileParsed());
    EXPECT_TRUE(silent.Active());
    EXPECT_EQ(silent.DocumentNode()->TagName(), QStringLiteral("ROOT"));
    EXPECT_EQ(silent.Encoding(), QStringLiteral("UTF-16"));
    // The unreadable file is kept aside, not deleted.
    EXPECT_FALSE(QFile::exists(file));
    // The renamed file must keep its content unchanged, broken as it is.
    EXPECT_EQ(ReadTestFile(file + QStringLiteral(".err")), QByteArray("<r><a></r>"));

    // A file that does not exist is no error, even for the raising constructor; it simply starts a
    // new document with the given root.
    TQuorXMLNeu missing(Path(QStringLiteral("none.xml")), QStringLiteral("N"),
                        QStringLiteral("UTF-16"));
    EXPECT_FALSE(missing.FileParsed());
    EXPECT_EQ(missing.DocumentNode()->TagName(), QStringLiteral("N"));
}

TEST_F(XmlDocTest, StreamAndStringLoadsReportTheirTexts) {
    TMemoryStream bad(QByteArray("<a>"));
    // The stream constructor raises nothing for the unclosed element; FileParsed is the only sign
    // of the failure.
    TQuorXMLNeu x(bad, QStringLiteral("UTF-16"));  // silent
    EXPECT_FALSE(x.FileParsed());
    try {
        // The same stream read loudly gives an exception whose prefix names the stream; the string
        // load below has a prefix of its own.
        x.LoadFromStream(bad, false);
        FAIL();
    } catch (const EXmlIOError& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Fehler beim Öffnen des XML-Streams.: ")));
    }
    try {
        x.LoadXMLData(QStringLiteral("<a>"), false);
        FAIL();
    } catch (const EXmlIOError& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Fehler beim Öffnen des XML-Strings.: ")));
    }
    // Silent mode turns the same parser failure into a False answer.
    EXPECT_FALSE(x.LoadXMLData(QStringLiteral("<a>"), true));
    // A text ignores the encoding its declaration names.
    EXPECT_TRUE(x.LoadXMLData(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a v=\"ä\"/>"), false));
    EXPECT_EQ(x.DocumentNode()->GetTextAttribute(QStringLiteral("v")), QStringLiteral("ä"));
}

TEST_F(XmlDocTest, DocumentTypeDeclarationsLoadNothing) {
    // The word in this file would turn up in the document text if the external entity of the first
    // case were ever resolved.
    const QString secret = Path(QStringLiteral("secret.txt"));
    ASSERT_TRUE(WriteTestFile(secret, "TOPSECRET"));
    const QByteArray cases[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret.toUtf8() +
            "\">]><r>&x;</r>",
        "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"http://127.0.0.1:1/r.dtd\"><r/>",
        // Billion laughs: ten levels of ten references each.
        [] {
            // lol0 is the text "lol" and every later entity holds ten references to the one before
            // it. So lol1 stands for 10 copies and lol9 for 10^9, about three billion characters
            // if expanded.
            QByteArray d = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
            for (int i = 1; i < 10; ++i) {
                d += "<!ENTITY lol" + QByteArray::number(i) + " \"";
                for (int j = 0; j < 10; ++j) d += "&lol" + QByteArray::number(i - 1) + ";";
                d += "\">";
            }
            return d + "]><lolz a=\"&lol9;\">&lol9;</lolz>";
        }(),
    };
    for (const QByteArray& c : cases) {
        TMemoryStream s(c);
        TQuorXMLNeu x(s, QStringLiteral("UTF-16"));
        EXPECT_FALSE(x.FileParsed());
        // The document can still be turned into text after a failed load, which allows looking for
        // traces of the refused content.
        auto text = x.XMLText();
        EXPECT_FALSE(text->Text().contains(QLatin1String("TOPSECRET")));
        // The input never has "lol" twice in a row, since its references are split by "&" and ";".
        // A hit would prove that an entity was expanded.
        EXPECT_FALSE(text->Text().contains(QLatin1String("lollol")));
        // The refusal is silent in the constructor but must raise as soon as the caller asks for a
        // loud load.
        EXPECT_THROW(x.LoadFromStream(s, false), EXmlIOError);
    }
}

TEST_F(XmlDocTest, WritesExactBytes) {
    // With an empty file name the document lives in memory only; this test saves to a stream.
    auto x = TQuorXMLNeu::CreateNew(QString(), QStringLiteral("AUTOSAVE"), QStringLiteral("UTF-16"),
                                    true);
    TQuorXMLNode* form = x->DocumentNode()->AddChild(QStringLiteral("Form"));
    form->SetIntAttribute(QStringLiteral("Left"), -5);
    // One third is cut to the default of six digits after the point, giving "0.333333".
    form->SetSingAttribute(QStringLiteral("Scale"), 1.0f / 3.0f);
    form->SetBoolAttribute(QStringLiteral("Max"), true);
    form->AddChild(QStringLiteral("Col"))->SetText(QStringLiteral("a&b"));
    form->AddChild(QStringLiteral("Empty"));
    TMemoryStream s;
    x->SaveToStream(s);
    // Indentation is two blanks per level with CR LF line ends. Col stays on one line because a
    // break inside it would become part of its text, and attributes keep the order in which they
    // were set.
    const QString expected = QStringLiteral(
        "\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
        "<AUTOSAVE>\r\n"
        "  <Form Left=\"-5\" Scale=\"0.333333\" Max=\"1\">\r\n"
        "    <Col>a&amp;b</Col>\r\n"
        "    <Empty/>\r\n"
        "  </Form>\r\n"
        "</AUTOSAVE>\r\n");
    // utf16() yields units in the byte order of the host, so this byte comparison presumes a
    // little-endian machine.
    EXPECT_EQ(s.Bytes(),
              QByteArray(reinterpret_cast<const char*>(expected.utf16()), expected.size() * 2));

    // Without pretty printing only the line end after the declaration and the one at the end
    // remain. The text form also starts directly with "<?xml", with no byte-order mark.
    x->SetDoPrettyPrint(false);
    auto lines = x->XMLText();
    EXPECT_EQ(lines->Text(),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                             "<AUTOSAVE><Form Left=\"-5\" Scale=\"0.333333\" Max=\"1\">"
                             "<Col>a&amp;b</Col><Empty/></Form></AUTOSAVE>\r\n"));
    // An empty encoding is written as an empty value; the attribute is not left out of the
    // declaration.
    x->SetEncoding(QString());
    EXPECT_EQ((*x->XMLText())[0], QStringLiteral("<?xml version=\"1.0\" encoding=\"\"?>"));
}

TEST_F(XmlDocTest, DocumentsInEncodingsThatAreNoAsciiSupersetStillReadBack) {
    // In UTF-7 a plain "+" opens a shifted run: written as ASCII it would not read back, so
    // such a document is written as UTF-8; ISO-8859-2 keeps its own declaration.
    for (const char* enc : {"UTF-7", "ISO-8859-2"}) {
        // In UTF-7 a literal plus is written "+-", so both variants decode to "1+2". The euro sign
        // comes in as a reference, since ISO-8859-2 has no byte for it and saving must not lose
        // it.
        const QByteArray doc = "<?xml version=\"1.0\" encoding=\"" + QByteArray(enc) +
                               "\"?><r a=\"1" + (QByteArray(enc) == "UTF-7" ? "+-" : "+") +
                               "2\" b=\"&#8364;\"/>";
        TMemoryStream in(doc);
        TQuorXMLNeu x(in, QStringLiteral("UTF-16"));
        ASSERT_TRUE(x.FileParsed()) << enc;
        TMemoryStream out;
        x.SaveToStream(out);
        TQuorXMLNeu again(out, QStringLiteral("UTF-16"));
        ASSERT_TRUE(again.FileParsed()) << enc << " " << out.Bytes().constData();
        // The declaration has to name the encoding really used for the bytes, hence "UTF-8" for
        // the UTF-7 input.
        EXPECT_TRUE(out.Bytes().startsWith("<?xml version=\"1.0\" encoding=\"" +
                                           QByteArray(QByteArray(enc) == "UTF-7" ? "UTF-8" : enc)))
            << out.Bytes().constData();
        EXPECT_EQ(again.DocumentNode()->GetTextAttribute(QStringLiteral("a")),
                  QStringLiteral("1+2"));
        EXPECT_EQ(again.DocumentNode()->GetTextAttribute(QStringLiteral("b")),
                  QString(QChar(0x20AC)));
    }
}

TEST_F(XmlDocTest, LoadDropsBlankTextAndNodeObjectsAreUniquePerLoad) {
    auto x =
        TQuorXMLNeu::CreateNew(QString(), QStringLiteral("r"), QStringLiteral("UTF-16"), false);
    // The blanks around a and b and around c are white space only and are dropped; the text " x "
    // holds a letter and keeps both its blanks.
    ASSERT_TRUE(
        x->LoadXMLData(QStringLiteral("<r>\n  <a>1</a>\n  <b> <c/> </b><d> x </d>\n</r>"), false));
    TQuorXMLNode* root = x->DocumentNode();
    // Asking twice must give the same object, since the node map holds at most one per platform
    // node. Callers may therefore compare nodes by pointer.
    EXPECT_EQ(root, x->DocumentNode());
    EXPECT_EQ(root->GetChildCount(), 3);
    EXPECT_EQ(root->GetChild(0), root->GetElementByTagName(QStringLiteral("A")));
    EXPECT_EQ(root->GetElementByTagName(QStringLiteral("b"))->Text(), QString());
    EXPECT_EQ(root->GetElementByTagName(QStringLiteral("d"))->Text(), QStringLiteral(" x "));
    EXPECT_EQ(root->Text(), QString());
    EXPECT_EQ(root->GetElements(QString())->Count(), 3);
    // Each name in the list is compared without case, so "D" finds d and the result holds a and d.
    EXPECT_EQ(root->GetElements(QStringList{QStringLiteral("a"), QStringLiteral("D")})->Count(), 2);

    // Blank runs beside references and comments, and under xml:space, follow the same rule.
    ASSERT_TRUE(x->LoadXMLData(QStringLiteral("<r><e>  &amp;  </e><f xml:space=\"preserve\"> <g/> "
                                              "</f><h>a<!--c-->  <i/>\n</h></r>"),
                               false));
    // Node objects belong to the map of one loaded document, so root has to be fetched again after
    // each load; the pointer from before must no longer be used.
    root = x->DocumentNode();
    // The reference joins the blanks on both sides into one text, "  &  ", which is not blank as a
    // whole and stays complete.
    EXPECT_EQ(root->GetElementByTagName(QStringLiteral("e"))->Text(), QStringLiteral("  &  "));
    // Even xml:space="preserve" does not keep the blank text, so f has only g as a child.
    EXPECT_EQ(root->GetElementByTagName(QStringLiteral("f"))->GetChildCount(), 1);
    // What remains in h is the text "a", the comment and i; the blank runs before and after i are
    // gone.
    EXPECT_EQ(root->GetElementByTagName(QStringLiteral("h"))->GetChildCount(), 3);
    ASSERT_TRUE(
        x->LoadXMLData(QStringLiteral("<r>\n  <a>1</a>\n  <b> <c/> </b><d> x </d>\n</r>"), false));

    TMemoryStream s;
    x->SaveToStream(s);
    s.SetPosition(s.Size());  // loading reads from the start whatever the position
    ASSERT_TRUE(x->LoadFromStream(s, false));
    EXPECT_EQ(x->DocumentNode()->GetChildCount(), 3);
}

TEST_F(XmlDocTest, RemoveKeepsCachedChildListsInStep) {
    auto x = TQuorXMLNeu::CreateNew(QString(), QStringLiteral("r"), QStringLiteral("UTF-16"), true);
    TQuorXMLNode* root = x->DocumentNode();
    for (int i = 0; i < 3; ++i)
        root->AddChild(QStringLiteral("n"))->SetIntAttribute(QStringLiteral("i"), i);
    // This list is taken before the removal and kept, so it can show whether changes reach a list
    // the caller already holds.
    ITQuorXMLNodeList children = root->Children();
    ASSERT_EQ(children->Count(), 3);
    TQuorXMLNode* middle = children->Items(1);
    // Gives the node a subtree, and the next line an attribute object, so the removal has
    // registered descendants to deal with and not just a bare element.
    middle->GetElementByTagNameorCreate(QStringLiteral("deep"))->AddChild(QStringLiteral("deeper"));
    middle->GetFirstAttribute();
    root->RemoveChild(middle);
    // The list held since before the removal shrinks too: it follows the tree and is no snapshot.
    EXPECT_EQ(children->Count(), 2);
    EXPECT_EQ(root->Children()->Count(), 2);
    // The last node moves up from index 2 to 1 and still carries its i of 2.
    EXPECT_EQ(root->GetChild(1)->GetIntAttribute(QStringLiteral("i")), 2);

    // A node made outside the tree can be inserted, cloned and renamed.
    TQuorXMLNode* loose = TQuorXMLNode::Create(QStringLiteral("loose"), x->Document());
    // A new element already belongs to the document, yet it reports no parent until it is
    // inserted.
    EXPECT_EQ(loose->GetParent(), nullptr);
    root->InsertChild(loose, 0);
    EXPECT_EQ(loose->GetParent(), root);
    // Inserting at 0 must also refresh the child list that was built earlier.
    EXPECT_EQ(root->Children()->Items(0), loose);
    // A deep clone takes the children along: loose and the two remaining n make 3.
    TQuorXMLNode* copy = root->CloneNode(true);
    EXPECT_EQ(copy->GetChildCount(), 3);
    // Renaming must keep the node object valid: the search by the new name has to give the very
    // pointer held since creation.
    loose->SetTagName(QStringLiteral("renamed"));
    EXPECT_EQ(root->GetElementByTagName(QStringLiteral("renamed")), loose);
    root->RemoveChildren();
    EXPECT_FALSE(root->HasChildren());
    // An element cannot be made without a node map to own it.
    EXPECT_THROW(TQuorXMLNode::Create(QStringLiteral("x"), nullptr), Exception);
}

TEST_F(XmlDocTest, AttributeNodesAndSiblings) {
    auto x = TQuorXMLNeu::CreateNew(QString(), QStringLiteral("r"), QStringLiteral("UTF-16"), true);
    TQuorXMLNode* root = x->DocumentNode();
    EXPECT_EQ(root->GetFirstAttribute(), nullptr);
    root->SetIntAttribute(QStringLiteral("a"), 1);
    root->SetIntAttribute(QStringLiteral("b"), 2);
    TQuorXMLNode* a = root->GetFirstAttribute();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->NodeType(), ntAttribute);
    EXPECT_EQ(a->PreviousSibling(), nullptr);
    // Attributes are chained as siblings in the order they were set, so walking from the first one
    // reaches all of them.
    TQuorXMLNode* b = a->NextSibling();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->TagName(), QStringLiteral("b"));
    // The parent of an attribute node is the element that carries it.
    EXPECT_EQ(b->GetParent(), root);
    EXPECT_EQ(b->Text(), QStringLiteral("2"));
    // Writing to the attribute node changes the element's attribute itself, as the typed read
    // through the element shows next.
    b->SetText(QStringLiteral("7"));
    EXPECT_EQ(root->GetIntAttribute(QStringLiteral("B")), 7);
    root->RemoveAttribute(QStringLiteral("A"));
    EXPECT_FALSE(root->HasAttribute(QStringLiteral("a")));
    // Called without a name the question is whether there is any attribute at all; b is still
    // there after a was removed.
    EXPECT_TRUE(root->HasAttribute());
}

TEST_F(XmlDocTest, ElementNamesThatAreNoXmlNamesAreRefusedAndTheDocumentStaysWhole) {
    const QString file = Path(QStringLiteral("names.xml"));
    auto x = TQuorXMLNeu::CreateNew(file, QStringLiteral("r"), QStringLiteral("UTF-8"), true);
    TQuorXMLNode* root = x->DocumentNode();
    // The rejected names are empty, contain a blank, start with a digit, contain markup and
    // contain a character XML does not allow in names. All three ways of making an element must
    // refuse them.
    for (const char* bad : {"", "a b", "1abc", "x<y", "Frage?"}) {
        EXPECT_THROW(root->AddChild(QString::fromUtf8(bad)), EXmlNameError) << bad;
        EXPECT_THROW(root->GetElementByTagNameorCreate(QString::fromUtf8(bad)), EXmlNameError)
            << bad;
        EXPECT_THROW(TQuorXMLNode::Create(QString::fromUtf8(bad), root->Document()), EXmlNameError);
    }
    for (const char* good : {"fmDemo", "_a.b-c", "Tür", "ns:item"})
        EXPECT_NE(root->AddChild(QString::fromUtf8(good)), nullptr) << good;
    // Exactly the four valid names arrived, so no refused attempt left a half-made element behind.
    EXPECT_EQ(root->GetChildCount(), 4);
    x->SaveToFile(file);
    EXPECT_EQ(XmlLint({QStringLiteral("--noout"), file}), 0);
}

}  // namespace

namespace {

// Attribute values as the typed getters read them.
class XmlAttrTest : public ::testing::Test {
protected:
    std::unique_ptr<TQuorXMLNeu> x =
        TQuorXMLNeu::CreateNew(QString(), QStringLiteral("r"), QStringLiteral("UTF-16"), true);
    // Initialised from x, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    TQuorXMLNode* n = x->DocumentNode();
    // Overwrites the one attribute "v" and returns the node, so a case can set a text and read it
    // in a single expression.
    TQuorXMLNode* With(const QString& value) {
        n->SetAttribute(QStringLiteral("v"), value);
        return n;
    }
};

TEST_F(XmlAttrTest, NamesMatchWithoutCaseAndKeepTheirSpelling) {
    n->SetAttribute(QStringLiteral("left"), 1);
    // Finds the attribute written as "left" and changes its value; the first spelling is kept and
    // no second attribute appears.
    n->SetIntAttribute(QStringLiteral("Left"), 5);
    EXPECT_EQ(n->GetIntAttribute(QStringLiteral("LEFT")), 5);
    TQuorXMLNode* attr = n->GetFirstAttribute();
    EXPECT_EQ(attr->TagName(), QStringLiteral("left"));
    EXPECT_EQ(attr->NextSibling(), nullptr);
    // The exact-name forms do not see other spellings.
    QString s;
    EXPECT_FALSE(n->GetAttributeExact(QStringLiteral("Left"), s));
    int32_t i = 0;
    // This overload also matches the exact spelling only, which is why it asks for "left".
    EXPECT_TRUE(n->GetAttribute(QStringLiteral("left"), i));
    EXPECT_EQ(i, 5);
    With(QStringLiteral("abc"));
    // A text that is no integer raises here, whereas GetIntAttribute with a variable just answers
    // False.
    EXPECT_THROW(n->GetAttribute(QStringLiteral("v"), i), EConvertError);
}

TEST_F(XmlAttrTest, NumberTexts) {
    // Either a point or a comma may be the decimal mark, but "1.234,5" with both is not readable,
    // and neither is a number with trailing characters.
    struct Case {
        const char* text;
        bool readable;
        double value;
    } cases[] = {{"1.5", true, 1.5},    {"1,5", true, 1.5}, {"-2e3", true, -2000},
                 {"1.234,5", false, 0}, {"abc", false, 0},  {"", false, 0},
                 {"1.5x", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at -1 so that the 0 expected after a failed read proves the variable was
        // overwritten.
        double d = -1;
        EXPECT_EQ(With(QLatin1String(c.text))->GetDoubAttribute(QStringLiteral("v"), d),
                  c.readable);
        EXPECT_EQ(d, c.value);
        EXPECT_EQ(n->GetDoubAttributeDef(QStringLiteral("v"), 9), c.readable ? c.value : 9);
    }
    // Leading blanks and hexadecimal with "$" are accepted. "$FFFFFFFF" fills all 32 bits and
    // reads as -1, while 99999999999 is out of range and unreadable.
    struct IntCase {
        const char* text;
        bool readable;
        int32_t value;
    } ints[] = {{"42", true, 42},  {" -7", true, -7},         {"$1F", true, 31},
                {"1,0", false, 0}, {"99999999999", false, 0}, {"$FFFFFFFF", true, -1},
                {"1.0", false, 0}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.text);
        int32_t v = -1;
        EXPECT_EQ(With(QLatin1String(c.text))->GetIntAttribute(QStringLiteral("v"), v), c.readable);
        EXPECT_EQ(v, c.value);
    }
    // The narrow getters keep the low bits and do not refuse large values: 300 - 256 = 44, and for
    // 16 bits 70000 - 65536 = 4464.
    EXPECT_EQ(With(QStringLiteral("300"))->GetByteAttribute(QStringLiteral("v")), 44);
    EXPECT_EQ(With(QStringLiteral("70000"))->GetInt16Attribute(QStringLiteral("v")), 4464);
    // An empty attribute is no number, so the default applies although the attribute exists.
    EXPECT_EQ(With(QString())->GetByteAttributeDef(QStringLiteral("v"), 7), 7);
    int64_t big = 0;
    EXPECT_TRUE(With(QStringLiteral("-9000000000"))->GetInt64Attribute(QStringLiteral("v"), big));
    EXPECT_EQ(big, -9000000000LL);

    // Digits counts places after the point and trailing zeros are dropped, but 100 stays "100". A
    // tiny negative value becomes "0" without a sign. 1.25 is exact in binary, so "1.3" shows that
    // a tie rounds up here and not to the even digit.
    const struct {
        double value;
        int digits;
        const char* text;
    } written[] = {{0.1, 12, "0.1"},     {100, 12, "100"}, {2.0, 6, "2"},
                   {-0.0000001, 6, "0"}, {1.25, 1, "1.3"}, {double(0.1f), 12, "0.10000000149"}};
    for (const auto& w : written) {
        n->SetDoubAttribute(QStringLiteral("d"), w.value, w.digits);
        EXPECT_EQ(n->GetTextAttribute(QStringLiteral("d")), QLatin1String(w.text));
    }
}

TEST_F(XmlAttrTest, BooleanTexts) {
    // The words are read without case, and integers count as true only above zero, so "-1" is a
    // readable false. "1.0" and "yes" are unreadable.
    struct Case {
        const char* text;
        bool readable;
        bool value;
    } cases[] = {{"TRUE", true, true}, {"false", true, false}, {"2", true, true},
                 {"-1", true, false},  {"0", true, false},     {"yes", false, false},
                 {"1.0", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as true, so an unreadable text must visibly reset it to false.
        bool b = true;
        EXPECT_EQ(With(QLatin1String(c.text))->GetBoolAttribute(QStringLiteral("v"), b),
                  c.readable);
        EXPECT_EQ(b, c.value);
        EXPECT_EQ(n->GetBoolAttributeDef(QStringLiteral("v"), true), c.readable ? c.value : true);
    }
    n->SetBoolAttribute(QStringLiteral("v"), true);
    EXPECT_EQ(n->GetTextAttribute(QStringLiteral("v")), QStringLiteral("1"));
}

TEST_F(XmlAttrTest, ThrowingFormsAndTextDefaults) {
    // For the integer getter an empty and a non-numeric text count as missing, so both raise "not
    // found" although the attribute is there. With the flag off the answer is 0.
    for (const QString& text : {QString(), QStringLiteral("abc")}) {
        With(text);
        try {
            n->GetIntAttributeThrowing(QStringLiteral("v"), true);
            FAIL();
        } catch (const EAttributeNotFound& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Attribute \"v\" not found."));
            EXPECT_EQ(e.attributeName(), QStringLiteral("v"));
        }
        EXPECT_EQ(n->GetIntAttributeThrowing(QStringLiteral("v"), false), 0);
    }
    EXPECT_THROW(n->GetTextAttributeThrowing(QStringLiteral("absent"), true), EAttributeNotFound);
    // Text getters differ from the numeric ones: an empty value is a value, and the default is
    // used only when the attribute is absent.
    EXPECT_EQ(With(QString())->GetTextAttributeDef(QStringLiteral("v"), QStringLiteral("d")),
              QString());
    EXPECT_EQ(n->GetTextAttributeDef(QStringLiteral("absent"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(n->GetAttribute(QStringLiteral("absent")).toString(), QString());
}

TEST_F(XmlAttrTest, DatesGuidsAndBase64) {
    const TDateTime dt = EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0);
    // The date form drops the time of day and stores the day number, 45351 for 2024-02-29.
    n->SetDateAttribute(QStringLiteral("d"), dt);
    EXPECT_EQ(n->GetTextAttribute(QStringLiteral("d")), QStringLiteral("45351"));
    EXPECT_EQ(n->GetDateAttribute(QStringLiteral("d")), EncodeDate(2024, 2, 29));
    n->SetDateTimeAttribute(QStringLiteral("dt"), dt);
    // The date and time are stored as a decimal fraction of a day, hence a tolerance; 1e-9 day is
    // below a tenth of a millisecond.
    EXPECT_NEAR(n->GetDateTimeAttribute(QStringLiteral("dt")), dt, 1e-9);
    n->SetDateTimeAttributeFixedFormat(QStringLiteral("f"), dt);
    EXPECT_EQ(n->GetTextAttribute(QStringLiteral("f")), QStringLiteral("2024-02-29 13:05:09"));
    EXPECT_NEAR(n->GetDateTimeAttributeFixedFormat(QStringLiteral("f")), dt, 1e-9);
    TDateTime unread = 1;
    // A text of the wrong shape is merely unread and resets the variable to 0, while a well-formed
    // but impossible date, as below, raises EConvertError.
    EXPECT_FALSE(With(QStringLiteral("2024-02"))
                     ->GetDateTimeAttributeFixedFormat(QStringLiteral("v"), unread));
    EXPECT_EQ(unread, 0);
    EXPECT_THROW(With(QStringLiteral("2023-02-29 00:00:00"))
                     ->GetDateTimeAttributeFixedFormat(QStringLiteral("v")),
                 EConvertError);

    const TGUID g = StringToGUID(QStringLiteral("{33B8A652-1129-47E7-88CE-20CE469DB065}"));
    n->SetGUIDAttribute(QStringLiteral("g"), g);
    EXPECT_EQ(n->GetTextAttribute(QStringLiteral("g")),
              QStringLiteral("{33B8A652-1129-47E7-88CE-20CE469DB065}"));
    EXPECT_EQ(n->GetGUIDAttribute(QStringLiteral("G")), g);
    TGUID out = g;
    // An absent attribute must clear the variable, which held a real GUID before the call.
    EXPECT_FALSE(n->GetGUIDAttribute(QStringLiteral("absent"), out));
    EXPECT_EQ(out, GUID_NULL);
    // Present but empty is an error for a GUID, unlike absent, so the two cases stay distinct.
    EXPECT_THROW(With(QString())->GetGUIDAttribute(QStringLiteral("v")), EConvertError);
    EXPECT_THROW(n->GetGUIDAttributeThrowing(QStringLiteral("absent"), true), EAttributeNotFound);

    // 62 characters give 62 ANSI bytes and 84 base64 characters, just enough to force one line
    // break after the 76th.
    const QString longText = QString(60, QChar(0x20AC)) + QStringLiteral("Ää");
    n->SetMimeTextAttribute(QStringLiteral("m"), longText);
    const QString stored = n->GetTextAttribute(QStringLiteral("m"));
    EXPECT_EQ(stored.indexOf(QLatin1String("\r\n")), 76);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("gICA")));  // 0x80 is the euro sign in ANSI
    EXPECT_EQ(n->GetMimeTextAttribute(QStringLiteral("m")), longText);
    // The length is passed explicitly because the value contains a zero byte, at which a plain C
    // string would end.
    n->SetAndEncodeMimeAttribute(QStringLiteral("k"), QByteArray("A\x80\x00z", 4));
    EXPECT_EQ(n->GetDecodedMimeAttribute(QStringLiteral("k")), QByteArray("A\x80\x00z", 4));
}

TEST_F(XmlAttrTest, PriceReadAndValueEscape) {
    float v = 0;
    // The point groups thousands and the comma is the decimal mark, so "1.234,50" is 1234.5; the
    // marker "eur" matches "EUR" without case.
    EXPECT_TRUE(
        With(QStringLiteral(" 1.234,50 EUR"))->GetkfmSingAttribute(QStringLiteral("v"), "eur", v));
    EXPECT_FLOAT_EQ(v, 1234.5f);
    EXPECT_TRUE(With(QStringLiteral("12,5 €"))->GetkfmSingAttribute(QStringLiteral("v"), "EUR", v));
    EXPECT_FLOAT_EQ(v, 12.5f);
    // A different currency is not stripped, so the text is no number: the read fails and resets v
    // from 12.5 to 0.
    EXPECT_FALSE(
        With(QStringLiteral("12 CHF"))->GetkfmSingAttribute(QStringLiteral("v"), "EUR", v));
    EXPECT_EQ(v, 0);

    // With the coding on, special characters are stored as "$" and two hex digits. The dollar sign
    // is escaped as well ("$24"), otherwise reading could not tell it from the start of an escape.
    x->SetMimeCoding(true);
    n->SetTextAttribute(QStringLiteral("e"), QStringLiteral("a\"$ü"));
    // Switching the coding off shows the raw stored text, since the getter undoes the escape only
    // while it is on.
    x->SetMimeCoding(false);
    EXPECT_EQ(n->GetTextAttribute(QStringLiteral("e")), QStringLiteral("a$22$24$FC"));
    x->SetMimeCoding(true);
    EXPECT_EQ(n->GetTextAttribute(QStringLiteral("e")), QStringLiteral("a\"$ü"));
}

TEST_F(XmlDocTest, SaveRotatesBackupsOnceAndFailsAtOnceWithoutFolder) {
    const QString file = Path(QStringLiteral("doc.xml"));
    // Generation n writes n + 1 children, so the child count later tells which save a file on disk
    // came from.
    auto save = [&](int generation, bool backup) {
        auto x = TQuorXMLNeu::CreateNew(file, QStringLiteral("r"), QStringLiteral("UTF-16"), true);
        for (int i = 0; i <= generation; ++i) x->DocumentNode()->AddChild(QStringLiteral("g"));
        x->SetSaveToFileWithTmpAndBackup(backup);
        return x->SaveToFile();
    };
    // A missing file would open as a new document with no children and so fail the counts below.
    auto children = [](const QString& name) {
        TQuorXMLNeu x(name, QStringLiteral("none"), QStringLiteral("UTF-16"));
        return x.DocumentNode()->GetChildCount();
    };
    ASSERT_TRUE(save(0, false));
    ASSERT_TRUE(save(1, true));
    {
        // The next save fails twice as if a colleague held the file.
        TScopedWinClock clock(std::make_shared<TManualClock>());
        int failures = 0;
        // The first two writes to doc.xml answer error 32 and the third goes through, so the save
        // succeeds only if it tries again.
        SetWinFaultHook([&](TWinFileOp op, const QString& path) -> uint32_t {
            if (op == TWinFileOp::Write && path.endsWith(QLatin1String("doc.xml")) &&
                failures < 2) {
                ++failures;
                return 32;
            }
            return 0;
        });
        EXPECT_TRUE(save(2, true));
        // The hook captures the local counter by reference and has to be cleared before that goes
        // out of scope.
        ClearWinFileFaults();
        EXPECT_EQ(failures, 2);
    }
    // After three saves the newest content has 3 children, ".bak" the 2 of the save before and
    // ".bk1" the single child of the first.
    EXPECT_EQ(children(file), 3);
    EXPECT_EQ(children(file + QStringLiteral(".bak")), 2);
    EXPECT_EQ(children(file + QStringLiteral(".bk1")), 1);
    // The backups moved one step for the whole save; rotating again with each retry would have
    // pushed files further down the chain.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".bk2")));

    const QString lost = Path(QStringLiteral("missing/doc.xml"));
    auto x = TQuorXMLNeu::CreateNew(lost, QStringLiteral("r"), QStringLiteral("UTF-16"), true);
    try {
        x->SaveToFile();
        FAIL();
    } catch (const EXmlIOError& e) {
        // With no folder to write to, the message carries the system text for error 3 behind the
        // file name.
        EXPECT_EQ(e.Message(), QStringLiteral("Fehler beim Speichern von ") + lost +
                                   QStringLiteral(".: ") + SysErrorMessage(3));
    }
    EXPECT_FALSE(x->SaveToFile(QString(), true));
    // An empty name writes to the last one used.
    EXPECT_TRUE(x->SaveToFile(file));
    EXPECT_TRUE(x->SaveToFile());
    EXPECT_EQ(x->FileName(), file);
}

// A save killed at any moment leaves the former file or the new one.
TEST_F(XmlDocTest, KilledSaveLeavesOldOrNewFile) {
    const QString file = Path(QStringLiteral("crash.xml"));
    auto make = [&](int generation) {
        auto x = TQuorXMLNeu::CreateNew(file, QStringLiteral("r"), QStringLiteral("UTF-16"), true);
        x->DocumentNode()->SetIntAttribute(QStringLiteral("gen"), generation);
        // 20000 elements make building and saving slow enough for the kill to have a chance of
        // landing inside a write.
        for (int i = 0; i < 20000; ++i)
            x->DocumentNode()
                ->AddChild(QStringLiteral("item"))
                ->SetIntAttribute(QStringLiteral("i"), i);
        return x;
    };
    ASSERT_TRUE(make(0)->SaveToFile());
    for (int round = 0; round < 6; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child process saves without end and never returns into the test framework; only
            // the signal stops it.
            for (int gen = 1;; ++gen) make(gen)->SaveToFile();
        }
        // The delay grows from 30 ms to 215 ms over the six rounds, so the kill hits different
        // phases of the work.
        usleep(30000 + round * 37000);
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so nothing writes to the file while it is checked.
        waitpid(pid, &status, 0);
        TQuorXMLNeu check(file, QStringLiteral("none"), QStringLiteral("UTF-16"));
        // FileParsed would be false if the file were missing at this moment, so a gap between
        // removing the old file and placing the new one is caught too.
        ASSERT_TRUE(check.FileParsed());
        // Every generation has the full 20000 children, so the count holds for the old and the new
        // file but not for a shortened one.
        EXPECT_EQ(check.DocumentNode()->GetChildCount(), 20000);
    }
}

}  // namespace
