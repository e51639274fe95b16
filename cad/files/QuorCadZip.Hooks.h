#pragma once
// What the CAD archive and the drawing assignment ask of the master-data side above them.
// The master-data modules install these at their start; a missing hook means the feature is
// inactive: no version-control client, no article drawings.

#include <functional>
#include <memory>

#include "platform/rtl/ShortString.h"
#include "platform/rtl/Streams.h"

// True when version control runs as a client without service mode.
using TVCSClientWithoutServiceHook = std::function<bool()>;
void SetVCSClientWithoutServiceHook(TVCSClientWithoutServiceHook hook);
bool VCSClientWithoutService();

// The program's article file: a new stream with the drawing of the article number (owned by
// the caller), or null when the article or its drawing is missing.
using TFindArticleCadStreamHook =
    std::function<std::unique_ptr<TStream>(const TShortString& articleNumber)>;
void SetFindArticleCadStreamHook(TFindArticleCadStreamHook hook);
std::unique_ptr<TStream> FindArticleCadStream(const TShortString& articleNumber);

// A list item of the preview lists, as the drawing side sees it: its tag, read as a
// composite code.
class ICadListItemTag {
public:
    virtual ~ICadListItemTag() = default;
    virtual int32_t GetTag() const = 0;
};
