// The companion placeholder library: the German texts of the numbered placeholders that the
// program does not answer itself, with their text group and id.

#include <cstdint>
#include <cstring>

namespace {

struct TEntry {
    int32_t index;
    const char16_t* text;
    int32_t group;
    int32_t id;
};

constexpr TEntry kEntries[] = {
    {1, u"Position", 5, 205001}, {2, u"Stück", 5, 205002},       {3, u"Breite", 5, 205003},
    {4, u"Höhe", 5, 205004},     {5, u"Farbe innen", 5, 205005}, {6, u"Farbe außen", 5, 205006},
    {7, u"Glas", 5, 205007},     {8, u"Profil", 5, 205008},      {9, u"Beschlag", 5, 205009},
    {10, u"Sprosse", 5, 205010},
};

}  // namespace

// Asked once with no buffer to learn the length, then with a buffer of that many units; at
// most *length units are written, no terminator.
extern "C" __attribute__((visibility("default"))) uint8_t PlaceholderIndexToA(
    int32_t index, char16_t* buffer, int32_t* length, int32_t* group, int32_t* id) {
    for (const TEntry& e : kEntries) {
        if (e.index != index) continue;
        int32_t n = 0;
        while (e.text[n]) ++n;
        if (buffer && length && *length > 0)
            std::memcpy(buffer, e.text, sizeof(char16_t) * size_t(*length < n ? *length : n));
        if (length) *length = n;
        if (group) *group = e.group;
        if (id) *id = e.id;
        return 1;
    }
    if (length) *length = 0;
    return 0;
}
