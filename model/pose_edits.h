// Edits of a whole set of control values, free of any widget or history:
// the Edit menu wraps each in one undo step.
//
//   mirrorLeftToRight / mirrorRightToLeft   the arm's angle and bend copied
//                          unchanged to the other arm (the model draws the
//                          right arm mirrored already); the built-in model's
//                          only
//   defaultControls()      every control of the shown model at its start-up
//                          value
//   newTreeSeed(current, random)  a whole seed in the slider's range, never 0
//                          and never the current one
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

void mirrorLeftToRight(std::vector<double>& controls);
void mirrorRightToLeft(std::vector<double>& controls);

std::vector<double> defaultControls();

// random gives uniformly spread 32-bit numbers (std::random_device, a seeded
// engine in tests); it is called once.
double newTreeSeed(double current, const std::function<std::uint32_t()>& random);
