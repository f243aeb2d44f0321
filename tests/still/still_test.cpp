// The still renderer as a user runs it: arguments, errors, progress, pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "png_image.h"
#include "probe.h"
#include "still_run.h"

namespace {

using hollow::test::StillFolder;
using hollow::test::StillRun;

using Still = StillFolder;

TEST_F(Still, HelpSaysHowToUseItAndWhatTheExitCodesMean) {
  StillRun run = still({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* text : {"--size WxH", "--output PATH", "--samples N", "--depth 8|16", "--piece WxH",
                           "--tile WxH        the same as --piece: its spelling in version 1.0.0", "--region X,Y,W,H",
                           "--version", "0 the picture is written", "1 it could not", "2 the command line"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text << " in:\n" << run.out;
  EXPECT_TRUE(left().empty());
}

TEST_F(Still, VersionIsTheProjects) {
  StillRun run = still({"--version"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "hollow-still " HOLLOW_VERSION "\n");
}

// Found before anything is drawn: one line naming the problem, then the hint.
TEST_F(Still, BadArgumentsGetOneClearLineExitTwoAndNoFile) {
  struct Row {
    std::vector<std::string> arguments;
    const char* says;
  };
  const Row rows[] = {
      {{"--size", "0x90"}, "--size must be"},
      {{"--size", "160x0"}, "--size must be"},
      {{"--size", "-160x90"}, "--size must be"},
      {{"--size", "160"}, "--size must be"},
      {{"--size", "160x"}, "--size must be"},
      {{"--size", "wide"}, "--size must be"},
      {{"--size", "1e3x90"}, "--size must be"},
      {{"--size", "65536x90"}, "from 1 to 65535"},
      {{"--size", "160x99999999999"}, "from 1 to 65535"},
      {{"--size"}, "needs a value"},
      {{"--frobnicate"}, "unknown argument"},
      {{"--samples", "0"}, "--samples must be a whole number from 1 to 16, not '0'"},
      {{"--samples", "17"}, "--samples must be a whole number from 1 to 16, not '17'"},
      {{"--samples", "two"}, "--samples must be"},
      {{"--samples", "2.5"}, "--samples must be"},
      {{"--samples", ""}, "--samples must be"},
      {{"--depth", "12"}, "--depth must be 8 or 16, not '12'"},
      {{"--depth", "08"}, "--depth must be 8 or 16"},
      {{"--depth", "32"}, "--depth must be 8 or 16"},
      {{"--piece", "0x64"}, "--piece must be"},
      {{"--piece", "64"}, "--piece must be"},
      {{"--piece"}, "--piece needs a value"},
      {{"--size", "64x36", "--piece", "40000x64"}, "--piece 40000x64 is larger than this driver draws at once"},
      {{"--size", "64x36", "--tile", "50000x64"}, "--tile 50000x64 is larger than this driver draws at once"},
      {{"--tile", "0x64"}, "--tile must be"},
      {{"--tile", "64"}, "--tile must be"},
      {{"--size", "64x36", "--tile", "40000x64"}, "larger than this driver draws at once; the largest is"},
      {{"--size", "64x36", "--tile", "64x40000"}, "larger than this driver draws at once"},
      {{"--size", "160x90", "--region", "0,0,160"}, "--region must be X,Y,WIDTH,HEIGHT"},
      {{"--size", "160x90", "--region", "a,b,c,d"}, "--region must be"},
      {{"--size", "160x90", "--region", "-1,0,8,8"}, "--region must be"},
      {{"--size", "160x90", "--region", "0,0,8,8,"}, "--region must be"},
      {{"--size", "160x90", "--region", "0,0,0,8"}, "--region 0,0,0,8 is empty"},
      {{"--size", "160x90", "--region", "8,0,153,8"}, "--region 8,0,153,8 reaches outside the 160x90 picture"},
      {{"--size", "160x90", "--region", "0,89,8,2"}, "reaches outside the 160x90 picture"},
      {{"--size", "160x90", "--region", "160,0,1,1"}, "reaches outside"},
      {{"--size", "160x90", "--samples", "2", "--host-tiles"}, "--host-tiles draws the picture as the window host"},
      {{"--size", "16x9", "--output", "/nonexistent-folder/p.png"}, "the folder '/nonexistent-folder' does not exist"},
      {{"--size", "16x9", "--output", ""}, "--output needs a file name"},
      // The option table: values after '=', shortened names, '--' ends the options.
      {{"--size=0x9"}, "--size must be"},
      {{"--de", "8"}, "'--de' could be --depth or --device; give more of the option's name"},
      {{"--host-tiles=yes"}, "--host-tiles takes no value, not 'yes'"},
      {{"--size", "16x9", "--", "--output", "p.png"}, "unknown argument '--output'"},
      {{"--size", "16x9", "picture.png"}, "unknown argument 'picture.png'"},
      {{"-x"}, "unknown argument '-x'"},
      {{"-size", "16x9"}, "unknown argument '-size'"},
  };
  for (const Row& row : rows) {
    const std::string arguments = hollow::test::quotedArguments(row.arguments);
    StillRun run = still(row.arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments;
    EXPECT_EQ(run.err.rfind("hollow-still: ", 0), 0u) << arguments << " said: " << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << arguments << " said: " << run.err;
    EXPECT_NE(run.err.find("\nTry 'hollow-still --help'.\n"), std::string::npos) << arguments << " said: " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << arguments << " said: " << run.err;
    EXPECT_TRUE(left().empty()) << arguments << " left a file behind";
  }
}

// A run that draws nothing takes only the options it has a use for, and one
// run is asked for at a time: anything else is refused, naming the option,
// before anything is measured or listed.
TEST_F(Still, OptionsThatDoNothingInTheRunAskedForAreRefused) {
  const std::string strips = "--strips cuts the whole picture into strips of equal cost and draws nothing; it takes no ";
  const std::string list = "--list-devices lists the EGL devices and draws nothing; it takes no ";
  struct Row {
    std::vector<std::string> arguments;
    std::string says;
  };
  const Row rows[] = {
      {{"--size", "16x9", "--strips", "2", "--output", "p.png"}, strips + "--output"},
      {{"--output", "p.png", "--size", "16x9", "--strips", "2"}, strips + "--output"},
      {{"--size", "16x9", "--strips", "2", "--depth", "16"}, strips + "--depth"},
      {{"--size", "16x9", "--strips", "2", "--piece", "8x8"}, strips + "--piece"},
      {{"--size", "16x9", "--strips", "2", "--tile", "8x8"}, strips + "--tile"},
      {{"--size", "16x9", "--strips", "2", "--host-tiles"}, strips + "--host-tiles"},
      {{"--size", "16x9", "--strips", "2", "--region", "0,0,8,9"}, strips + "--region"},
      {{"--list-devices", "--size", "16x9"}, list + "--size"},
      {{"--list-devices", "--samples", "2"}, list + "--samples"},
      {{"--list-devices", "--depth", "8"}, list + "--depth"},
      {{"--list-devices", "--output", "p.png"}, list + "--output"},
      {{"--list-devices", "--region", "0,0,8,9"}, list + "--region"},
      {{"--list-devices", "--host-tiles"}, list + "--host-tiles"},
      {{"--list-devices", "--piece", "8x8"}, list + "--piece"},
      {{"--list-devices", "--strips", "2"}, "--list-devices and --strips are two different runs; give one"},
      {{"--strips", "2", "--list-devices"}, "--strips and --list-devices are two different runs; give one"},
      {{"--check", "--strips", "2"}, "--check and --strips are two different runs; give one"},
      {{"--list-devices", "--check"}, "--list-devices and --check are two different runs; give one"},
  };
  for (const Row& row : rows) {
    const std::string arguments = hollow::test::quotedArguments(row.arguments);
    hollow::test::expectRefused(still(row.arguments), row.says, arguments);
    EXPECT_TRUE(left().empty()) << arguments << " left a file behind";
  }
}

// Every spelling of an option that its table allows draws the same file:
// the value after '=', a name shortened while it stays unambiguous, '--' at
// the end.
TEST_F(Still, EverySpellingOfTheOptionsDrawsTheSameFile) {
  const std::vector<std::vector<std::string>> spellings = {
      {"--size", "16x9", "--output", "a.png"},
      {"--size=16x9", "--output=b.png"},
      {"--si", "16x9", "--out", "c.png", "--"},
  };
  for (const std::vector<std::string>& arguments : spellings) {
    StillRun run = still(arguments);
    EXPECT_EQ(run.exitCode, 0) << hollow::test::quotedArguments(arguments) << run.err;
  }
  const std::string first = hollow::test::slurp(dir_ / "a.png");
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(hollow::test::slurp(dir_ / "b.png") == first);
  EXPECT_TRUE(hollow::test::slurp(dir_ / "c.png") == first);
}

// The settings in the environment are plain decimals in their ranges; any
// other value is named and refused before anything is drawn, as a wrong
// option is. Set to nothing is not set.
TEST_F(Still, SettingsThatAreNotPlainDecimalsInTheirRangesAreRefused) {
  struct Setting {
    const char* name;
    const char* says;  // what the refusal says the setting must be
  };
  const Setting settings[] = {
      {"HOLLOW_PROGRESS_SECONDS", "HOLLOW_PROGRESS_SECONDS must be a number of seconds from 0.01 to 3600, not '"},
      {"HOLLOW_SLICE_SAMPLES", "HOLLOW_SLICE_SAMPLES must be a whole number from 0 to 1000000000, not '"},
      {"LP_NUM_THREADS", "LP_NUM_THREADS must be a whole number from 0 to 8192, not '"},
  };
  for (const Setting& setting : settings)
    for (const char* value : {"nan", "inf", "1e999", "0x10", "5 ", " 5", "+5", "-1", "five", "1e3", "9999999999",
                              ".5", "5.", "1,5", "010"}) {
      const std::string assignment = std::string(setting.name) + "=" + value;
      for (const std::vector<std::string>& arguments :
           {std::vector<std::string>{"--size", "16x9"}, {"--size", "16x9", "--check"}}) {
        StillRun run = still(arguments, {assignment});
        hollow::test::expectRefused(run, setting.says + std::string(value) + "'", assignment);
        EXPECT_TRUE(left().empty()) << assignment << " left a file behind";
      }
    }
  // Out of range, and fractions where only whole numbers go.
  for (const char* assignment : {"HOLLOW_PROGRESS_SECONDS=0", "HOLLOW_PROGRESS_SECONDS=0.001",
                                 "HOLLOW_PROGRESS_SECONDS=3600.5", "HOLLOW_SLICE_SAMPLES=1000000001",
                                 "HOLLOW_SLICE_SAMPLES=1.5", "LP_NUM_THREADS=8193", "LP_NUM_THREADS=2.0"})
    EXPECT_EQ(still({"--size", "16x9"}, {assignment}).exitCode, 2) << assignment;
  // The ends of each range and an empty setting draw.
  for (const char* assignment : {"HOLLOW_PROGRESS_SECONDS=0.01", "HOLLOW_PROGRESS_SECONDS=3600",
                                 "HOLLOW_PROGRESS_SECONDS=", "HOLLOW_PROGRESS_SECONDS=0.5", "HOLLOW_SLICE_SAMPLES=0",
                                 "LP_NUM_THREADS=0", "LP_NUM_THREADS=8192", "LP_NUM_THREADS="}) {
    StillRun run = still({"--size", "16x9", "--output", "p.png"}, {assignment});
    EXPECT_EQ(run.exitCode, 0) << assignment << ": " << run.err;
  }
}

// A failure of the driver names the EGL call and EGL's own reason for it, read
// where the call failed.
TEST_F(Still, DriverFailuresNameTheEglError) {
  struct Row {
    const char* environment;
    const char* says;
  };
  const Row rows[] = {
      {"LIBGL_DRIVERS_PATH=/nonexistent", "eglInitialize failed: EGL_NOT_INITIALIZED (0x3001)"},
      // A driver that offers no OpenGL 3.2 refuses the context.
      {"MESA_GL_VERSION_OVERRIDE=2.1", "eglCreateContext (OpenGL 3.2 compatibility profile) failed: EGL_BAD_"},
  };
  for (const Row& row : rows) {
    StillRun run = still({"--size", "16x9"}, {row.environment});
    EXPECT_EQ(run.exitCode, 1) << row.environment;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << row.environment << " said: " << run.err;
    EXPECT_EQ(run.err.find("EGL_SUCCESS"), std::string::npos) << run.err;
    EXPECT_TRUE(left().empty()) << row.environment << " left a file behind";
  }
}

// Each attempt to start EGL that fails is named by the device or platform it
// was made on: with no driver that starts, the default tries device 0 and
// then the surfaceless platform; a device asked for is tried alone.
TEST_F(Still, EachFailedEglAttemptIsNamedByWhereItWasMade) {
  const std::string initialise = "eglInitialize failed: EGL_NOT_INITIALIZED (0x3001)";
  const std::string noDevices =
      "this EGL offers no devices (it lacks EGL_EXT_device_enumeration or EGL_EXT_platform_device)";
  struct Row {
    const char* environment;
    std::vector<std::string> choice;
    std::string says;  // the still's whole line
  };
  const Row rows[] = {
      {"GALLIUM_DRIVER=nonsense", {},
       "no EGL display starts: EGL device 0: " + initialise + "; EGL's surfaceless platform: " + initialise},
      {"GALLIUM_DRIVER=nonsense", {"--device", "surfaceless"}, "EGL's surfaceless platform: " + initialise},
      {"GALLIUM_DRIVER=nonsense", {"--device", "0"}, "EGL device 0: " + initialise},
      // No EGL vendor at all: no devices and no surfaceless display.
      {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent", {},
       "no EGL display starts: " + noDevices +
           "; EGL's surfaceless platform: there is no surfaceless EGL display: install Mesa's EGL (libegl-mesa0)"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> arguments = {"--size", "16x9"};
    arguments.insert(arguments.end(), row.choice.begin(), row.choice.end());
    StillRun run = still(arguments, {row.environment});
    const std::string about = row.environment + std::string(" ") + hollow::test::quotedArguments(row.choice);
    EXPECT_EQ(run.exitCode, 1) << about;
    EXPECT_NE(("\n" + run.err).find("\nhollow-still: " + row.says + "\n"), std::string::npos)
        << about << " said: " << run.err;
    EXPECT_TRUE(left().empty()) << about << " left a file behind";
  }
}

TEST_F(Still, WritesThePictureAtTheAskedSizeAndTheSamePixelsEveryTime) {
  StillRun first = still({"--size", "160x90", "--output", "first.png"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  StillRun second = still({"--size", "160x90", "--output", "second.png"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  hollow::test::RgbImage a = hollow::test::readPng((dir_ / "first.png").string());
  hollow::test::RgbImage b = hollow::test::readPng((dir_ / "second.png").string());
  EXPECT_EQ(a.width, 160);
  EXPECT_EQ(a.height, 90);
  EXPECT_EQ(hollow::test::compareImages(a, b).differingPixels, 0);
  EXPECT_EQ(left(), (std::vector<std::string>{"first.png", "second.png"})) << "no temporary file stays behind";
}

TEST_F(Still, DefaultNameIsPictureDotPng) {
  // The default size is the full picture; a tiny explicit size keeps this quick.
  StillRun run = still({"--size", "8x6"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(left(), std::vector<std::string>{"picture.png"});
}

// In a log (stderr is a file here) progress is plain lines: no carriage
// returns, the share done once a band is finished, the end named.
TEST_F(Still, ProgressInALogIsPlainLines) {
  StillRun run = still({"--size", "64x36", "--piece", "64x8", "--output", "p.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("hollow-still: 64x36: 22% done, "), std::string::npos)
      << "the first of five bands (8, 8, 8, 8 and 4 rows) is 8/36 of the samples: " << run.err;
  EXPECT_NE(run.err.find(" left\n"), std::string::npos) << "an estimate of the rest: " << run.err;
  EXPECT_NE(run.err.find("hollow-still: wrote p.png (64x36) in "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("drawing"), std::string::npos) << "nothing to say before the first band: " << run.err;
}

// --tile is how version 1.0.0 spelled --piece: the same bands (a piece of 8
// sample rows at one sample a pixel makes the first band 8 of the 36 rows,
// 22%), and a file that differs in no byte from the --piece one.
TEST_F(Still, TileIsTheOldSpellingOfPiece) {
  StillRun piece = still({"--size", "64x36", "--piece", "64x8", "--output", "piece.png"});
  ASSERT_EQ(piece.exitCode, 0) << piece.err;
  StillRun tile = still({"--size", "64x36", "--tile", "64x8", "--output", "tile.png"});
  ASSERT_EQ(tile.exitCode, 0) << tile.err;
  for (const StillRun* run : {&piece, &tile})
    EXPECT_NE(run->err.find("hollow-still: 64x36: 22% done, "), std::string::npos) << run->err;
  const std::string pieceBytes = hollow::test::slurp(dir_ / "piece.png");
  EXPECT_FALSE(pieceBytes.empty());
  EXPECT_EQ(pieceBytes, hollow::test::slurp(dir_ / "tile.png"));
}

// On a terminal progress is one line, redrawn in place, and the last line
// says where the picture went.
TEST_F(Still, ProgressOnATerminalIsOneRedrawnLine) {
  const std::string log = (logs_ / "terminal").string();
  const std::string command = "cd '" + dir_.string() + "' && script -qec \"'" HOLLOW_STILL
                              "' --size 64x36 --piece 64x8 --output p.png\" '" + log + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::string typescript = hollow::test::slurp(log);
  size_t first = typescript.find("hollow-still: "), wrote = typescript.find("hollow-still: wrote p.png (64x36) in ");
  ASSERT_NE(first, std::string::npos) << typescript;
  ASSERT_NE(wrote, std::string::npos) << typescript;
  EXPECT_GT(typescript.find('\n', first), wrote) << "no line ends before the last: " << typescript;
  EXPECT_NE(typescript.find("\r\033[Khollow-still: wrote"), std::string::npos) << "drawn over the progress: " << typescript;
}

// Each pixel of the file is what the program computes for that pixel centre,
// the bottom texture row at the bottom of the picture: the still's own
// submission, its read-back and its row order, against a probe of
// renderPixel at every pixel centre.
TEST_F(Still, PixelsAreTheProgramsAtTheirCentresWithTheBottomRowLast) {
  const int width = 37, height = 23;  // not multiples of any piece size
  StillRun run = still({"--size", "37x23", "--output", "small.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  hollow::test::RgbImage picture = hollow::test::readPng((dir_ / "small.png").string());
  hollow::probe::Probe probe(hollow::probe::programSources(),
                             "vec4 c = vec4(0.0); renderPixel(c, a.xy); return clamp(c, 0.0, 1.0);");
  std::vector<hollow::probe::Case> cases;
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) cases.push_back({{x + 0.5f, row + 0.5f, 0, 0}, {}});
  std::vector<hollow::probe::Vec4> colours = probe.run(cases, width, height);
  long mismatched = 0;
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      const hollow::probe::Vec4& c = colours[row * width + x];
      const unsigned char* p = picture.pixel(x, height - 1 - row);
      const float channel[3] = {c.x, c.y, c.z};
      for (int k = 0; k < 3; ++k)
        if (std::abs(p[k] - channel[k] * 255.0f) > 0.5f + 1e-3f) ++mismatched;
    }
  EXPECT_EQ(mismatched, 0);
}

}  // namespace
