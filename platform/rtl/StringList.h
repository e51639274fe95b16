#pragma once
// TStringList: an ordered list of texts with an optional object each, sorting, duplicate rules,
// name=value access and the CR LF Text form.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TStream;

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TObject {
public:
    TStringList() = default;
    explicit TStringList(bool ownsObjects) : fOwnsObjects(ownsObjects) {}
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    ~TStringList() override;

    int Count() const { return int(fItems.size()); }
    const QString& Strings(int index) const;
    const QString& operator[](int index) const { return Strings(index); }
    void SetStrings(int index, const QString& s);
    TObject* Objects(int index) const;
    void SetObjects(int index, TObject* obj);

    // Answers the index of the new line; in a sorted list duplicates follow Duplicates().
    int Add(const QString& s);
    int AddObject(const QString& s, TObject* obj);
    void AddStrings(const TStringList& other);
    void AddStrings(const QStringList& other);
    // EStringListError "Operation not allowed on sorted list" when sorted.
    void Insert(int index, const QString& s);
    void InsertObject(int index, const QString& s, TObject* obj);
    void Delete(int index);
    void Clear();
    void Exchange(int a, int b);
    void Move(int from, int to);

    int IndexOf(const QString& s) const;
    int IndexOfObject(const TObject* obj) const;
    // Binary search of a sorted list: True when found, index = position or insertion point.
    bool Find(const QString& s, int& index) const;

    bool Sorted() const { return fSorted; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return fDuplicates; }
    void SetDuplicates(TDuplicates value) { fDuplicates = value; }
    bool CaseSensitive() const { return fCaseSensitive; }
    void SetCaseSensitive(bool value);
    bool OwnsObjects() const { return fOwnsObjects; }
    void SetOwnsObjects(bool value) { fOwnsObjects = value; }
    void Sort();
    void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

    // Lines joined with CR LF, each line ended by one; SetText splits at CR LF, LF or CR.
    QString Text() const;
    void SetText(const QString& text);
    QString CommaText() const;
    void SetCommaText(const QString& text);
    QString DelimitedText(QChar delimiter = QLatin1Char(','), QChar quote = QLatin1Char('"')) const;
    void SetDelimitedText(const QString& text, QChar delimiter = QLatin1Char(','),
                          QChar quote = QLatin1Char('"'), bool strictDelimiter = false);

    QChar NameValueSeparator() const { return fNameValueSeparator; }
    void SetNameValueSeparator(QChar c) { fNameValueSeparator = c; }
    QString Names(int index) const;
    QString ValueFromIndex(int index) const;
    QString Values(const QString& name) const;
    // An empty value removes the line, as in the run-time library.
    void SetValues(const QString& name, const QString& value);
    int IndexOfName(const QString& name) const;

    QStringList ToQStringList() const;
    void Assign(const TStringList& other);

    // Compares two texts by the list's case rule.
    int CompareStrings(const QString& a, const QString& b) const;

private:
    struct Item {
        QString text;
        TObject* object = nullptr;
    };
    void CheckIndex(int index) const;
    void InsertItem(int index, const QString& s, TObject* obj);
    void FreeObject(TObject* obj);

    std::vector<Item> fItems;
    bool fSorted = false;
    bool fCaseSensitive = false;
    bool fOwnsObjects = false;
    TDuplicates fDuplicates = TDuplicates::dupIgnore;
    QChar fNameValueSeparator = QLatin1Char('=');
};
