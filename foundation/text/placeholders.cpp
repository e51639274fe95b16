/*
 * Replaces marked names in a text by values and remembers where each value landed. Scan does the
 * work: NameLength finds the end of a name, the subclass supplies the value, and the position goes
 * into the used-placeholder list if there is one. InsertPlaceholders uses that list to go back
 * from values to names. Recording must be on before the replacement, and a caller that edits the
 * result in between keeps the positions right with the list's move and delete methods.
 */
#include "foundation/text/placeholders.h"

#include <algorithm>

#include "foundation/winlog.h"
#include "platform/rtl/AbstractError.h"

std::unique_ptr<TPlaceholderValue> TPlaceholderValue::Clone() const {
    auto r = std::make_unique<TPlaceholderValue>();
    r->TranslatedText = TranslatedText;
    r->OriginalText = OriginalText;
    r->EnglishText = EnglishText;
    return r;
}

void TPlaceholderDictionary::Add(const QString& placeholder,
                                 std::unique_ptr<TPlaceholderValue> value) {
    fItems[placeholder] = std::move(value);
}

TPlaceholderValue* TPlaceholderDictionary::Find(const QString& placeholder) const {
    const auto it = fItems.find(placeholder);
    return it == fItems.end() ? nullptr : it->second.get();
}

TUsedPlaceholder::TUsedPlaceholder(const QString& aName, int aStartPosition, int aValueLength)
    : fName(aName), fStartPosition(aStartPosition), fValueLength(aValueLength) {}

// Start 5 with length 3 covers 5, 6 and 7. An empty value covers no position, because its end lies
// before its start.
bool TUsedPlaceholder::isAtPosition(int aPosition) const {
    return fStartPosition <= aPosition && aPosition <= fStartPosition + fValueLength - 1;
}

TUsedPlaceholder* TUsedPlaceholderList::addPlaceholder(const QString& aName, int aStartPosition,
                                                       int aValueLength) {
    // The returned pointer survives further additions and sorting, since the vector moves only the
    // owning pointers and not the items.
    fItems.push_back(std::make_unique<TUsedPlaceholder>(aName, aStartPosition, aValueLength));
    return fItems.back().get();
}

TUsedPlaceholder* TUsedPlaceholderList::findPlaceholder(int aPosition) const {
    for (const auto& p : fItems)
        if (p->isAtPosition(aPosition)) return p.get();
    return nullptr;
}

void TUsedPlaceholderList::movePlaceholders(int aChangePosition, int aMoveAmount, bool insert) {
    int counter = 0;
    for (const auto& p : fItems) {
        ++counter;
        const bool moves =
            insert ? p->StartPosition() > aChangePosition : p->StartPosition() >= aChangePosition;
        if (!moves) continue;
        p->SetStartPosition(p->StartPosition() + aMoveAmount);
        SendLogLine(
            QStringLiteral("placeholder.startPosition: ") + QString::number(p->StartPosition()),
            22);
    }
    SendLogLine(QStringLiteral("MoveAmount: ") + QString::number(aMoveAmount), 22);
    SendLogLine(QStringLiteral("Counter: ") + QString::number(counter), 22);
}

void TUsedPlaceholderList::SortByPosition() {
    // An empty value has the same start as the value right after it. The stable sort keeps such a
    // pair in text order, which InsertPlaceholders needs to put the names back in sequence.
    std::stable_sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) {
        return a->StartPosition() < b->StartPosition();
    });
}

void TUsedPlaceholderList::deletePlaceholderAtPosition(int aPosition) {
    if (TUsedPlaceholder* p = findPlaceholder(aPosition)) deletePlaceholderAndMoveFollowing(p);
}

// Adjusts only the list; the caller removes the value from the text. After deleting start 4,
// length 3, an entry at 7 starts at 4. A pointer that is not in the list changes nothing.
void TUsedPlaceholderList::deletePlaceholderAndMoveFollowing(TUsedPlaceholder* aPlaceholder) {
    const auto it = std::find_if(fItems.begin(), fItems.end(),
                                 [&](const auto& p) { return p.get() == aPlaceholder; });
    if (it == fItems.end()) return;
    movePlaceholders(aPlaceholder->StartPosition(), -aPlaceholder->ValueLength(), false);
    fItems.erase(it);
}

TAbstractPlaceholderTools::TAbstractPlaceholderTools() : fPlaceHolderMarker(QLatin1Char('&')) {}
TAbstractPlaceholderTools::~TAbstractPlaceholderTools() = default;

std::unique_ptr<TPlaceholderDictionary> TAbstractPlaceholderTools::getPlaceholders() {
    AbstractErrorProc();
}
QString TAbstractPlaceholderTools::GetPlaceHolderValue(const QString&) { AbstractErrorProc(); }

void TAbstractPlaceholderTools::SetfillUsedPlaceholders(bool value) {
    if (value && !fUsedPlaceholders)
        fUsedPlaceholders = std::make_unique<TUsedPlaceholderList>();
    else if (!value)
        fUsedPlaceholders.reset();
}

// Counts without the marker. In "&RAL7X" the digit is allowed after the letters, but X then ends
// the name, giving 4; "&ab" gives 0 because lower case never belongs to a name.
int TAbstractPlaceholderTools::NameLength(const QString& text, qsizetype pos) const {
    const bool ral = QStringView(text).mid(pos + 1).startsWith(u"RAL");
    bool letter = false, digit = false;
    qsizetype i = pos + 1;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9' && (!letter || ral))
            digit = true;
        else if (c >= u'A' && c <= u'Z' && !digit)
            letter = true;
        else
            break;
    }
    return int(i - pos - 1);
}

// `rest` is the first source character not yet copied. With "XYZ" as the value of &12, "a&12\b"
// becomes "aXYZb" and the entry (&12, start 2, length 3) is recorded.
QString TAbstractPlaceholderTools::Scan(const QString& text, ScanValue mode) {
    if (fUsedPlaceholders) fUsedPlaceholders->Clear();
    const QChar marker = fPlaceHolderMarker;
    QString result;
    qsizetype rest = 0;
    // A marker without a name stays in the text: the search goes on after it, so no other
    // character of the text is ever mistaken for a marker.
    for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at)) {
        const int n = NameLength(text, at);
        if (n == 0) {
            ++at;
            continue;
        }
        result += QStringView(text).mid(rest, at - rest);
        const QString name = text.mid(at, n + 1);
        rest = at + n + 1;
        // The end marker is consumed with the placeholder: it separates "&1\2" into &1 and a plain
        // 2. Only one is skipped, so a second stays in the text.
        if (rest < text.size() && text[rest] == u'\\') ++rest;
        const int start = int(result.size()) + 1;
        const QString value = mode == ScanValue::Replace
                                  ? GetPlaceHolderValue(name)
                                  : (name.endsWith(QLatin1Char('\\')) ? name : name + u'\\');
        result += value;
        // Asked again: the value operation may have switched recording off.
        if (fUsedPlaceholders) fUsedPlaceholders->addPlaceholder(name, start, int(value.size()));
        at = rest;
    }
    result += QStringView(text).mid(rest);
    return result;
}

QString TAbstractPlaceholderTools::ReplacePlaceholders(const QString& aPlaceholderString) {
    return Scan(aPlaceholderString, ScanValue::Replace);
}

QString TAbstractPlaceholderTools::AddEndMarkerToAllPlaceholders(
    const QString& aPlaceholderString) {
    // Switching recording off destroys the list, and switching it on again creates an empty one,
    // so positions recorded by an earlier replacement are gone after this call.
    const bool recording = fillUsedPlaceholders();
    SetfillUsedPlaceholders(false);
    const QString r = Scan(aPlaceholderString, ScanValue::EndMarker);
    SetfillUsedPlaceholders(recording);
    return r;
}

QString TAbstractPlaceholderTools::InsertPlaceholders(const QString& aValueString) {
    QString r = aValueString;
    if (!fUsedPlaceholders) return r;
    fUsedPlaceholders->SortByPosition();
    // Going from the last value to the first keeps the earlier starts valid while the length
    // changes. "aXYZb" with (&12, 2, 3) loses three characters at index 1 and becomes "a&12\b".
    for (int i = fUsedPlaceholders->Count() - 1; i >= 0; --i) {
        const TUsedPlaceholder* p = fUsedPlaceholders->Items(i);
        const qsizetype start = p->StartPosition() - 1;
        // Entries that no longer fit the text (edited since) are left out.
        if (start < 0 || start > r.size()) continue;
        r.remove(start, p->ValueLength());
        r.insert(start, p->Name() + u'\\');
    }
    return r;
}
