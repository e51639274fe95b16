/*
 * Keeps texts and their object pointers together in one vector of items, so sorting, moving and
 * deleting cannot separate them. Additions run through AddObject, which in a sorted list asks Find
 * for the place and applies the duplicate rule before InsertItem stores the line. Find depends on
 * the items being ordered by CompareStrings, which is why direct text changes and positional
 * inserts are refused while sorted and a new case rule sorts again. When the list owns its
 * objects, FreeObject is the one place that deletes them.
 */
#include "platform/rtl/StringList.h"

#include <algorithm>

TStringList::~TStringList() { Clear(); }

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

const QString& TStringList::Strings(int index) const {
    CheckIndex(index);
    return fItems[size_t(index)].text;
}

void TStringList::SetStrings(int index, const QString& s) {
    // Changing a text in place could break the order that Find's binary search needs.
    if (fSorted) throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
    CheckIndex(index);
    fItems[size_t(index)].text = s;
}

TObject* TStringList::Objects(int index) const {
    CheckIndex(index);
    return fItems[size_t(index)].object;
}

void TStringList::SetObjects(int index, TObject* obj) {
    CheckIndex(index);
    auto& slot = fItems[size_t(index)].object;
    // Storing the same pointer again must not delete the object that stays in the slot.
    if (slot != obj) FreeObject(slot);
    slot = obj;
}

void TStringList::FreeObject(TObject* obj) {
    if (fOwnsObjects) delete obj;
}

int TStringList::CompareStrings(const QString& a, const QString& b) const {
    // Compares by character code, not by the locale's collation, so the sort order does not depend
    // on the user's settings.
    return a.compare(b, fCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

int TStringList::Add(const QString& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const QString& s, TObject* obj) {
    int index = Count();
    if (fSorted) {
        if (Find(s, index)) {
            switch (fDuplicates) {
                case TDuplicates::dupIgnore:
                    // The line is not added, so an owning list disposes of the object passed in,
                    // unless it is the very one already stored under this text. The index returned
                    // is that of the existing line.
                    if (obj != fItems[size_t(index)].object) FreeObject(obj);
                    return index;
                case TDuplicates::dupError:
                    // Thrown before anything is stored, so the object passed in is not taken over
                    // or freed.
                    throw EStringListError(QStringLiteral("String list does not allow duplicates"));
                case TDuplicates::dupAccept:
                    break;
            }
        }
    }
    InsertItem(index, s, obj);
    return index;
}

void TStringList::AddStrings(const TStringList& other) {
    for (int i = 0; i < other.Count(); ++i) AddObject(other.Strings(i), other.Objects(i));
}

void TStringList::AddStrings(const QStringList& other) {
    for (const auto& s : other) Add(s);
}

void TStringList::Insert(int index, const QString& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const QString& s, TObject* obj) {
    if (fSorted) throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
    // An index equal to Count() is valid and appends.
    if (index < 0 || index > Count())
        throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    InsertItem(index, s, obj);
}

void TStringList::InsertItem(int index, const QString& s, TObject* obj) {
    // Does no checking; callers have already settled that index lies within 0 to Count().
    fItems.insert(fItems.begin() + index, Item{s, obj});
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    TObject* obj = fItems[size_t(index)].object;
    // The item leaves the list before its object is deleted, so a destructor that looks at the
    // list no longer finds it.
    fItems.erase(fItems.begin() + index);
    FreeObject(obj);
}

void TStringList::Clear() {
    std::vector<Item> old;
    // The list is already empty while the objects are being deleted, for the same reason as in
    // Delete.
    old.swap(fItems);
    for (auto& it : old) FreeObject(it.object);
}

void TStringList::Exchange(int a, int b) {
    CheckIndex(a);
    CheckIndex(b);
    std::swap(fItems[size_t(a)], fItems[size_t(b)]);
}

void TStringList::Move(int from, int to) {
    CheckIndex(from);
    CheckIndex(to);
    Item it = fItems[size_t(from)];
    fItems.erase(fItems.begin() + from);
    // The target counts positions after the removal: moving 0 to 2 in a, b, c, d gives b, c, a, d,
    // so the item ends up at index to.
    fItems.insert(fItems.begin() + to, it);
}

int TStringList::IndexOf(const QString& s) const {
    if (fSorted) {
        int index;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(fItems[size_t(i)].text, s) == 0) return i;
    return -1;
}

int TStringList::IndexOfObject(const TObject* obj) const {
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)].object == obj) return i;
    return -1;
}

// Halves the range until lo passes hi; lo is then the first position whose text is not less than
// s, or the match itself. In a, b, b, b, c a search for b answers index 1 when duplicates are
// accepted and 2 otherwise. On an unsorted list the answer means nothing.
bool TStringList::Find(const QString& s, int& index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareStrings(fItems[size_t(mid)].text, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // With duplicates not accepted one match is enough: lo = mid together with hi =
                // mid - 1 ends the loop. Otherwise the search goes on to the left for the first
                // equal line.
                if (fDuplicates != TDuplicates::dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void TStringList::SetSorted(bool value) {
    // Sorts just on the change from unsorted to sorted; switching off leaves the lines in their
    // present order.
    if (value && !fSorted) {
        fSorted = true;
        Sort();
    }
    fSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (value == fCaseSensitive) return;
    fCaseSensitive = value;
    // The old order may not fit the new case rule, and Find would then miss lines.
    if (fSorted) Sort();
}

void TStringList::Sort() {
    // The stable sort keeps lines that compare equal, such as "A" and "a" without case
    // sensitivity, in their previous order.
    std::stable_sort(fItems.begin(), fItems.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
    // Sort an index permutation so that the comparer sees the list as it stands.
    std::vector<int> order(fItems.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(fItems.size());
    for (int i : order) sorted.push_back(fItems[size_t(i)]);
    // The list stays unchanged until this swap, so an exception from the comparer leaves it
    // intact.
    fItems.swap(sorted);
}

QString TStringList::Text() const {
    QString out;
    for (const auto& it : fItems) {
        out += it.text;
        out += QLatin1String("\r\n");
    }
    return out;
}

// Splits "a\r\n\r\nb" into a, an empty line and b. Lines go through Add, so a sorted list reorders
// them and applies its duplicate rule.
void TStringList::SetText(const QString& text) {
    Clear();
    int start = 0;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            Add(text.mid(start, i - start));
            // Skips the LF of a CR LF pair, which would otherwise produce an extra empty line.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
            start = i + 1;
        }
        ++i;
    }
    // Picks up a last line without a line end; text that ends in a line break adds no empty line
    // after it.
    if (start < n) Add(text.mid(start));
}

QString TStringList::DelimitedText(QChar delimiter, QChar quote) const {
    QString out;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = fItems[size_t(i)].text;
        if (i) out += delimiter;
        bool needsQuote = s.isEmpty() && Count() > 1;
        // Blanks and control characters force quotes because the non-strict parser would split
        // there.
        for (QChar c : s)
            if (c == delimiter || c == quote || c.unicode() <= 32) needsQuote = true;
        if (needsQuote) {
            QString q = s;
            // Quotes inside a text are doubled, which SetDelimitedText turns back into one.
            q.replace(quote, QString(quote) + quote);
            out += quote + q + quote;
        } else {
            out += s;
        }
    }
    return out;
}

// Reads one item per round, then the blanks and the delimiter after it. In non-strict mode a,"b
// ""c""" d gives the three items a, b "c" and d, since a blank separates as well as the delimiter.
// In strict mode blanks belong to the item.
void TStringList::SetDelimitedText(const QString& text, QChar delimiter, QChar quote,
                                   bool strictDelimiter) {
    Clear();
    const int n = text.size();
    int i = 0;
    auto isSep = [&](QChar c) {
        return c == delimiter || (!strictDelimiter && c.unicode() > 0 && c.unicode() <= 32);
    };
    if (!strictDelimiter)
        while (i < n && text[i].unicode() > 0 && text[i].unicode() <= 32) ++i;
    while (i < n) {
        QString item;
        // A quote has its special meaning just at the start of an item; further in, it is ordinary
        // text. A quoted item without a closing quote runs to the end of the text.
        if (text[i] == quote) {
            ++i;
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && !isSep(text[i])) item += text[i++];
        }
        Add(item);
        if (!strictDelimiter)
            while (i < n && text[i].unicode() > 0 && text[i].unicode() <= 32) ++i;
        if (i < n && text[i] == delimiter) {
            ++i;
            // A delimiter as the last character stands for one more empty item: "a," gives a and
            // an empty text.
            if (i == n) Add(QString());
            if (!strictDelimiter)
                while (i < n && text[i].unicode() > 0 && text[i].unicode() <= 32) ++i;
        }
    }
}

QString TStringList::CommaText() const { return DelimitedText(); }
void TStringList::SetCommaText(const QString& text) { SetDelimitedText(text); }

QString TStringList::Names(int index) const {
    const QString& s = Strings(index);
    const int p = s.indexOf(fNameValueSeparator);
    return p >= 0 ? s.left(p) : QString();
}

QString TStringList::ValueFromIndex(int index) const {
    const QString& s = Strings(index);
    const int p = s.indexOf(fNameValueSeparator);
    // Splits at the first separator, so "a=b=c" has the name a and the value "b=c".
    return p >= 0 ? s.mid(p + 1) : QString();
}

// Scans from the start even when sorted, because the order is that of whole lines, not names.
// Lines without a separator are skipped and the first match wins.
int TStringList::IndexOfName(const QString& name) const {
    for (int i = 0; i < Count(); ++i) {
        const QString& s = fItems[size_t(i)].text;
        const int p = s.indexOf(fNameValueSeparator);
        if (p >= 0 && CompareStrings(s.left(p), name) == 0) return i;
    }
    return -1;
}

QString TStringList::Values(const QString& name) const {
    const int i = IndexOfName(name);
    return i >= 0 ? ValueFromIndex(i) : QString();
}

void TStringList::SetValues(const QString& name, const QString& value) {
    int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0) Delete(i);
        return;
    }
    const QString line = name + fNameValueSeparator + value;
    if (i < 0) {
        Add(line);
    } else if (fSorted) {
        TObject* obj = fItems[size_t(i)].object;
        // Erased directly, since Delete would free an owned object that is about to be added
        // again. The new value can sort elsewhere, so the line cannot be changed in place.
        fItems.erase(fItems.begin() + i);
        AddObject(line, obj);
    } else {
        fItems[size_t(i)].text = line;
    }
}

QStringList TStringList::ToQStringList() const {
    QStringList out;
    out.reserve(Count());
    for (const auto& it : fItems) out << it.text;
    return out;
}

void TStringList::Assign(const TStringList& other) {
    if (&other == this) return;
    // Must come before fOwnsObjects is cleared, or objects this list owns would not be freed.
    Clear();
    fSorted = other.fSorted;
    fCaseSensitive = other.fCaseSensitive;
    fDuplicates = other.fDuplicates;
    fNameValueSeparator = other.fNameValueSeparator;
    // Objects are shared, not owned, by the copy.
    fOwnsObjects = false;
    // Copied without sorting, as the order matches the sort flag and case rule taken over above.
    fItems = other.fItems;
}
