// The control values the model draws with, kept apart from any widget so
// that the figure and the tree draw the same with or without the windows.
//
//   ControlValues::current()   the process-wide store the model reads
//   value / setValue           one control, stored exactly as given
//   values / assign            all of them at once (snapshots, interpolation)
#pragma once

#include <vector>

class ControlValues {
public:
    static ControlValues* current();

    int count() const { return static_cast<int>(stored.size()); }
    // 0 for an index outside 0..count-1.
    double value(int index) const;
    // No clamp, no rounding; an index outside 0..count-1 changes nothing.
    void setValue(int index, double value);

    const std::vector<double>& values() const { return stored; }
    void assign(std::vector<double> values) { stored = std::move(values); }

private:
    std::vector<double> stored;
};
