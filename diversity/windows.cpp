#include "diversity/windows.h"

namespace diversity {

TWindowLayout TWindowLayout::sliding(std::int64_t size, std::int64_t step) {
    assert(size >= 1 && step >= 1);
    TWindowLayout layout;
    layout.size_ = size;
    layout.step_ = step;
    return layout;
}

TWindowLayout TWindowLayout::listed(std::vector<TWindow> windows) {
    std::sort(windows.begin(), windows.end(), [](const TWindow& a, const TWindow& b) {
        return std::pair(a.start, a.end) < std::pair(b.start, b.end);
    });
    TWindowLayout layout;
    layout.listed_ = std::move(windows);
    layout.isListed_ = true;
    return layout;
}

TWindowLayout TWindowLayout::whole() {
    return {};
}

TWindowLayout TWindowLayout::columns(std::size_t size, std::size_t step) {
    // UNKNOWN_END itself would make the size that of the whole layout, of one window.
    constexpr std::size_t longest = UNKNOWN_END - 1;
    return sliding(static_cast<std::int64_t>(std::min(size, longest)),
                   static_cast<std::int64_t>(std::min(step, longest)));
}

std::int64_t TWindowLayout::firstEndingFrom(std::int64_t position) const {
    if (isListed_)
        return std::find_if(listed_.begin(), listed_.end(),
                            [&](const TWindow& window) { return window.end >= position; }) -
               listed_.begin();
    // Window k spans 1 + k step .. k step + size: the first with k step + size >= position.
    return position <= size_ ? 0 : (position - size_ + step_ - 1) / step_;
}

std::optional<TWindow> TWindowLayout::window(std::int64_t k) const {
    if (isListed_)
        return k < static_cast<std::int64_t>(listed_.size())
                   ? std::optional(listed_[static_cast<std::size_t>(k)])
                   : std::nullopt;
    if (size_ == UNKNOWN_END)
        return k == 0 ? std::optional(TWindow{1, UNKNOWN_END}) : std::nullopt;
    if (k > (UNKNOWN_END - 1) / step_)
        return std::nullopt;
    const std::int64_t start = 1 + k * step_;
    return TWindow{start, size_ > UNKNOWN_END - start ? UNKNOWN_END : start + size_ - 1};
}

std::vector<TWindow> windowsIn(const TWindowLayout& layout, TWindow stretch) {
    std::vector<TWindow> windows;
    TWindowReducer<bool> reducer(layout, stretch, false,
                                 [&](const TWindow& window, bool&) { windows.push_back(window); });
    reducer.finish(stretch.end);
    return windows;
}

} // namespace diversity
