// The forms of the program that the build makes from the stored text besides
// the text itself. Each changes only what its comment says; the routines, their
// arithmetic and their names stay as they are.
#pragma once

#include <string>

namespace hollow {

// The still's uniform: the pixel offset, in the whole picture, of the piece
// being drawn.
inline constexpr const char kPieceOffsetUniform[] = "pieceOffset";

// The stored text with the pixel centre moved by the uniform pieceOffset, so
// that a piece drawn into a small target computes the whole picture's pixels
// at the piece's place. With pieceOffset (0, 0) it is the stored program.
std::string pieceVariant(const std::string& stored);

// The counting form's uniform: how many of the picture's pixels one pixel of
// the coarse counting target stands for, each way.
inline constexpr const char kCostScaleUniform[] = "costScale";

// The text with its names as written (it needs sceneDistance and renderPixel
// by name), each pixel giving, in place of its colour, how many times it
// evaluates the scene's distance: the picture's cost at that pixel. The
// pixel drawn is the picture's pixel at gl_FragCoord.xy * costScale, so a
// small target measures the whole picture at any size (R).
std::string countingVariant(const std::string& readable);

// The stored text as a WebGL2 fragment shader: GLSL ES 3.00 with high
// precision floats, writing an output variable in place of gl_FragColor.
std::string webglVariant(const std::string& stored);

}  // namespace hollow
