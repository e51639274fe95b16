#pragma once
// quormarqueebar: a bar whose animation runs while the UI thread is busy elsewhere. Widgets
// live on the UI thread only, so the animation is the style's own for a bar without range;
// the bar is ready as soon as it exists.

#include <memory>

#include "platform/vcl/ComCtrls.h"

class TaskbarProgress;

class TQuorMarqueeBar : public TProgressBar {
public:
    explicit TQuorMarqueeBar(TComponent* owner);
    std::shared_ptr<TaskbarProgress> TaskbarList() const { return fTaskbarList; }
    void SetTaskbarList(std::shared_ptr<TaskbarProgress> taskbar) {
        fTaskbarList = std::move(taskbar);
    }
    bool Ready() const { return true; }

private:
    std::shared_ptr<TaskbarProgress> fTaskbarList;
};
