#include "cost_measure.h"

#include <algorithm>

#include "counting_program_text.h"
#include "errors.h"
#include "headless_gl.h"
#include "still_messages.h"
#include "variants.h"

namespace hollow::still {

CostGrid measureCost(int sampleWidth, int sampleHeight, int columns, int rows) {
  CostGrid grid;
  grid.sampleWidth = sampleWidth;
  grid.sampleHeight = sampleHeight;
  grid.columns = std::min(sampleWidth, columns);
  grid.rows = std::min(sampleHeight, rows);
  const double cellWidth = static_cast<double>(sampleWidth) / grid.columns;
  const double cellHeight = static_cast<double>(sampleHeight) / grid.rows;

  const GLuint program = buildFragmentProgram(hollowCountingProgramText);
  {
    RenderTarget target(grid.columns, grid.rows, GL_RGBA32F);
    glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "R"), static_cast<float>(sampleWidth), static_cast<float>(sampleHeight));
    glUniform2f(glGetUniformLocation(program, kCostScaleUniform), static_cast<float>(cellWidth),
                static_cast<float>(cellHeight));
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    std::vector<float> counts(static_cast<size_t>(grid.columns) * grid.rows);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, grid.columns, grid.rows, GL_RED, GL_FLOAT, counts.data());
    glClampColor(GL_CLAMP_READ_COLOR, GL_FIXED_ONLY);
    if (glGetError() != GL_NO_ERROR) throw command::Failure(command::fill(kGlErrorWhile, {"measuring the picture's cost"}));
    grid.cells.assign(counts.begin(), counts.end());
  }
  glUseProgram(0);
  glDeleteProgram(program);
  for (double& cell : grid.cells) cell = (cell + kShadingEvaluations) * cellWidth * cellHeight;
  return grid;
}

}  // namespace hollow::still
