#pragma once
// Which cells of the segmented level bar are lit, and in which colour.

namespace vantrel::MicLevelCells {

enum class Cell { off, green, yellow, red };

// Cell `index` of `segments`: lit when level × segments > index; green in the first 65 % of
// the bar, yellow up to 85 %, red above.
inline Cell cell(int index, int segments, double level)
{
    if (segments <= 0 || !(level * segments > index))
        return Cell::off;
    const double position = double(index + 1) / segments;
    if (position < 0.65)
        return Cell::green;
    if (position < 0.85)
        return Cell::yellow;
    return Cell::red;
}

} // namespace vantrel::MicLevelCells
