#pragma once
// QuorTranslator: translates the texts of a form or frame in place. A form's texts are
// numbered by its Tag and keyed by component and property name ("Button1.Caption", "Caption"
// for the form's own, "Memo1.Lines2", "Tree.COLUMNS0.CAPTION"); answers come from the program
// translator or from a list of ready translations. An empty answer keeps the text.

#include <QString>
#include <memory>
#include <vector>

#include "platform/vcl/Forms.h"

class TFormTranslationItem {
public:
    TFormTranslationItem(int formTag, const QString& componentFieldName)
        : fComponentFieldName(componentFieldName), fFormTag(formTag) {}
    int FormTag() const { return fFormTag; }
    const QString& ComponentFieldName() const { return fComponentFieldName; }
    const QString& Translation() const { return fTranslation; }
    void SetTranslation(const QString& value) { fTranslation = value; }

private:
    QString fComponentFieldName;
    int fFormTag;
    QString fTranslation;
};

// Owns its items.
class TFormTranslationItemList {
public:
    TFormTranslationItem* Add(int formTag, const QString& componentFieldName,
                              const QString& translation);
    // The first item of the form number whose key is equal without regard to case, or none.
    TFormTranslationItem* GetTranslationItem(int formTag, const QString& componentFieldName) const;
    int Count() const { return int(fItems.size()); }

private:
    std::vector<std::unique_ptr<TFormTranslationItem>> fItems;
};

class TQuorTranslator {
public:
    // The form measures check-box captions; its caption marks the translation logs.
    explicit TQuorTranslator(TForm* form);
    ~TQuorTranslator();
    TQuorTranslator(const TQuorTranslator&) = delete;
    TQuorTranslator& operator=(const TQuorTranslator&) = delete;

    TForm* Form() const { return fForm; }
    TForm* TransForm() const { return fTransForm; }
    TFrame* TransFrame() const { return fTransFrame; }
    // Each takes the Tag of what it is given as the form number.
    void SetTransForm(TForm* form);
    void SetTransFrame(TFrame* frame);
    int Tag() const { return fTag; }
    // Ready translations instead of the program translator (not owned).
    TFormTranslationItemList* FormTranslationItemList() const { return fItems; }
    void SetFormTranslationItemList(TFormTranslationItemList* list) { fItems = list; }

    void Translate();

    // Keys are cut to this many characters, as the language files hold them.
    static constexpr int kMaxKeyLength = 255;

private:
    void Walk(TComponent* component, bool nested);
    // The answer for the key, or the text unchanged when the answer is empty.
    QString Lookup(const QString& key, const QString& text) const;

    TForm* fForm;
    TFrame* fTransFrame = nullptr;
    TForm* fTransForm = nullptr;
    int fTag = 0;
    TFormTranslationItemList* fItems = nullptr;
};
