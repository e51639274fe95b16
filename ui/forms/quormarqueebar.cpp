#include "ui/forms/quormarqueebar.h"

TQuorMarqueeBar::TQuorMarqueeBar(TComponent* owner) : TProgressBar(owner) {
    SetBounds(Left(), Top(), 150, 17);
    SetMarquee(true);
}
