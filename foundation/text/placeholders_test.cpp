/*
 * Pins down how a text with & markers is replaced, recorded and restored by
 * TAbstractPlaceholderTools. Small derived classes supply the values through GetPlaceHolderValue,
 * so each expected text follows from the input alone. Recording has to be switched on before
 * ReplacePlaceholders; InsertPlaceholders then works from the list that run left behind. Later
 * cases drive TUsedPlaceholderList directly and check what the base class does when a value is
 * asked of it.
 */
#include "foundation/text/placeholders.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "platform/rtl/AbstractError.h"

namespace {
// Values in brackets, so that the test sees exactly which name was asked for.
class BracketTools : public TAbstractPlaceholderTools {
public:
    // The name arrives with its marker, so mid(1) drops the & and &12 becomes [12].
    QString GetPlaceHolderValue(const QString& aPlaceholder) override {
        asked << aPlaceholder;
        // Runs in the middle of ReplacePlaceholders, so recording ends while the scan still has
        // placeholders to go.
        if (stopRecordingOn == aPlaceholder) SetfillUsedPlaceholders(false);
        return QLatin1Char('[') + aPlaceholder.mid(1) + QLatin1Char(']');
    }
    QStringList asked;
    QString stopRecordingOn;
};
}  // namespace

// A name is a run of digits or a run of capitals, and a change of kind ends it: &123AB gives
// [123]AB. Names starting with RAL may go on into digits, but a letter after those digits ends
// them.
TEST(Placeholders, NameGrammar) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&1176 x", "[1176] x"},
        {"&123AB", "[123]AB"},
        {"&ABC12", "[ABC]12"},
        {"&RAL9010", "[RAL9010]"},
        {"&RALX7", "[RALX7]"},
        {"&RAL9010A", "[RAL9010]A"},
        {"&RA1", "[RA]1"},
        {"&abc & x&", "&abc & x&"},  // no name: the marker stays
        {"&&1", "&[1]"},
        {"&1\\x", "[1]x"},
        {"&1\\\\x", "[1]\\x"},  // only one end marker goes with the placeholder
        {"no marker", "no marker"},
        {"", ""},
    };
    BracketTools tools;
    for (const auto& c : cases)
        EXPECT_EQ(tools.ReplacePlaceholders(QString::fromLatin1(c.in)), QString::fromLatin1(c.out))
            << c.in;
}

// The value &9 looks like a placeholder itself; scanning it again would ask for values without
// end.
TEST(Placeholders, ValuesAreNotScannedAgainAndEscStays) {
    class Echo : public TAbstractPlaceholderTools {
    public:
        QString GetPlaceHolderValue(const QString&) override { return QStringLiteral("&9"); }
    } tools;
    EXPECT_EQ(tools.ReplacePlaceholders(QStringLiteral("&1&2")), QStringLiteral("&9&9"));
    // A character 27 is text like any other, with or without markers around it.
    const QString esc = QStringLiteral(
        "a\x1B"
        "b & \x1B");
    // The literal is split in two because \x takes in every hex digit that follows, and b is one.
    EXPECT_EQ(tools.ReplacePlaceholders(esc), esc);
    EXPECT_EQ(tools.ReplacePlaceholders(QStringLiteral("\x1B&1")), QStringLiteral("\x1B&9"));
}

TEST(Placeholders, RecordingAndReinsertionGiveBackTheInput) {
    BracketTools tools;
    EXPECT_FALSE(tools.fillUsedPlaceholders());
    tools.SetfillUsedPlaceholders(true);
    const QString input = QStringLiteral("Farbe &RAL9010\\ und &12, &&AB\\\\ Ende");
    const QString replaced = tools.ReplacePlaceholders(input);
    EXPECT_EQ(replaced, QStringLiteral("Farbe [RAL9010] und [12], &[AB]\\ Ende"));
    TUsedPlaceholderList* used = tools.UsedPlaceholders();
    ASSERT_EQ(used->Count(), 3);
    EXPECT_EQ(used->Items(0)->Name(), QStringLiteral("&RAL9010"));
    // Positions count from 1: "Farbe " fills 1 to 6, so the value starts at 7 and its 9 characters
    // end at 15. Position 16 therefore belongs to no placeholder.
    EXPECT_EQ(used->Items(0)->StartPosition(), 7);
    EXPECT_EQ(used->Items(0)->ValueLength(), 9);
    EXPECT_EQ(used->findPlaceholder(15), used->Items(0));
    EXPECT_EQ(used->findPlaceholder(16), nullptr);
    const QString reinserted = tools.InsertPlaceholders(replaced);
    // Each value turns back into its name plus one end marker, even where the input had none, as
    // after &12. The second backslash after AB is plain text and survives both ways.
    EXPECT_EQ(reinserted, QStringLiteral("Farbe &RAL9010\\ und &12\\, &&AB\\\\ Ende"));
    // Adding end markers discards the recording, so it comes last.
    EXPECT_EQ(reinserted, tools.AddEndMarkerToAllPlaceholders(input));

    // A text without markers empties the list.
    tools.ReplacePlaceholders(QStringLiteral("plain"));
    EXPECT_EQ(tools.UsedPlaceholders()->Count(), 0);
}

TEST(Placeholders, EndMarkersAreIdempotentAndKeepTheRecordingState) {
    BracketTools tools;
    tools.SetfillUsedPlaceholders(true);
    // Leaves one recorded placeholder and one entry in asked, which the checks at the end build
    // on.
    tools.ReplacePlaceholders(QStringLiteral("&1"));
    const QString once =
        tools.AddEndMarkerToAllPlaceholders(QStringLiteral("&1 &A\\ &x &RAL1\\\\"));
    // Only &1 gains a marker: &A and &RAL1 have theirs already, and &x is no name.
    EXPECT_EQ(once, QStringLiteral("&1\\ &A\\ &x &RAL1\\\\"));
    EXPECT_EQ(tools.AddEndMarkerToAllPlaceholders(once), once);
    EXPECT_TRUE(tools.fillUsedPlaceholders());
    EXPECT_EQ(tools.UsedPlaceholders()->Count(), 0);  // a new, empty list
    EXPECT_TRUE(tools.asked.size() == 1);             // the end markers asked for no values
}

TEST(Placeholders, AValueOperationMaySwitchRecordingOff) {
    BracketTools tools;
    tools.stopRecordingOn = QStringLiteral("&2");
    tools.SetfillUsedPlaceholders(true);
    // Recording stops while &2 is being answered, yet &3 is still replaced.
    EXPECT_EQ(tools.ReplacePlaceholders(QStringLiteral("&1&2&3")), QStringLiteral("[1][2][3]"));
    EXPECT_EQ(tools.UsedPlaceholders(), nullptr);
    // With no list to work from, the text comes back unchanged.
    EXPECT_EQ(tools.InsertPlaceholders(QStringLiteral("[1]")), QStringLiteral("[1]"));
}

TEST(Placeholders, MoveAndDelete) {
    TUsedPlaceholderList list;
    // The arguments are name, start and length, so a covers 1 to 3, b 5 to 6 and c 9 to 12.
    TUsedPlaceholder* a = list.addPlaceholder(QStringLiteral("&1"), 1, 3);
    TUsedPlaceholder* b = list.addPlaceholder(QStringLiteral("&2"), 5, 2);
    TUsedPlaceholder* c = list.addPlaceholder(QStringLiteral("&3"), 9, 4);
    list.movePlaceholders(5, 10, true);  // after position 5 only
    EXPECT_EQ(b->StartPosition(), 5);
    EXPECT_EQ(c->StartPosition(), 19);
    list.movePlaceholders(5, 1, false);  // at position 5 too
    EXPECT_EQ(b->StartPosition(), 6);
    EXPECT_EQ(a->StartPosition(), 1);
    // By now b covers 6 to 7 and c starts at 20; losing b's length of 2 brings c to 18.
    list.deletePlaceholderAtPosition(7);  // inside b: b goes, c moves back by b's length
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1), c);
    EXPECT_EQ(c->StartPosition(), 18);
    // No placeholder covers 100, so nothing is removed.
    list.deletePlaceholderAtPosition(100);
    EXPECT_EQ(list.Count(), 2);
    // Added last although it starts first, so that the sort has something to move.
    list.addPlaceholder(QStringLiteral("&0"), 0, 1);
    list.SortByPosition();
    EXPECT_EQ(list.Items(0)->Name(), QStringLiteral("&0"));
}

TEST(Placeholders, AbstractOperationsRaise) {
    TAbstractPlaceholderTools tools;
    EXPECT_THROW(tools.ReplacePlaceholders(QStringLiteral("&1")), EAbstractError);
    // Without a marker no value is asked for, so the abstract operation is not reached.
    EXPECT_EQ(tools.ReplacePlaceholders(QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_THROW(tools.getPlaceholders(), EAbstractError);
    TPlaceholderValue v;
    v.TranslatedText = QStringLiteral("t");
    v.EnglishText = QStringLiteral("e");
    auto copy = v.Clone();
    EXPECT_EQ(copy->TranslatedText, QStringLiteral("t"));
    EXPECT_EQ(copy->EnglishText, QStringLiteral("e"));
}
