// The seeded procedural tree drawn in place of the figure.
//
//   drawTree(0, 0, 0, 0, 0)   the root call, made by the model's draw; it
//                             seeds the generator and applies the placement
//   treeBudget                most primitives one draw issues: past it no
//                             further branch or segment grows
//   treeRandom*               the generator, in one place (tests count draws)
#pragma once

#include <cstdint>

void drawTree(unsigned depth, unsigned bottomLevels, unsigned topLevels, unsigned trunkLevel,
              unsigned trunkLevels);

// About a second per frame on a software renderer (0.15-0.25 ms a primitive),
// and three to four times what trees near the defaults draw.
constexpr unsigned treeBudget = 5000;

// Primitives the last root call issued, and whether it hit the budget.
unsigned treeLastPrimitiveCount();
bool treeLastDrawWasCut();

// The generator: std::minstd_rand, whose sequence the C++ standard fixes, so
// a seed gives the same tree with every compiler and library.
void treeRandomSeed(std::uint32_t seed);
std::uint32_t treeRandom();
unsigned long long treeRandomDraws();  // numbers drawn since the last seed

// "Tree Seed" as the generator's seed: truncated toward zero, wrapped to
// 32 bits; NaN and values beyond 64 bits are made safe first.
std::uint32_t treeSeedFromControl(double value);
