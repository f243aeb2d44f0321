// hollow-stitch: joins the parts that hollow-still --region drew into the
// whole picture, row by row (memory depends on the width, never the height),
// once it has checked that they are parts of one picture and cover it
// exactly once.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "coverage.h"
#include "errors.h"
#include "output_file.h"
#include "part_reader.h"
#include "picture_tag.h"
#include "png_output.h"
#include "progress.h"
#include "version.h"

namespace {

using namespace hollow::still;
using hollow::stitch::PartReader;

const char* const kUsage =
    "usage: hollow-stitch --output FILE PART.png...\n"
    "       hollow-stitch --check --output FILE\n"
    "       hollow-stitch --verify PART.png...\n"
    "Joins the parts of one picture, drawn by hollow-still --region, into the whole\n"
    "picture. The parts must be of the same picture (size, samples, depth and version)\n"
    "and together cover it exactly once; gaps and overlaps are named and nothing is\n"
    "written.\n"
    "\n"
    "  --output FILE   where to write the PNG; a file there is replaced only once the\n"
    "                  whole picture is written (devices and FIFOs are written in place)\n"
    "  --check         only check that FILE could be written, by the rules the join\n"
    "                  follows; write nothing (exit 0 it could, 2 it could not)\n"
    "  --verify        only read each part through to its end; exit 0 if every one\n"
    "                  is a whole part, 1 naming the first that is not\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 the picture is written, 1 the parts do not make one picture or\n"
    "cannot be read or written (nothing is left behind), 2 the command line or the\n"
    "output path is wrong.\n";

[[noreturn]] void usageError(const std::string& message) { exitWithUsageError("hollow-stitch", message); }

std::string pictureText(const PictureTag& t) {
  return sizeText(t.width, t.height) + " at " + sizeText(t.samples, t.samples) + " samples, " +
         std::to_string(t.depth) + " bits, by version " + t.version;
}

std::string listed(const std::vector<Rect>& rects) {
  constexpr size_t kShown = 8;
  std::string text;
  for (size_t i = 0; i < rects.size() && i < kShown; ++i) text += (i ? " " : "") + rectText(rects[i]);
  if (rects.size() > kShown) text += " and " + std::to_string(rects.size() - kShown) + " more";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  removeTemporaryOnTermination();
  std::string outputPath;
  std::vector<std::string> partPaths;
  bool checkOnly = false, verifyOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitDone;
    }
    if (arg == "--version") {
      std::printf("hollow-stitch %s\n", hollow::kVersion);
      return kExitDone;
    }
    if (arg == "--output") {
      if (i + 1 == argc || argv[i + 1][0] == '\0') usageError("--output needs a file name");
      outputPath = argv[++i];
    } else if (arg == "--check") {
      checkOnly = true;
    } else if (arg == "--verify") {
      verifyOnly = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      usageError("unknown argument '" + arg + "'");
    } else {
      partPaths.push_back(arg);
    }
  }
  if (checkOnly && verifyOnly) usageError("--check and --verify are two different runs; give one");
  if (checkOnly) {
    if (outputPath.empty()) usageError("--check needs --output FILE: the path to check");
    if (!partPaths.empty()) usageError("--check takes no parts, only --output FILE");
    return runCommand("hollow-stitch", [&] { OutputFile output(outputPath); });
  }
  if (verifyOnly) {
    if (!outputPath.empty()) usageError("--verify writes nothing: give it parts, not --output");
    if (partPaths.empty()) usageError("--verify needs the parts to read");
    return runCommand("hollow-stitch", [&] {
      for (const std::string& path : partPaths) {
        PartReader part(path);
        std::vector<unsigned char> row(static_cast<size_t>(part.tag().region.width) * 3 * (part.tag().depth / 8));
        for (int y = 0; y < part.tag().region.height; ++y) part.readRow(row.data());
        part.finish();
      }
    });
  }
  if (outputPath.empty()) usageError("--output FILE is needed: where to write the picture");
  if (partPaths.empty()) usageError("no parts given: name the PNG files hollow-still --region wrote");

  return runCommand("hollow-stitch", [&] {
    OutputFile output(outputPath);
    // The tags first, one file open at a time.
    std::vector<PictureTag> tags;
    std::string software;
    for (const std::string& path : partPaths) {
      PartReader part(path);
      tags.push_back(part.tag());
      if (software.empty()) software = part.software();
    }
    const PictureTag& picture = tags.front();
    std::vector<Rect> regions;
    for (size_t i = 0; i < tags.size(); ++i) {
      if (!samePicture(tags[i], picture))
        throw Failure("'" + partPaths[i] + "' is a part of another picture (" + pictureText(tags[i]) + ") than '" +
                      partPaths[0] + "' (" + pictureText(picture) + ")");
      regions.push_back(tags[i].region);
    }
    hollow::stitch::Coverage covered = hollow::stitch::coverage(picture.width, picture.height, regions);
    if (!covered.exact()) {
      std::string problem = "the parts do not cover the " + sizeText(picture.width, picture.height) +
                            " picture exactly once (rectangles as X,Y,W,H):";
      if (!covered.gaps.empty()) problem += " missing " + listed(covered.gaps) + ";";
      if (!covered.overlaps.empty()) problem += " drawn more than once " + listed(covered.overlaps) + ";";
      problem.back() = '.';
      throw Failure(problem + " Nothing was written");
    }

    PictureTag whole = picture;
    whole.region = {0, 0, picture.width, picture.height};
    // The chunks one run of the still would have written, so that the joined
    // file is byte for byte the one it writes for the whole picture.
    const PngText text = pictureChunks(software, whole);
    const size_t channelBytes = picture.depth / 8;
    std::vector<unsigned char> row(static_cast<size_t>(picture.width) * 3 * channelBytes);
    const std::string parts = std::to_string(partPaths.size()) + (partPaths.size() == 1 ? " part" : " parts");
    Progress progress("hollow-stitch", pictureText(picture) + ", " + parts,
                      static_cast<long long>(picture.width) * picture.height);
    PngOutput png(output, picture.width, picture.height, picture.depth, text);
    // The parts that cross the row being written, opened at their first row and closed after their last.
    std::vector<std::unique_ptr<PartReader>> open(partPaths.size());
    for (int y = 0; y < picture.height; ++y) {
      for (size_t i = 0; i < regions.size(); ++i) {
        const Rect& r = regions[i];
        if (y == r.y) {
          open[i] = std::make_unique<PartReader>(partPaths[i]);
          // Read again for its rows: it must still be the part that was checked.
          if (formatTag(open[i]->tag()) != formatTag(tags[i]))
            throw Failure("the part '" + partPaths[i] + "' changed while the parts were being joined");
        }
        if (y < r.y || y >= r.y + r.height) continue;
        open[i]->readRow(&row[static_cast<size_t>(r.x) * 3 * channelBytes]);
        if (y + 1 == r.y + r.height) {
          open[i]->finish();
          open[i].reset();
        }
      }
      png.writeRow(row.data());
      progress.finished(picture.width, y + 1 == picture.height || (y + 1) % 64 == 0);
    }
    png.finish();
    progress.wrote(outputPath);
  });
}
