#pragma once
// A rectangle in twips (15 twips make one pixel), as the layouts compute it:
// Left and Top of its corner, Width and Height.

struct RettangoloTwip {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const RettangoloTwip&) const = default;
};
