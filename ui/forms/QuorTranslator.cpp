/*
 * Walks the components owned by a form or frame, asks each for its text properties and writes back
 * the texts that have a translation. The walk builds a key from component and property name, and
 * Lookup() resolves it with the current form number, either in a given item list or through the
 * program translator. Fonts are substituted on the same pass, and check boxes are widened once
 * their caption is final. A frame met on the way gets a translator of its own, so its Tag and
 * unprefixed keys apply to everything inside it.
 */
#include "ui/forms/QuorTranslator.h"

#include <QFontMetrics>

#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/quorcontrollog.h"

namespace {

// The properties whose texts are shown to the user.
bool IsTranslatedProperty(const QString& name) {
    // The names are in upper case because the property's name is converted before comparing. Only
    // single texts are filtered this way; Walk() looks up line lists and collections whatever
    // their name.
    static const char* const kNames[] = {"CAPTION", "HINT",      "TEXT",       "ITEMS",
                                         "LINES",   "TITLE",     "EXTZAEHLER", "EXTNENNER",
                                         "TABS",    "EXTENSION", "SIMPLETEXT", "ROOTNAME"};
    const QString upper = name.toUpper();
    for (const char* n : kNames)
        if (upper == QLatin1String(n)) return true;
    return false;
}

// The caption as drawn: "&&" shows one "&", a single "&" marks the accelerator.
QString DisplayedCaption(const QString& caption) {
    QString shown;
    for (int i = 0; i < caption.size(); ++i) {
        // The character after "&" is taken as it is, so "&Datei" gives "Datei" and "A&&B" gives
        // "A&B". An "&" at the very end has nothing to mark and is kept.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return shown;
}

}  // namespace

TFormTranslationItem* TFormTranslationItemList::Add(int formTag, const QString& componentFieldName,
                                                    const QString& translation) {
    // Items are held by pointer, so the returned one stays valid when the vector grows. Equal keys
    // are not rejected; a search finds the one added first.
    fItems.push_back(std::make_unique<TFormTranslationItem>(formTag, componentFieldName));
    fItems.back()->SetTranslation(translation);
    return fItems.back().get();
}

TFormTranslationItem* TFormTranslationItemList::GetTranslationItem(
    int formTag, const QString& componentFieldName) const {
    for (const auto& item : fItems)
        if (item->FormTag() == formTag &&
            item->ComponentFieldName().compare(componentFieldName, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

TQuorTranslator::TQuorTranslator(TForm* form) : fForm(form) {
    // The caption opens this translator's stretch in the log and the destructor's "PREV" closes
    // it, so the translators made for frames nest inside their form's.
    LogTranslationId(QStringLiteral("Form:") + (form ? form->Caption() : QString()));
}

TQuorTranslator::~TQuorTranslator() { LogTranslationId(QStringLiteral("PREV")); }

void TQuorTranslator::SetTransForm(TForm* form) {
    fTransForm = form;
    // A null form leaves the number as it was. Form and frame share one number, so the setter
    // called last with an object decides it.
    if (form) fTag = int(form->Tag());
}

void TQuorTranslator::SetTransFrame(TFrame* frame) {
    fTransFrame = frame;
    if (frame) fTag = int(frame->Tag());
}

void TQuorTranslator::Translate() {
    if (fTransFrame) Walk(fTransFrame, false);
    if (fTransForm) Walk(fTransForm, false);
}

QString TQuorTranslator::Lookup(const QString& rawKey, const QString& text) const {
    // The log receives the full key; only the search uses the shortened one.
    LogFormTranslation(fTag, rawKey);
    const QString key = rawKey.left(kMaxKeyLength);
    QString answer;
    // A given list replaces the program translator completely: a key it lacks keeps its text and
    // is not asked for elsewhere.
    if (fItems) {
        if (TFormTranslationItem* item = fItems->GetTranslationItem(fTag, key))
            answer = item->Translation();
    } else {
        answer = GetFormTextTr(text, 0, fTag, key);
    }
    return answer.isEmpty() ? text : answer;
}

// The starting form or frame is walked with nested false, so its own texts have no name prefix.
// Below it the prefix is just the immediate component's name, not the path of its owners.
void TQuorTranslator::Walk(TComponent* component, bool nested) {
    // A browser's page is no text of ours, nor is anything inside it.
    if (ObjectClassName(component).toUpper().contains(QLatin1String("WEBBROWSER"))) return;
    const QString prefix = nested ? component->Name() + QLatin1Char('.') : QString();

    TTextProperties props;
    component->GetTextProperties(props);
    for (TTextProperty& p : props) {
        switch (p.Kind) {
            case TTextProperty::tpFont: {
                TFont font = p.GetFont();
                int size = font.Size();
                // The substitution may change both name and size. The size goes through a local
                // variable and is set back separately.
                if (SubstituteFontName(font.Name, size)) {
                    font.SetSize(size);
                    p.SetFont(font);
                }
                break;
            }
            case TTextProperty::tpLines: {
                QStringList lines = p.GetLines();
                bool changed = false;
                for (int i = 0; i < lines.size(); ++i) {
                    const QString answer = Lookup(prefix + p.Name + QString::number(i), lines[i]);
                    if (answer != lines[i]) {
                        lines[i] = answer;
                        changed = true;
                    }
                }
                // The setter runs only after a real change, so an untranslated control is not
                // assigned its own lines again.
                if (changed) p.SetLines(lines);
                break;
            }
            case TTextProperty::tpCollection: {
                QStringList texts = p.GetLines();
                bool changed = false;
                for (int i = 0; i < texts.size(); ++i) {
                    // Collection keys carry the component's name even at the starting level,
                    // unlike the keys built from the prefix.
                    const QString key = component->Name() + QLatin1Char('.') + p.Name +
                                        QString::number(i) + QLatin1Char('.') + p.ItemName;
                    const QString answer = Lookup(key, texts[i]);
                    if (answer != texts[i]) {
                        texts[i] = answer;
                        changed = true;
                    }
                }
                if (changed) p.SetLines(texts);
                break;
            }
            case TTextProperty::tpText: {
                if (!IsTranslatedProperty(p.Name)) break;
                const QString text = p.Get();
                // A caption still equal to the component's name was never written by anyone.
                if (text.isEmpty() || text == component->Name()) break;
                const QString answer = Lookup(prefix + p.Name, text);
                if (answer != text) p.Set(answer);
                break;
            }
        }
    }

    // A check box grows to show its translated caption.
    if (auto* box = dynamic_cast<TCheckBox*>(component); box && fForm) {
        const int textWidth =
            QFontMetrics(box->font()).horizontalAdvance(DisplayedCaption(box->Caption()));
        // 19 pixels are set aside beside the caption, and a box that grows gets 5 more. At width
        // 60 a text of 41 fits, while one of 42 makes the box 42 + 19 + 5 = 66. A box is never
        // made narrower.
        if (textWidth > box->Width() - 19) box->SetWidth(textWidth + 19 + 5);
    }

    // These are the owned components, so menu items and others that are not controls are reached
    // as well.
    for (int i = 0; i < component->ComponentCount(); ++i) {
        TComponent* child = component->Components(i);
        if (auto* frame = dynamic_cast<TFrame*>(child)) {
            // The inner translator shares the item list but takes the frame's Tag as its number,
            // and starting at the frame drops the prefix from the frame's own texts.
            TQuorTranslator inner(fForm);
            inner.SetFormTranslationItemList(fItems);
            inner.SetTransFrame(frame);
            inner.Translate();
        } else {
            Walk(child, true);
        }
    }
}
