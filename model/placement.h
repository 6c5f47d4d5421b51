// What the figure and the tree share: how they read a control and where
// they stand.
//
//   controlAsStored(index)    the value as stored, NaN included (the figure)
//   controlNanAsZero(index)   NaN counts as 0 (the tree, whose counts and
//                             moduli must never see one)
//   applyPlacement()          translate by the position controls, scale by
//                             "Scale", rotate 90 degrees about x
#pragma once

double controlAsStored(int index);
double controlNanAsZero(int index);

void applyPlacement();
