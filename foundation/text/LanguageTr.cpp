#include "foundation/text/LanguageTr.h"

#include <algorithm>
#include <array>

void FillTextParameters(QString& text, const QString& p1, const QString& p2, const QString& p3,
                        const QString& p4, const QString& p5) {
    struct Slot {
        int pos = -1;  // -1 = free
        int len = 0;
        int param = 0;
    };
    const std::array<const QString*, 5> params{&p1, &p2, &p3, &p4, &p5};
    std::array<Slot, 5> slots{};
    for (int i = 0; i < 5; ++i) {
        const int p = text.indexOf(QLatin1Char('%') + QString::number(i + 1));
        if (p >= 0) slots[i] = Slot{p, 2, 0};
    }
    const int n = text.size();
    for (int c = 0; c < n; ++c) {
        if (text[c] != QLatin1Char('#')) continue;
        auto free = std::find_if(slots.begin(), slots.end(), [](const Slot& s) { return s.pos < 0; });
        if (free == slots.end()) continue;
        *free = Slot{c, 1, 0};
        if (c + 1 < n && text[c + 1] >= QLatin1Char('0') && text[c + 1] <= QLatin1Char('9')) {
            free->len = 2;
            const int d = text[c + 1].unicode() - '0';
            free->param = d >= 1 && d <= 5 ? d : 0;
        }
    }
    std::array<int, 5> order{0, 1, 2, 3, 4};
    std::sort(order.begin(), order.end(), [&](int a, int b) { return slots[a].pos > slots[b].pos; });
    for (int k : order) {
        const Slot& s = slots[k];
        if (s.pos < 0) continue;
        text.remove(s.pos, s.len);
        const QString& value = *params[s.param ? s.param - 1 : k];
        if (!value.isEmpty()) text.insert(s.pos, value);
    }
}

QString TranslateText(const QString& text, int, int, const QString& p1, const QString& p2,
                      const QString& p3, const QString& p4, const QString& p5) {
    QString result = text;
    if (!(p1.isEmpty() && p2.isEmpty() && p3.isEmpty() && p4.isEmpty() && p5.isEmpty()))
        FillTextParameters(result, p1, p2, p3, p4, p5);
    return result;
}
