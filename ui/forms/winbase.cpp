#include "ui/forms/winbase.h"

namespace {
TComponent* FormOwner(TComponent* owner) { return owner == Application ? nullptr : owner; }
}  // namespace

TQuorBaseForm::TQuorBaseForm(TComponent* owner) : TForm(FormOwner(owner)) {}
