// The picture's cost measured on the GL: the counting form of the program
// drawn once into a coarse target, each cell the scene evaluations of the
// picture's sample at its centre, times the samples it stands for. The
// counts are whole numbers, so the measure is the same on every run.
#pragma once

#include "cost_grid.h"

namespace hollow::still {

// The coarse grid's largest size: about a second of llvmpipe on 15 threads.
inline constexpr int kCostColumns = 480, kCostRows = 135;

// The cost of the sampleWidth x sampleHeight picture, on a grid of at most
// kCostColumns x kCostRows cells (fewer where the picture has fewer samples).
// Needs a current GL context.
CostGrid measureCost(int sampleWidth, int sampleHeight);

}  // namespace hollow::still
