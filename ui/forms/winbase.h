#pragma once
// winbase: the root of every form of the framework.

#include "platform/vcl/Forms.h"

// A form that nobody owns when created with the application as owner: its creator frees it.
class TQuorBaseForm : public TForm {
public:
    explicit TQuorBaseForm(TComponent* owner);
};
