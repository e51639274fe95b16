#pragma once
// The drawing operations of a master-data file, which the drawing side calls. The base
// answers no drawing; files whose records have drawings override them.

#include <QList>
#include <memory>

#include "cad/files/QuorCadZip.Types.h"
#include "platform/rtl/Streams.h"

class tStammFileCadBase {
public:
    virtual ~tStammFileCadBase() = default;
    // The drawing for the search key; none by default.
    virtual std::unique_ptr<TStream> SearchCadStream(const ICadSearchInfoPtr& info) {
        (void)info;
        return nullptr;
    }
    virtual void UpdateCadStream(const ICadSearchInfoPtr& info, TMemoryStream* stream) {
        (void)info;
        (void)stream;
    }
    // The search keys of a record's drawings; none by default.
    virtual std::unique_ptr<QList<ICadSearchInfoPtr>> GetCadSearchRecList(const void* record) {
        (void)record;
        return nullptr;
    }
};
