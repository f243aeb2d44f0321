// The picture's cost measured on the GL: the counting form of the program
// drawn once into a coarse target, each cell the scene evaluations of the
// picture's sample at its centre and kShadingEvaluations, times the samples
// it stands for. The
// counts are whole numbers, so the measure is the same on every run.
#pragma once

#include "cost_grid.h"

namespace hollow::still {

// What a sample costs besides its scene evaluations (the materials, the
// lights' sums, the reduction), in scene evaluations: fitted to the CPU time
// of 96 strips 20 pixels wide of the 1920x1080 picture on llvmpipe, where it
// is about a third of the mean sample's 350 evaluations. Without it, strips
// cut by evaluations alone lean too far from the dearer columns.
inline constexpr double kShadingEvaluations = 100;

// The grid for choosing strips: about two seconds of llvmpipe on 15 threads.
inline constexpr int kStripCostColumns = 480, kStripCostRows = 135;
// The grid for estimating the time left: a few hundredths of a second.
inline constexpr int kProgressCostColumns = 64, kProgressCostRows = 64;

// The cost of the sampleWidth x sampleHeight picture, on a grid of at most
// columns x rows cells (fewer where the picture has fewer samples). Needs a
// current GL context.
CostGrid measureCost(int sampleWidth, int sampleHeight, int columns, int rows);

}  // namespace hollow::still
