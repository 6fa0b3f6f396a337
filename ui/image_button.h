// A push button drawn with three pictures: normal, under the pointer, and
// pressed. A click is a press and a release over the button; it runs the
// callback. Each Create starts in the normal look. With the focus it shows
// the focus mark; its keys go to its parent.
#pragma once

#include <windows.h>

#include <functional>

#include "window_object.h"

namespace tabrino {

class ImageButton : public WindowBase<ImageButton> {
public:
    enum class Look { kNormal, kHover, kPressed };

    ImageButton() = default;
    ImageButton(const ImageButton&) = delete;
    ImageButton& operator=(const ImageButton&) = delete;

    // pictures are borrowed and must outlive the button's window.
    HWND Create(HWND parent, int id, RECT place, const HBITMAP (&pictures)[3],
                std::function<void()> onClick);
    // Drawn in the system's colours instead of the pictures (for a
    // high-contrast theme): a cross in a frame, in the text colour on the
    // window colour, in the highlight colours under the pointer or pressed.
    void DrawAsCrossInSystemColours(bool on);
    Look look() const { return look_; }
    HWND hwnd() const { return hwnd_; }

private:
    friend class WindowBase<ImageButton>;
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void SetLook(Look look);
    bool Inside(LPARAM lp) const;
    void Paint();

    HBITMAP pictures_[3] = {};
    bool systemColours_ = false;
    std::function<void()> onClick_;
    Look look_ = Look::kNormal;
};

}  // namespace tabrino
