#include "variants.h"

#include <stdexcept>

#include "routine_editor.h"

namespace hollow {

namespace {

// `from`, which must stand in the entry exactly once, replaced by `to`.
std::string editEntry(const std::string& text, const std::string& from, const std::string& to) {
  std::string entry = routineDefinition(text, "main");
  size_t at = entry.find(from);
  if (at == std::string::npos || entry.find(from, at + 1) != std::string::npos)
    throw std::runtime_error("the program's entry does not use " + from + " exactly once");
  entry.replace(at, from.size(), to);
  return replaceRoutine(text, "main", entry);
}

}  // namespace

std::string pieceVariant(const std::string& stored) {
  const std::string offset = kPieceOffsetUniform;
  std::string text = editEntry(stored, "gl_FragCoord.xy", "(gl_FragCoord.xy+" + offset + ")");
  return "uniform vec2 " + offset + ";" + text;
}

std::string countingVariant(const std::string& readable) {
  const std::string scale = kCostScaleUniform;
  std::string text = prependToRoutine(readable, "sceneDistance", "sceneEvaluations+=1.0;");
  text = replaceRoutine(text, "main",
                        "void main(){sceneEvaluations=0.0;vec4 colour;renderPixel(colour,gl_FragCoord.xy*" + scale +
                            ");gl_FragColor=vec4(sceneEvaluations);}");
  return "uniform vec2 " + scale + ";float sceneEvaluations;" + text;
}

std::string webglVariant(const std::string& stored) {
  return "#version 300 es\nprecision highp float;\nout vec4 fragColor;\n" +
         editEntry(stored, "gl_FragColor", "fragColor");
}

}  // namespace hollow
