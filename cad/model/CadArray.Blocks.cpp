// Block import: definitions come along by name when entities are copied between drawings.
#include "cad/model/CadArray.h"

#include <cmath>
#include <cstring>

#include "cad/model/CadHandleTable.h"
#include "foundation/SBasics.h"
#include "platform/rtl/AnsiCodePage.h"

namespace {

// A handle without a list counts as an empty list, so a missing and an empty list are equal.
// Points are compared byte by byte without a tolerance, and the record size of the first list is
// used for both.
bool SamePointLists(uint32_t a, uint32_t b) {
    const tOpenArray* la = CadHandles::Get<tOpenArray>(a);
    const tOpenArray* lb = CadHandles::Get<tOpenArray>(b);
    const int na = la ? la->GetSize() : 0, nb = lb ? lb->GetSize() : 0;
    if (na != nb) return false;
    for (int i = 1; i <= na; ++i)
        if (std::memcmp(la->GetEntPtr(i), lb->GetEntPtr(i), size_t(la->GetRecSize())) != 0)
            return false;
    return true;
}

bool SameExtras(const tCadExtraEnt& a, const tCadExtraEnt& b) {
    switch (a.typ) {
        case EXTRA_POLY:
        case EXTRA_OUTLINE: {
            if (!SamePointLists(a.poly, b.poly)) return false;
            // Outlines are settled by their points; the texture reference matters for polygons
            // alone.
            if (a.typ == EXTRA_OUTLINE) return true;
            const auto* ra = CadHandles::Get<TCADTextureReference>(a.TextureReference);
            return !ra || ra->Equals(CadHandles::Get<TCADTextureReference>(b.TextureReference));
        }
        case EXTRA_AREA: {
            // The handles of two equal streams can differ, so they are cleared in copies before
            // the byte comparison, and the stream contents are compared afterwards.
            tCadExtraEnt ca = a, cb = b;
            ca.berblob = cb.berblob = 0;
            if (std::memcmp(&ca, &cb, sizeof(ca)) != 0) return false;
            const auto* sa = CadHandles::Get<TMemoryStream>(a.berblob);
            const auto* sb = CadHandles::Get<TMemoryStream>(b.berblob);
            // Two areas without a stream are equal; a stream on one side alone makes them
            // different.
            if (!sa || !sb) return !sa && !sb;
            return sa->Bytes() == sb->Bytes();
        }
        case EXTRA_FOIL: {
            if (!SamePointLists(a.finfo, b.finfo)) return false;
            const double d[4][2] = {{a.folie_winkel, b.folie_winkel},
                                    {a.folie_abstand, b.folie_abstand},
                                    {a.folie_radius, b.folie_radius},
                                    {a.folie_schraff, b.folie_schraff}};
            for (const auto& v : d)
                if (!(std::fabs(v[0] - v[1]) < 1e-5)) return false;
            return std::memcmp(&a.fstart, &b.fstart, sizeof(a.fstart)) == 0 &&
                   a.FolienTyp == b.FolienTyp;
        }
        case EXTRA_BIGTEXT:
        case EXTRA_NONE:
        case EXTRA_BLOCK:
            return true;
        default:
            return std::memcmp(&a, &b, sizeof(a)) == 0;
    }
}

// Two definitions are the same if they have equally many entities, base points within 1e-5 and
// matching entities at each position. The order counts: the same two lines stored the other way
// round make a different definition. A null array is treated as empty.
bool SameDefinition(const tCadArray* a, const tKoord& baseA, const tCadArray* b,
                    const tKoord& baseB) {
    const int na = a ? a->GetSize() : 0, nb = b ? b->GetSize() : 0;
    if (na != nb) return false;
    if (!(std::fabs(baseA.X - baseB.X) < 1e-5 && std::fabs(baseA.Y - baseB.Y) < 1e-5)) return false;
    tCadRealEnt ea, eb;
    tCadExtraEnt xa, xb;
    for (int i = 1; i <= na; ++i) {
        a->GetEnt(i, ea, xa);
        b->GetEnt(i, eb, xb);
        if (std::memcmp(&ea, &eb, sizeof(ea)) != 0) return false;
        if (ea.typ == CAD_EXTRA && !SameExtras(xa, xb)) return false;
    }
    return true;
}

}  // namespace

// A reference with an empty name counts as a star block too, so ImportBlockRefs takes the renaming
// path for it.
bool IsStarBlockRef(const tCadExtraEnt& extra) {
    if (extra.typ != EXTRA_BLOCK) return false;
    return extra.blockbez.IsEmpty() || extra.blockbez.View().startsWith('*');
}

bool IsObjectBlockName(QByteArrayView name) { return name.startsWith("*O"); }

bool IsObjectBlockRef(const tCadExtraEnt& extra) {
    return extra.typ == EXTRA_BLOCK && IsObjectBlockName(extra.blockbez.View());
}

// Tests just whether a handle is set, not whether it leads to an object; ImportBlockRefs therefore
// still checks the result of FromHandle.
bool BlockRefHasXData(const tCadExtraEnt& extra) {
    return extra.typ == EXTRA_BLOCK && (extra.xdataents != 0 || extra.xdata != 0);
}

// Finds one more than the highest number in use after base, with or without the separator. With
// base "*U", no separator and blocks "*U1" and "*U7" the result is "*U8". With base "Door",
// separator "_" and a block "Door_3" it is "Door_4". Base is returned bare if a separator is given
// and no block name starts with base.
QString tCadArray::MakeUniqueBlockName(const QString& base, const QString& separator) const {
    int32_t n = 1;
    for (int i = 1; i <= fBlocks->GetSize(); ++i) {
        const auto* rec = static_cast<const tCadBlockRec*>(fBlocks->GetEntPtr(i));
        const QString name = AnsiBytesToText(rec->name.View());
        if (!name.startsWith(base)) continue;
        // A name that merely starts with base already rules out the bare base and number 1:
        // "Doorway" leads to "Door_2".
        n = std::max(n, 2);
        const QString rest = name.mid(base.size());
        int32_t v;
        if (TryTextToInt(rest, v) || (!separator.isEmpty() && rest.startsWith(separator) &&
                                      TryTextToInt(QStringView(rest).mid(separator.size()), v)))
            n = std::max(n, v + 1);
    }
    if (!separator.isEmpty() && n == 1) return base;
    return base + separator + QString::number(n);
}

// Copies the entities behind source and returns the handle of the copy, with composite pointing to
// the same object. On failure it returns 0 and composite is null. The caller must pass the handle
// to AddBlock or release it.
uint32_t tCadArray::NewDefinition(uint32_t source, tCadArray*& composite) {
    composite = nullptr;
    const tCadArray* from = FromHandle(source);
    if (!from) return 0;
    const uint32_t h = GetNewBlockEnts(from);
    composite = FromHandle(h);
    if (!composite) {
        CadHandles::Release(h);
        return 0;
    }
    // Gives the copy this drawing's block table, so that imports run on the copy look up and
    // number names among this drawing's blocks.
    composite->SetBlockTable(fBlocks);
    return h;
}

// A block found in neither drawing is reported in clash, one found just in other is copied, and
// one found just here is kept. If both have it, the definitions must match, otherwise clash gets
// the name. An empty clash means success.
void tCadArray::ImportBlock(const QString& name, const tCadArray& other, QString& clash) {
    clash.clear();
    tKoord mineBase{0, 0}, theirBase{0, 0};
    const uint32_t mine = FindBlock(name, mineBase);
    bool mineFound = mine != 0;
    bool theirsFound = false;
    const uint32_t theirs = other.FindBlock(name, theirBase);
    theirsFound = theirs != 0;
    if (!mineFound) {
        if (!theirsFound) {
            clash = name;
            return;
        }
        tCadArray* composite = nullptr;
        const uint32_t h = NewDefinition(theirs, composite);
        if (!composite) {
            clash = name;
            return;
        }
        // Added before its nested blocks are imported, so that a nested reference to the same name
        // finds it and does not start another copy.
        AddBlock(name, theirBase, h);
        composite->ImportBlocksOfEnts(other, 1, clash);
        return;
    }
    if (!theirsFound) return;
    if (!SameDefinition(FromHandle(mine), mineBase, FromHandle(theirs), theirBase)) clash = name;
}

// Brings over the definition that one reference needs, starting with those used by its attached
// entities. Ordinary names go through ImportBlock. Star blocks are copied each time under a new
// number, without comparing them with a block of the same name here, and the reference is renamed
// to match.
void tCadArray::ImportBlockRefs(const tCadArray& other, tCadArray* entArray, QString& clash,
                                tCadExtraEnt& extra, tCadRealEnt& ent, int index) {
    clash.clear();
    if (ent.typ != CAD_EXTRA || extra.typ != EXTRA_BLOCK) return;
    if (BlockRefHasXData(extra)) {
        if (tCadArray* nested = FromHandle(extra.xdataents)) {
            tCadRealEnt e;
            tCadExtraEnt x;
            for (int i = 1; i <= nested->GetSize(); ++i) {
                nested->GetEnt(i, e, x);
                // nested is passed as the array to write to, because x is a local copy and a
                // renamed star reference would otherwise be lost.
                ImportBlockRefs(other, nested, clash, x, e, i);
                // Must be tested before the next pass, since each call starts by clearing clash.
                if (!clash.isEmpty()) return;
            }
        }
    }
    const QString name = AnsiBytesToText(extra.blockbez.View());
    if (!IsStarBlockRef(extra)) {
        ImportBlock(name, other, clash);
        return;
    }
    tKoord base{0, 0};
    const uint32_t theirs = other.FindBlock(name, base);
    tCadArray* composite = nullptr;
    const uint32_t h = NewDefinition(theirs, composite);
    if (!composite) {
        clash = name;
        return;
    }
    composite->ImportBlocksOfEnts(other, 1, clash);
    if (!clash.isEmpty()) {
        // The copy has not been added to the block table yet, so it has to be released here.
        CadHandles::Release(h);
        return;
    }
    // The number is chosen after the nested import, which may itself have added star blocks: if
    // "*U8" was free before but a nested block took it, this one becomes "*U9". The first two
    // characters are kept as the base, so "*U12" gives "*U".
    const QString newName = MakeUniqueBlockName(name.left(2), QString());
    extra.blockbez.Assign(TextToAnsiBytes(newName).left(50));
    AddBlock(newName, base, h);
    // Without an array the new name is left in the caller's extra alone.
    if (entArray) entArray->PutEnt(index, ent, extra);
}

// Entities before first are left alone, and a first below 1 is raised to 1 because entities count
// from 1. Stops at the first clash; definitions imported up to then stay.
void tCadArray::ImportBlocksOfEnts(const tCadArray& other, int first, QString& clash) {
    clash.clear();
    tCadRealEnt e;
    tCadExtraEnt x;
    for (int i = std::max(first, 1); i <= GetSize(); ++i) {
        GetEnt(i, e, x);
        ImportBlockRefs(other, this, clash, x, e, i);
        if (!clash.isEmpty()) return;
    }
}
