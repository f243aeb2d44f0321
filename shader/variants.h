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

// The stored text as a WebGL2 fragment shader: GLSL ES 3.00 with high
// precision floats, writing an output variable in place of gl_FragColor.
std::string webglVariant(const std::string& stored);

}  // namespace hollow
