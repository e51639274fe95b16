#pragma once
// The placeholder engine: a marker ("&") followed by a number or a name, optionally closed by
// "\", is replaced by the value a concrete tools class supplies. Where each value landed can
// be recorded, so that the values can later be turned back into placeholders.
//
// Names: digits while no letter was taken; upper-case A-Z while no digit was taken; after the
// letters of "&RAL", digits too (then no more letters). &123AB is &123 + "AB", &ABC12 is
// &ABC + "12", &RAL9010 and &RALX7 are whole placeholders. Positions are 1-based UTF-16 units.

#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TPlaceholderValue : public TObject {
public:
    QString TranslatedText;
    QString OriginalText;  // German
    QString EnglishText;
    std::unique_ptr<TPlaceholderValue> Clone() const;
};

// Placeholder (with its marker, e.g. "&1176") to its value; owns the values.
class TPlaceholderDictionary {
public:
    void Add(const QString& placeholder, std::unique_ptr<TPlaceholderValue> value);
    // The value, or none.
    TPlaceholderValue* Find(const QString& placeholder) const;
    int Count() const { return int(fItems.size()); }
    const std::map<QString, std::unique_ptr<TPlaceholderValue>>& Items() const { return fItems; }

private:
    std::map<QString, std::unique_ptr<TPlaceholderValue>> fItems;
};

// One replaced placeholder: its name as it stood (marker included, end marker not), where
// its value starts in the result and how long the value is.
class TUsedPlaceholder : public TObject {
public:
    TUsedPlaceholder(const QString& aName, int aStartPosition, int aValueLength);

    const QString& Name() const { return fName; }
    int StartPosition() const { return fStartPosition; }
    int ValueLength() const { return fValueLength; }
    void SetStartPosition(int value) { fStartPosition = value; }
    // fStartPosition <= aPosition <= fStartPosition + fValueLength - 1.
    bool isAtPosition(int aPosition) const;

private:
    QString fName;
    int fStartPosition;
    int fValueLength;
};

// Owns its items.
class TUsedPlaceholderList {
public:
    TUsedPlaceholder* addPlaceholder(const QString& aName, int aStartPosition, int aValueLength);
    // The first in list order whose value covers the position, or none.
    TUsedPlaceholder* findPlaceholder(int aPosition) const;
    // After an edit of the result text: with insert, starts after aChangePosition move; without,
    // starts at or after it. Traces each move at log level 22.
    void movePlaceholders(int aChangePosition, int aMoveAmount, bool insert);
    void SortByPosition();
    void deletePlaceholderAtPosition(int aPosition);
    void deletePlaceholderAndMoveFollowing(TUsedPlaceholder* aPlaceholder);

    int Count() const { return int(fItems.size()); }
    TUsedPlaceholder* Items(int index) const { return fItems[size_t(index)].get(); }
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TUsedPlaceholder>> fItems;
};

class TAbstractPlaceholderTools : public TObject {
public:
    TAbstractPlaceholderTools();
    ~TAbstractPlaceholderTools() override;
    TAbstractPlaceholderTools(const TAbstractPlaceholderTools&) = delete;
    TAbstractPlaceholderTools& operator=(const TAbstractPlaceholderTools&) = delete;

    // The placeholders a subclass knows, with their values. Abstract here: EAbstractError.
    virtual std::unique_ptr<TPlaceholderDictionary> getPlaceholders();
    // The value of one placeholder (marker included). Abstract here: EAbstractError.
    virtual QString GetPlaceHolderValue(const QString& aPlaceholder);

    QChar PlaceHolderMarker() const { return fPlaceHolderMarker; }
    void SetPlaceHolderMarker(QChar value) { fPlaceHolderMarker = value; }

    // Every placeholder replaced by its value; values are never scanned again.
    QString ReplacePlaceholders(const QString& aPlaceholderString);
    // Every placeholder followed by exactly one "\".
    QString AddEndMarkerToAllPlaceholders(const QString& aPlaceholderString);
    // Each recorded value replaced by its placeholder name and "\".
    QString InsertPlaceholders(const QString& aValueString);

    // Recording: true while the used-placeholder list exists.
    bool fillUsedPlaceholders() const { return fUsedPlaceholders != nullptr; }
    void SetfillUsedPlaceholders(bool value);
    // The placeholders of the last ReplacePlaceholders call; none while recording is off.
    TUsedPlaceholderList* UsedPlaceholders() const { return fUsedPlaceholders.get(); }

private:
    enum class ScanValue { Replace, EndMarker };
    QString Scan(const QString& text, ScanValue mode);
    // The length of the name after the marker at `pos`; 0 for none.
    int NameLength(const QString& text, qsizetype pos) const;

    QChar fPlaceHolderMarker;
    std::unique_ptr<TUsedPlaceholderList> fUsedPlaceholders;
};
