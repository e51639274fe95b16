// The analyser alone, over a document in memory: what each entry is handed, the file's answers
// it checks first, the lists it files entries into, and the document it writes back.
#include "masterdata/core/StammXmlAnalyser.h"

#include <gtest/gtest.h>

#include <functional>

#include "masterdata/core/test_StammXmlFixture.h"
#include "platform/rtl/AbstractError.h"

namespace {

// An entry that writes down every call it gets: name, depth, text and attribute count.
class TRecordingEntry : public TTestEntry {
public:
    explicit TRecordingEntry(QStringList* calls) : fCalls(calls) {}
    void ReadElement(QString& q, QString& text, const TStringDictionary& a,
                     int32_t level) override {
        *fCalls << QStringLiteral("%1/%2/%3/%4").arg(q).arg(level).arg(text).arg(a.Count());
        TTestEntry::ReadElement(q, text, a, level);
    }

private:
    QStringList* fCalls;
};

// The file as the analyser sees it; each answer can be changed.
class TAnalysedFile : public TTestXmlFile {
public:
    explicit TAnalysedFile(TMemoryStream* stream) : TTestXmlFile(stream) {}
    IStammXmlEntryPtr CreateEntry() override {
        return createsNone ? nullptr : std::make_shared<TRecordingEntry>(&calls);
    }
    QString GetRootElementName() override {
        if (rootAbstract) AbstractErrorProc();
        return root;
    }
    QString GetPrimaryElementAttributeName() override { return key; }
    int32_t GetFilterCount() override { return filters; }

    QStringList calls;
    bool createsNone = false;
    bool rootAbstract = false;
    QString root = QStringLiteral("Root");
    QString key = QStringLiteral("Name");
    int32_t filters = 0;
};

struct TDocument {
    explicit TDocument(const QString& text) : stream(text.toUtf8()), file(&empty) {}
    TMemoryStream stream;
    TMemoryStream empty;
    TAnalysedFile file;
    TStammXmlAnalyser analyser{&stream, &file};
};

TEST(StammXmlAnalyser, EveryElementOfAnEntryReachesItWithItsDepthAndEachEndAsAnEmptyName) {
    TDocument d(QStringLiteral("<ROOT Version=\"3\"><entry Name=\"A\" Value=\"1\">text"
                               "<Sub x=\"1\"/></entry><Entry Name=\"B\"/></ROOT>"));
    d.analyser.Analyse();
    EXPECT_FALSE(d.analyser.ParseFailed());
    EXPECT_EQ(d.analyser.RootAttributes().Value(QStringLiteral("Version")), QStringLiteral("3"));
    ASSERT_EQ(d.analyser.GetFilterListCount(nullptr), 2);
    // A's elements and end tags, one more end for A at B's start, then B's element and the
    // root's end.
    EXPECT_EQ(d.file.calls, QStringList({"entry/2/text/2", "Sub/3//1", "/0//0", "/0//0",
                                         "Entry/2//1", "/0//0"}));
    // The analyser builds its lists once until asked to parse again.
    d.file.calls.clear();
    d.analyser.Analyse();
    EXPECT_TRUE(d.file.calls.isEmpty());
    d.stream.SetPosition(0);
    d.analyser.RequestReparse(&d.stream, QString());
    d.analyser.Analyse();
    EXPECT_EQ(d.analyser.GetFilterListCount(nullptr), 2);
}

TEST(StammXmlAnalyser, TheFilesAnswersAreCheckedBeforeAnythingIsParsed) {
    struct Case {
        std::function<void(TAnalysedFile&)> change;
        QString message;
        bool abstract;
    } cases[] = {
        {[](TAnalysedFile& f) { f.createsNone = true; },
         "TStammXmlBaseFile: Fatal bug: Factory method CreateEntry() returned nil", false},
        {[](TAnalysedFile& f) { f.filters = 1; }, "Filter with id \"0\" is not assigned.", false},
        {[](TAnalysedFile& f) { f.root.clear(); }, "GetRootElementName() returns an empty string.",
         false},
        {[](TAnalysedFile& f) { f.rootAbstract = true; }, "GetRootElementName() is not implemented.",
         true},
        {[](TAnalysedFile& f) { f.key.clear(); },
         "GetPrimaryElementAttributeName() returns an empty string.", false},
    };
    for (const Case& c : cases) {
        TDocument d(QStringLiteral("<Root><Entry Name=\"A\"/></Root>"));
        c.change(d.file);
        try {
            d.analyser.Analyse();
            ADD_FAILURE() << c.message.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(dynamic_cast<const EAbstractError*>(&e) != nullptr, c.abstract);
        }
        EXPECT_TRUE(d.file.calls.isEmpty());
        EXPECT_EQ(d.analyser.GetFilterListCount(nullptr), 0);
        // Nothing is parsed again until a new parse is asked for.
        EXPECT_NO_THROW(d.analyser.Analyse());
    }
}

TEST(StammXmlAnalyser, AnEntryWithoutItsKeyIsNoEntryAndItsChildrenReachNone) {
    TDocument d(QStringLiteral(
        "<Root><Entry Value=\"lost\"><Sub/></Entry><Entry Name=\"B\"><Deep/></Entry></Root>"));
    d.analyser.Analyse();
    ASSERT_EQ(d.analyser.GetFilterListCount(nullptr), 1);
    EXPECT_EQ(d.analyser.ReadFilterEntry(nullptr, 1)->GetPrimary(), QStringLiteral("B"));
    EXPECT_EQ(d.file.calls.first(), QStringLiteral("Entry/2//1"));
    EXPECT_FALSE(d.file.calls.join(u',').contains(QStringLiteral("Sub")));
    // Writing it back would lose the keyless entry: the document says it was not read whole.
    EXPECT_TRUE(d.analyser.ParseFailed());
}

TEST(StammXmlAnalyser, ASelectorWithoutValueFilesEveryEntryInBothLists) {
    TDocument d(QStringLiteral("<Root><Group Id=\"x\"><Entry Name=\"A\"/></Group>"
                               "<Group Id=\"y\"><Entry Name=\"B\"/></Group></Root>"));
    d.file.UseGroups();
    d.file.filters = 1;
    const IFilterSelectorPtr all = d.file.GetFilterKey(0);
    d.analyser.Analyse();
    EXPECT_EQ(d.analyser.GetFilterListCount(nullptr), 2);
    EXPECT_EQ(d.analyser.GetFilterListCount(all), 2);
    // A selector with a value takes only its group's entries.
    d.file.SelectGroup(QStringLiteral("y"));
    const IFilterSelectorPtr y = d.file.GetFilterKey(0);
    d.stream.SetPosition(0);
    d.analyser.RequestReparse(&d.stream, QString());
    d.analyser.Analyse();
    EXPECT_EQ(d.analyser.GetFilterListCount(nullptr), 2);
    ASSERT_EQ(d.analyser.GetFilterListCount(y), 1);
    EXPECT_EQ(d.analyser.ReadFilterEntry(y, 1)->GetPrimary(), QStringLiteral("B"));
}

TEST(StammXmlAnalyser, WithoutEntriesTheDocumentIsTheRootAloneAsAnEmptyElement) {
    TDocument d(QStringLiteral("<Root/>"));
    d.analyser.Analyse();
    EXPECT_EQ(d.analyser.GetDocument(), QStringLiteral("<Root/>\r\n"));
    EXPECT_FALSE(d.analyser.NeedsReAnalyse());
}

}  // namespace
