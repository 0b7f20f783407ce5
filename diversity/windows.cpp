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

std::int64_t TWindowLayout::lastStartingBy(std::int64_t position) const {
    if (isListed_)
        return std::upper_bound(
                   listed_.begin(), listed_.end(), position,
                   [](std::int64_t at, const TWindow& window) { return at < window.start; }) -
               listed_.begin() - 1;
    if (position < 1)
        return -1;
    return size_ == UNKNOWN_END ? 0 : (position - 1) / step_;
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

namespace {

// The last window of a part that begins with window `first` and holds about `windowsPerPart`
// windows, moved on until the next part can start: on a window start past the stretch's start,
// after a window that ends before the stretch does.
std::int64_t lastOfPart(const TWindowLayout& layout, TWindow stretch, std::int64_t first,
                        std::int64_t last, std::int64_t windowsPerPart) {
    std::int64_t k = first + std::min(windowsPerPart - 1, last - first);
    while (k < last) {
        if (layout.window(k)->end >= stretch.end)
            return last;
        if (layout.window(k + 1)->start > stretch.start)
            break;
        ++k;
    }
    return k;
}

} // namespace

std::vector<TStretchPart> stretchParts(const TWindowLayout& layout, TWindow stretch,
                                       std::int64_t windowsPerPart) {
    assert(windowsPerPart >= 1 && stretch.end != UNKNOWN_END);
    const std::int64_t first = layout.firstEndingFrom(stretch.start);
    const std::int64_t last = layout.lastStartingBy(stretch.end);
    std::vector<std::pair<std::int64_t, std::int64_t>> groups;
    for (std::int64_t k = first; k <= last;) {
        const std::int64_t end = lastOfPart(layout, stretch, k, last, windowsPerPart);
        groups.emplace_back(k, end);
        k = end + 1;
    }
    std::vector<TStretchPart> parts;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const TWindow opening = *layout.window(groups[i].first);
        const TWindow closing = *layout.window(groups[i].second);
        TStretchPart part;
        // Every record of the stretch is read by a part, between windows too, as one reading of
        // the whole stretch reads it (and counts it when it is skipped).
        part.region.start = i == 0 ? stretch.start : opening.start;
        part.region.end = i + 1 == groups.size()
                              ? stretch.end
                              : std::max(std::min(stretch.end, closing.end),
                                         layout.window(groups[i + 1].first)->start - 1);
        part.first = {std::max(stretch.start, opening.start), std::min(stretch.end, opening.end)};
        part.lastStart = std::max(stretch.start, closing.start);
        parts.push_back(part);
    }
    return parts;
}

std::vector<TWindow> windowsIn(const TWindowLayout& layout, TWindow stretch) {
    std::vector<TWindow> windows;
    TWindowReducer<bool> reducer(layout, stretch, false,
                                 [&](const TWindow& window, bool&) { windows.push_back(window); });
    reducer.finish(stretch.end);
    return windows;
}

} // namespace diversity
