/*
 * Checks the archive index from several sides: the key text an entry yields, look-ups by that key,
 * the reference counts of FileGUIDs, and the XML form written and read back. The helpers at the
 * top build entries and move whole indexes through memory streams, so apart from the xmllint check
 * no test needs a file. Two tests run a fixed pseudo-random sequence of adds and removes on the
 * index and on a std::map keyed by GetLookupKey, then compare the two. The XML tests compare exact
 * text, reload what was saved, and feed in hand-written text with odd or broken content.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <map>
#include <vector>

#include "cad/files/QuorCadZip.IndexXml.h"
#include "platform/win/test_TempDir.h"
#include "testsupport/RequireTool.h"

namespace {

// Two distinct values of 32 upper-case hex digits, a form the XML reader accepts as FileGUID.
// Tests tell entries apart by which of the two they carry.
const QString kGuidA = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kGuidB = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

// The Mime is generated from the same number because the reader takes the number from Mime and not
// from Nummer; an entry with a foreign Mime would come back from a save and load under another
// number.
std::unique_ptr<TIndexXmlDbEntry> Entry(const QByteArray& number, const QString& guid) {
    const TShortString n(number);
    return std::make_unique<TIndexXmlDbEntry>(n, guid, TIndexXmlDbEntry::GenerateMime(n));
}

// Skips the two bytes of the byte order mark and copies the rest as 16-bit units, so the result
// does not depend on the array passed in. The cast takes the bytes in host order, which fits
// UTF-16LE only on a little-endian machine.
QString Utf16Text(const QByteArray& bytes) {
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

// A new stream stands at position 0, which is the condition for the byte order mark that Utf16Text
// expects.
QByteArray Saved(const TIndexXmlDb& db) {
    TMemoryStream s;
    db.SaveToXml(s);
    return s.Bytes();
}

// Puts the mark in front by hand and appends the text's units as they lie in memory; size() counts
// 16-bit units, hence the factor of two for bytes.
void LoadUtf16(TIndexXmlDb& db, const QString& text) {
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    TMemoryStream s(bytes);
    db.LoadFromXml(s);
}

TEST(IndexXmlEntry, LookupKeyAppendsTheSetPartsInFixedOrder) {
    // One row: the fields to set on a fresh entry numbered 4711, and the whole key text expected
    // from it.
    struct Case {
        std::function<void(TIndexXmlDbEntry&)> set;
        const char* key;
    };
    const Case cases[] = {
        {[](TIndexXmlDbEntry&) {}, "4711"},
        {[](TIndexXmlDbEntry& e) { e.subIndex = 2; }, "4711_SI2"},
        {[](TIndexXmlDbEntry& e) { e.subIndex = -7; }, "4711_SI-7"},
        {[](TIndexXmlDbEntry& e) {
             // A float enters the key with six decimals, so 1.5 becomes "1.500000". Values that
             // differ only beyond the sixth decimal therefore give the same key.
             e.system_MaterialGroup = 1.5f;
             e.system_EnEVGroup = 3;
         },
         "4711_RMG1.500000_ENEV3"},
        {[](TIndexXmlDbEntry& e) { e.system_MaterialGroup = 1.1f; }, "4711_RMG1.100000"},
        {[](TIndexXmlDbEntry& e) { e.system_MaterialGroup = -0.25f; }, "4711_RMG-0.250000"},
        {[](TIndexXmlDbEntry& e) {
             // With all ten parts set, this row pins their order. Changing the order or a prefix
             // changes the key text of stored and probing entries alike.
             e.subIndex = 1;
             e.system_MaterialGroup = 2;
             e.system_EnEVGroup = 3;
             e.system_GllVar = 4;
             e.system_SubSystem = 5;
             e.system_FasTVerbArt = 6;
             e.system_FasTVerbNr = 7;
             e.system_VariableIndex = 8;
             e.system_VariableValueIndex = 9;
             e.system_weatherBarIndex = 10;
         },
         "4711_SI1_RMG2.000000_ENEV3_GLL4_SUBSYS5_FASTVERBART6_FASTVERBNR7_VARIDX8_VARVALUEIDX9_"
         "WEATHERBARIDX10"},
        {[](TIndexXmlDbEntry& e) { e.system_weatherBarIndex = 0; }, "4711"},
    };
    for (const Case& c : cases) {
        // A new entry for each row keeps fields set by one case out of the next.
        TIndexXmlDbEntry e(TShortString("4711"), kGuidA, QString());
        c.set(e);
        EXPECT_EQ(e.GetLookupKey(), QString::fromLatin1(c.key));
    }
    // Byte 0xFC stands as "#" in the key.
    EXPECT_EQ(TIndexXmlDbEntry(TShortString("A\xFC"), kGuidA, QString()).GetLookupKey(),
              QStringLiteral("A#"));
}

TEST(IndexXmlDb, LookupsFindOnlyTheExactKey) {
    TIndexXmlDb db;
    db.Add(Entry("A", kGuidA));
    auto withSub = Entry("B", kGuidA);
    withSub->subIndex = 2;
    db.Add(std::move(withSub));
    auto sys = Entry("C", kGuidB);
    sys->system_MaterialGroup = 1.1f;
    sys->system_GllVar = 4;
    db.Add(std::move(sys));
    auto fast = Entry("D", kGuidB);
    fast->system_FasTVerbArt = 1;
    fast->system_FasTVerbNr = 9;
    db.Add(std::move(fast));
    // An entry without a number is stored and its FileGUID counted, although no look-up returns
    // it. It is the third holder of kGuidB below, after C and D.
    db.Add(Entry("", kGuidB));

    EXPECT_NE(db.Get(TShortString("A")), nullptr);
    EXPECT_EQ(db.Get(TShortString("B")), nullptr);
    ASSERT_NE(db.Get(TShortString("B"), 2), nullptr);
    EXPECT_EQ(db.Get(TShortString("C")), nullptr);
    // The arguments must repeat the fields set on C: group 1.1, EnEV group 0, GllVar 4, sub system
    // 0. The zeros stand for the parts C leaves unset.
    EXPECT_NE(db.Get(TShortString("C"), 1.1f, 0, 4, 0), nullptr);
    EXPECT_NE(db.GetFasT(TShortString("D"), 1, 9), nullptr);
    EXPECT_EQ(db.Get(TShortString("")), nullptr);  // an empty number never matches
    EXPECT_EQ(db.GuidRefCount(kGuidA), 2);
    EXPECT_EQ(db.GuidRefCount(kGuidB), 3);

    // Only the key fields of the argument matter to Remove, so an entry with empty FileGUID and
    // Mime takes out A, and the count of kGuidA falls from 2 to 1.
    db.Remove(TIndexXmlDbEntry(TShortString("A"), QString(), QString()));
    EXPECT_EQ(db.GuidRefCount(kGuidA), 1);
    db.Add(Entry("B", kGuidB));  // another key: B without sub item
    auto replaced = Entry("B", kGuidB);
    replaced->subIndex = 2;
    // Replacing B with sub item 2 must release the FileGUID of the old entry. That was the last
    // reference to kGuidA, so the index no longer knows it.
    db.Add(std::move(replaced));
    EXPECT_FALSE(db.HasEntryWithGuid(kGuidA));
    EXPECT_EQ(db.Get(TShortString("B"), 2)->guidFileName, kGuidB);
}

// The entries answer by their key texts: through thousands of adds, replacements and removes
// (the index growing and packing its slots), entries whose other fields make the same text
// ("X_SI5" and X with sub item 5) are one key, and every look-up answers as a dictionary of
// the texts does.
TEST(IndexXmlDb, LookupsAnswerAsADictionaryOfTheKeyTexts) {
    TIndexXmlDb db;
    std::map<QString, QString> want;
    std::vector<std::pair<QByteArray, int32_t>> keys;
    // Three keys for each i, two of which can share a text: for i = 5, N5 with sub item 5 and the
    // plain number "N5_SI5" both give "N5_SI5".
    for (int i = 0; i < 300; ++i) {
        keys.emplace_back(QByteArray("N") + QByteArray::number(i), -1);
        keys.emplace_back(QByteArray("N") + QByteArray::number(i), i % 7);
        keys.emplace_back(
            QByteArray("N") + QByteArray::number(i) + "_SI" + QByteArray::number(i % 7), -1);
    }
    keys.emplace_back(QByteArray("\x84\x94\x81"), -1);  // not ASCII
    keys.emplace_back(QByteArray("\x84\x94\x81"), 3);
    // The FileGUID encodes round and key index, so a stale entry shows up as a wrong value. The
    // index stays below 100000, which keeps the values distinct, and 6000 rounds stay within the
    // range of int.
    auto make = [&](size_t k, int round) {
        auto e = Entry(keys[k].first, QString::number(round * 100000 + int(k)));
        e->subIndex = keys[k].second;
        return e;
    };
    // A fixed seed makes each run repeat the same sequence. The unsigned arithmetic wraps by
    // definition, and the shift drops the low bits, which repeat after short periods in such a
    // generator.
    uint32_t seed = 7;
    auto next = [&](uint32_t m) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % m;
    };
    for (int round = 0; round < 6000; ++round) {
        const size_t k = next(uint32_t(keys.size()));
        auto e = make(k, round);
        // The key is read before the entry is moved into the index; after the move e is null.
        const QString key = e->GetLookupKey();
        // Up to round 3000 there are only adds, so the index fills first. From then on about two
        // rounds in three remove, often a key that is already gone, which must change nothing on
        // either side.
        if (round > 3000 && next(3) != 0) {
            db.Remove(*e);
            want.erase(key);
        } else {
            want[key] = e->guidFileName;
            db.Add(std::move(e));
        }
    }
    EXPECT_EQ(db.Count(), int(want.size()));
    for (size_t k = 0; k < keys.size(); ++k) {
        // The FileGUID of the probe plays no part in the look-up, so round 0 serves for each key.
        const auto probe = make(k, 0);
        const auto it = want.find(probe->GetLookupKey());
        const TIndexXmlDbEntry* found = db.FindEntry(*probe);
        ASSERT_EQ(found != nullptr, it != want.end()) << k;
        if (found) {
            EXPECT_EQ(found->guidFileName, it->second) << k;
        }
    }
}

// A FileGUID handed out by key is the stored one character for character, whatever its form
// and however long or wide the key, through adds, replacements, removes and growth.
TEST(IndexXmlDb, FileGuidsByKeyAreTheStoredOnes) {
    // Upper, lower and mixed case and a text that is no hex at all: a store that normalised the
    // case or packed the digits would hand back something else.
    const QString guids[] = {
        kGuidA,
        QStringLiteral("0123456789abcdef0123456789abcdef"),
        QStringLiteral("0123456789abcdef0123456789ABCDEF"),
        QStringLiteral("not a FileGUID"),
    };
    std::vector<QByteArray> numbers = {
        "P",
        "P_SI3",         // the text of P with sub item 3
        "\x84\x94\x81",  // umlauts: still single bytes in the key
        "\xC4\xCD",      // box drawing: wide characters in the key
    };
    // Lengths 2 to 40 lie on both sides of the 23 bytes a cell can hold. With "_SI3" appended the
    // border falls between numbers of 19 and 20 characters.
    for (int length = 2; length <= 40; ++length) numbers.push_back(QByteArray(length, 'L'));
    TIndexXmlDb db;
    std::map<QString, QString> want;
    uint32_t seed = 11;
    auto next = [&](uint32_t m) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % m;
    };
    // Each number stands for two keys: k / 2 picks the number and an odd k adds sub item 3. Thus k
    // = 1 (P with sub item 3) and k = 2 ("P_SI3") are one key.
    auto make = [&](size_t k, const QString& guid) {
        auto e = Entry(numbers[k / 2], guid);
        if (k % 2) e->subIndex = 3;
        return e;
    };
    const size_t keys = numbers.size() * 2;
    // k = 7 is the box drawing number with its sub item. The check makes sure that its key really
    // has a character beyond one byte, as otherwise the wide path would go untested unnoticed.
    ASSERT_GT(make(7, kGuidA)->GetLookupKey().front().unicode(), 0xFF);
    for (int round = 0; round < 3000; ++round) {
        // Many other keys make the index grow and pack around the ones asked.
        for (int i = 0; i < 3; ++i) db.Add(Entry("F" + QByteArray::number(round * 3 + i), kGuidB));
        const size_t k = next(uint32_t(keys));
        auto e = make(k, guids[next(uint32_t(std::size(guids)))]);
        const QString key = e->GetLookupKey();
        if (next(4) == 0) {
            db.Remove(*e);
            want.erase(key);
        } else {
            want[key] = e->guidFileName;
            db.Add(std::move(e));
        }
        // The full comparison runs after every hundredth round, the last time after round 2999,
        // the final one.
        if (round % 100 != 99) continue;
        for (size_t q = 0; q < keys; ++q) {
            const auto probe = make(q, QString());
            const auto it = want.find(probe->GetLookupKey());
            // The key probe only views the number inside *probe, so the entry has to stay alive
            // during the call.
            const QString guid = db.FileGuid(TIndexKeyProbe(*probe));
            EXPECT_EQ(guid, it == want.end() ? QString() : it->second) << q;
        }
    }
    // F5 was added in round 1 with i = 2 (1 * 3 + 2). The temporary TShortString lives until the
    // end of the full expression; a probe kept in a variable would be left with a dangling view.
    EXPECT_EQ(db.FileGuid(TIndexXmlDb::Key(TShortString("F5"))), kGuidB);
    EXPECT_TRUE(db.FileGuid(TIndexXmlDb::Key(TShortString("F5"), 1)).isNull());
    EXPECT_TRUE(db.FileGuid(TIndexXmlDb::Key(TShortString())).isNull());
}

// Each look-up form finds the entry stored under its key, fields that add nothing to the key
// text (a material group of about 0, a weather bar index of 0) included, and nothing else.
TEST(IndexXmlDb, EachLookUpFormFindsTheEntryOfItsKey) {
    TIndexXmlDb db;
    auto add = [&](const char* number, const QString& guid, auto set) {
        auto e = Entry(number, guid);
        set(*e);
        db.Add(std::move(e));
    };
    // With six decimals 1e-7 prints as zero and adds no part, so this entry has the plain key "P".
    // The look-ups by number alone and with a group of 1e-8 below both have to reach it.
    add("P", kGuidA, [](TIndexXmlDbEntry& e) { e.system_MaterialGroup = 1e-7f; });
    add("P", kGuidB, [](TIndexXmlDbEntry& e) { e.subIndex = 2; });
    add("Q", kGuidA, [](TIndexXmlDbEntry& e) {
        e.system_MaterialGroup = 1.5f;
        e.system_EnEVGroup = 3;
    });
    add("R", kGuidB, [](TIndexXmlDbEntry& e) {
        e.system_FasTVerbArt = 4;
        e.system_weatherBarIndex = 0;
    });
    const TShortString p("P"), q("Q"), r("R");
    struct Case {
        const char* what;
        const TIndexXmlDbEntry* found;
        QString guid;  // empty: none
    };
    // The look-ups run while the table is built, after the last add. The pointers stay good
    // because the index is not changed afterwards.
    const Case cases[] = {
        {"number", db.Get(p), kGuidA},
        {"number, no sub item", db.Get(p, -1), kGuidA},
        {"sub item", db.Get(p, 2), kGuidB},
        {"another sub item", db.Get(p, 3), QString()},
        {"system fields", db.Get(q, 1.5f, 3, 0, 0), kGuidA},
        {"system fields, group about 0", db.Get(p, 1e-8f, 0, 0, 0), kGuidA},
        {"other system fields", db.Get(q, 1.5f, 4, 0, 0), QString()},
        {"fittings", db.GetFasT(r, 4, 0), kGuidB},
        {"other fittings", db.GetFasT(r, 4, 1), QString()},
        {"empty number", db.Get(TShortString()), QString()},
    };
    for (const Case& c : cases) {
        // An empty guid in the row means that the look-up must return null.
        ASSERT_EQ(c.found != nullptr, !c.guid.isEmpty()) << c.what;
        if (c.found) {
            EXPECT_EQ(c.found->guidFileName, c.guid) << c.what;
        }
    }
}

TEST(IndexXmlDb, WritesTheStoredFormByteForByte) {
    TIndexXmlDb empty;
    EXPECT_EQ(Utf16Text(Saved(empty)),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<INDEX_DB>\r\n"
                             "</INDEX_DB>\r\n"));

    TIndexXmlDb db;
    db.Add(Entry("4711", kGuidA));
    auto e = Entry("A&\"<>", kGuidB);
    e->subIndex = 3;
    // The file carries twelve decimals, against six in the key, so the nearest float to 1.1
    // appears as 1.100000023842.
    e->system_MaterialGroup = 1.1f;
    e->system_VariableValueIndex = 5;
    db.Add(std::move(e));
    EXPECT_EQ(
        Utf16Text(Saved(db)),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<INDEX_DB>\r\n"
                       "  <Entry Nummer=\"4711\" FileGUID=\"0123456789ABCDEF0123456789ABCDEF\" "
                       "Mime=\"NDcxMQ==\" WeatherBarIndex=\"-1\"/>\r\n"
                       "  <Entry Nummer=\"A&amp;&quot;&lt;&gt;\" "
                       "FileGUID=\"FEDCBA9876543210FEDCBA9876543210\" "
                       "Mime=\"QSYiPD4=\" SubIndex=\"3\" MaterialGroup=\"1.100000023842\" "
                       "VariableSubIndex=\"5\" WeatherBarIndex=\"-1\"/>\r\n"
                       "</INDEX_DB>\r\n"));
    // Written into a stream that already holds bytes: no byte order mark.
    TMemoryStream s;
    // One byte moves the stream off position 0. The check below starts at offset 1 for that reason
    // and expects "<" as a UTF-16LE unit, whose zero byte needs the explicit length.
    s.WriteBytes("x");
    db.SaveToXml(s);
    EXPECT_EQ(s.Bytes().mid(1, 2), QByteArray("<\0", 2));
}

TEST(IndexXmlDb, NumbersTravelByteForByteThroughMime) {
    TIndexXmlDb db;
    const QByteArray high("\xE4\xF6\xFC\x81\xFF-9");
    const QByteArray longNumber(200, 'L');
    // The four bytes form one character outside the 16-bit range. It must be written as the single
    // reference 128512 (0x1F600), not as two references for the halves of a surrogate pair.
    const QByteArray nonBmp("X\xF0\x9F\x98\x80Y");  // UTF-8 of U+1F600 in a number
    for (const QByteArray& n : {high, longNumber, nonBmp}) db.Add(Entry(n, kGuidA));
    db.Add(Entry("LAST", kGuidB));
    const QByteArray bytes = Saved(db);
    const QString text = Utf16Text(bytes);
    EXPECT_TRUE(text.contains(QStringLiteral("Nummer=\"X&#128512;Y\""))) << text.toStdString();
    for (QChar c : text) ASSERT_LT(c.unicode(), 128);  // high characters as references
    // The Mime of a 200-byte number contains a line feed, so reloading also shows that a broken
    // Base64 text still yields the whole number.
    EXPECT_TRUE(TIndexXmlDbEntry::GenerateMime(TShortString(longNumber)).contains(u'\n'));

    TIndexXmlDb back;
    TMemoryStream s(bytes);
    back.LoadFromXml(s);
    ASSERT_EQ(back.Count(), 4);
    for (const QByteArray& n : {high, longNumber, nonBmp, QByteArray("LAST")})
        ASSERT_NE(back.Get(TShortString(n)), nullptr) << n.toHex().toStdString();

    // What we write is XML that other readers accept.
    REQUIRE_TOOL(xmllint, "xmllint");
    TTestFolder dir;
    const QString file = dir.Put(QStringLiteral("Index.Xml"), bytes);
    // xmllint returns 0 for well-formed input, while QProcess::execute gives a negative value if
    // the program cannot start or crashes, so that fails here too.
    EXPECT_EQ(QProcess::execute(xmllint, {QStringLiteral("--noout"), file}), 0);
}

TEST(IndexXmlDb, ReadsWithoutRegardToCaseAndFallsBackOnBadValues) {
    TIndexXmlDb db;
    // The Mime values decode to the numbers A, B, A, C, D, D and E in the order they appear; one
    // further entry has no Mime. Names in other cases and an entry nested in another element must
    // still be read.
    LoadUtf16(db,
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><index_db>"
                             "<entry fileguid=\"%1\" MIME=\"QQ==\" subindex=\"2\"/>"
                             "<ENTRY FileGUID=\"%1\" Mime=\"Qg==\" MaterialGroup=\"x\" EnEV=\"y\" "
                             "WeatherBarIndex=\"z\" Nummer=\"ignored\"/>"
                             "<Entry FileGUID=\"%2\" Mime=\"QQ==\" SubIndex=\"2\"/>"
                             "<Entry Mime=\"Qw==\"/><Entry FileGUID=\"%1\"/>"
                             "<Entry FileGUID=\"../y\" Mime=\"RA==\"/>"
                             "<Entry FileGUID=\"%1.CAD\" Mime=\"RA==\"/>"
                             "<deep><Entry FileGUID=\"%1\" Mime=\"RQ==\" VariableSubIndex=\"4\" "
                             "MaterialGroup=\"1e300\"/></deep>"
                             "</index_db>")
                  .arg(kGuidA, kGuidB));
    // What remains is A with sub item 2, B and E. The second A replaces the first, and the entries
    // lacking a FileGUID or Mime, like the two for D, are dropped.
    EXPECT_EQ(db.Count(), 3);
    ASSERT_NE(db.Get(TShortString("A"), 2), nullptr);
    EXPECT_EQ(db.Get(TShortString("A"), 2)->guidFileName, kGuidB);  // the later one wins
    // Finding B by its number alone also shows that the unreadable MaterialGroup and EnEV fell
    // back to values that add nothing to the key.
    ASSERT_NE(db.Get(TShortString("B")), nullptr);
    EXPECT_EQ(db.Get(TShortString("B"))->system_weatherBarIndex, -1);
    EXPECT_EQ(db.Get(TShortString("D")), nullptr);  // hostile FileGUIDs are skipped
    bool found = false;
    // E has a variable value index in its key, which none of the Get forms can express, so it is
    // searched for by walking the entries.
    db.ForEach([&](const TIndexXmlDbEntry& e) {
        if (e.nummer == TShortString("E")) {
            found = true;
            EXPECT_EQ(e.system_VariableValueIndex, 4);
            // 1e300 is a valid number but beyond the range of float; it falls back to 0 instead of
            // becoming infinity.
            EXPECT_EQ(e.system_MaterialGroup, 0.0f);
        }
    });
    // Without the flag the test would pass even if E had not been read, as the checks inside the
    // callback would simply not run.
    EXPECT_TRUE(found);
}

TEST(IndexXmlDb, BrokenTextRaisesAndKeepsWhatWasRead) {
    TIndexXmlDb db;
    // Breaks off inside the second element, after a complete entry for A. The bytes are UTF-8
    // without a mark, so this also takes the reader through another encoding than the one the
    // index is saved in.
    const QByteArray broken =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><INDEX_DB>"
        "<Entry FileGUID=\"" +
        kGuidA.toLatin1() + "\" Mime=\"QQ==\"/><Entry FileGUID=";
    TMemoryStream s(broken);
    try {
        db.LoadFromXml(s);
        // Reached only when the load returns normally; without it a reader that accepted the
        // cut-off text would go unnoticed.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot read xml stream: ")));
    }
    EXPECT_NE(db.Get(TShortString("A")), nullptr);
}

}  // namespace
