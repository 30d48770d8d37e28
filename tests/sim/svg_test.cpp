// --svg: the timeline of each example, and of runs that end early, rendered by a real SVG renderer
// (rsvg-convert) to PNG, which must have the size the SVG gives and show the bars' colours; the
// bundled example's picture against its golden file (the README shows it).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {

namespace fs = std::filesystem;

// Width and height stay 0 until a PNG has been fully decoded, so a picture with a size also has
// its pixels.
struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> rgb;  // width x height pixels, 3 bytes each
};

// Reads in libpng's two steps: the first takes the header, the second decodes into a buffer the
// caller has sized from it. A failure in either is recorded without stopping the test, and the
// picture returned then has size 0 x 0, even if its buffer was already allocated.
Picture ReadPng(const fs::path& file) {
  Picture picture;
  png_image image{};
  // libpng checks the version before anything else and refuses a png_image that does not carry it.
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
    ADD_FAILURE() << file << ": " << image.message;
    return picture;
  }
  // The format must be set after the header is read, which fills in the file's own, and before
  // PNG_IMAGE_SIZE, which computes the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without padding, which Count needs because it walks the
  // buffer three bytes at a time.
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << file << ": " << image.message;
    return picture;
  }
  picture.width = image.width;
  picture.height = image.height;
  return picture;
}

// Finds a whole-number attribute of the opening <svg> tag. The pattern cannot cross a '>', so the
// widths of shapes further down are not picked up, and the closing quote must follow the digits:
// "560" matches, "560.5" and "100%" do not. Without a match the test fails and 0 is returned.
unsigned Attribute(const std::string& svg, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(svg, match, std::regex("<svg [^>]*\\b" + name + "=\"([0-9]+)\""))) {
    ADD_FAILURE() << "no " << name << " on <svg>";
    return 0;
  }
  return static_cast<unsigned>(std::stoul(match[1]));
}

// How many pixels have each of the colours asked about, and how many are not white.
struct Census {
  // Once one pixel has been counted, each colour asked about has an entry, 0 if it was not found,
  // so at() can be used on it.
  std::map<std::string, std::size_t> colours;
  std::size_t inked = 0;
};

Census Count(const Picture& picture, const std::vector<std::string>& colours) {
  Census census;
  // Testing i + 2 rather than subtracting from size() keeps an empty buffer from wrapping around.
  for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    char hex[8];
    // Seven characters and the terminator fill the buffer exactly. The digits are lower case, so
    // the colours in Cases() must be too. Only exact matches count: a blended pixel at a bar's
    // edge is inked but adds to no colour.
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", picture.rgb[i], picture.rgb[i + 1],
                  picture.rgb[i + 2]);
    if (std::string(hex) != "#ffffff") ++census.inked;
    for (const std::string& colour : colours) census.colours[colour] += colour == hex;
  }
  return census;
}

struct SvgCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> colours;  // bar colours the picture must show
};

const std::vector<SvgCase>& Cases() {
  static const std::vector<SvgCase> cases = {
      // wait, Card Services, device, library, did not start
      {"modem_lan",
       {"run", "examples/modem-lan/scenario.toml"},
       {"#9aa7b4", "#6b9bd1", "#58b368", "#9a7fd1", "#f0a848"}},
      // a register that does not answer: failed
      {"platform_image", {"run", "examples/platform-image/scenario.toml"}, {"#58b368", "#d9534f"}},
      {"enum_without_probe",
       {"enum", "examples/modem-lan/card.reg", "--key", "Drivers\\PCMCIA\\VexaModemLan"},
       {"#58b368", "#f0a848"}},
      {"null_result",
       {"init", "examples/modem-lan/card.reg", "--active-key", "Drivers\\PCMCIA\\VexaModemLan"},
       {"#d9534f"}},
  };
  return cases;
}

class SvgTimeline : public ::testing::TestWithParam<SvgCase> {};

// Runs the program with --svg, converts the file to PNG and compares what was drawn with what the
// SVG declares. The steps that later ones depend on are ASSERTs, since without an SVG or a PNG the
// remaining checks would mean nothing.
TEST_P(SvgTimeline, RendersAtItsSizeAndShowsItsBars) {
  const SvgCase& c = GetParam();
  const simtest::ScratchDir dir;
  const fs::path svgFile = dir.Path() / "start.svg";
  const fs::path pngFile = dir.Path() / "start.png";
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--svg", svgFile.string()});
  const simtest::Outcome outcome = simtest::RunSim(args);
  ASSERT_TRUE(outcome.status == 0 || outcome.status == 3) << outcome.err;
  EXPECT_EQ(outcome.out.rfind("vexamf-sim ", 0), 0u) << "the report still goes to stdout";
  const std::string svg = simtest::ReadFile(svgFile);
  ASSERT_FALSE(svg.empty());

  const std::string command = std::string(VEXAMF_RSVG_CONVERT) + " '" + svgFile.string() +
                              "' -o '" + pngFile.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Picture picture = ReadPng(pngFile);
  EXPECT_EQ(picture.width, Attribute(svg, "width"));
  EXPECT_EQ(picture.height, Attribute(svg, "height"));
  EXPECT_GE(picture.width, 560u);
  EXPECT_GE(picture.height, 150u);

  const Census census = Count(picture, c.colours);
  // Widening the first factor makes the multiplication happen in size_t rather than unsigned.
  const std::size_t pixels = std::size_t{picture.width} * picture.height;
  // Multiplying avoids a rounded division: a 560 x 150 picture has 84000 pixels, so more than 4200
  // must be inked.
  EXPECT_GT(census.inked * 20, pixels) << "at least 5 % of the picture is not blank";
  for (const std::string& colour : c.colours) {
    // More than 100 exact pixels are needed, so a 10 x 10 patch of the colour would not be enough.
    EXPECT_GT(census.colours.at(colour), 100u) << "a bar in " << colour;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, SvgTimeline, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SvgCase>& row) {
                           return row.param.name;
                         });

TEST(SvgTimelineGolden, TheBundledExamplesPictureIsTheOneTheReadmeShows) {
  const simtest::ScratchDir dir;
  const fs::path svgFile = dir.Path() / "start.svg";
  const simtest::Outcome outcome =
      simtest::RunSim({"run", "examples/modem-lan/scenario.toml", "--svg", svgFile.string()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const fs::path golden = fs::path(VEXAMF_SOURCE_DIR) / "tests/sim/golden/modem-lan.svg";
  const char* update = std::getenv("VEXAMF_UPDATE_GOLDEN");
  // A variable set to the empty string counts as unset. Rewriting ends the test as skipped, before
  // the comparison, so an update run is not reported as a match.
  if (update != nullptr && *update != '\0') {
    simtest::WriteFile(golden, simtest::ReadFile(svgFile));
    GTEST_SKIP() << "rewrote " << golden;
  }
  EXPECT_EQ(simtest::ReadFile(svgFile), simtest::ReadFile(golden))
      << "run with VEXAMF_UPDATE_GOLDEN=1 and review the picture";
}

TEST(SvgTimelineGolden, AFileThatCannotBeWrittenIsBadUsage) {
  const simtest::Outcome outcome = simtest::RunSim(
      {"run", "examples/modem-lan/scenario.toml", "--svg", "/nonexistent/dir/start.svg"});
  EXPECT_EQ(outcome.status, 1);
  // The whole of stderr is compared, so a second message would fail here, and the empty stdout
  // below shows that no report is printed either.
  EXPECT_EQ(outcome.err,
            "vexamf-sim: cannot write /nonexistent/dir/start.svg: No such file or directory\n");
  EXPECT_EQ(outcome.out, "");
}

// "-" puts the picture on standard output in place of the report, for a pipe into a viewer; the
// warnings stay on stderr, and an option that wants standard output too is refused.
TEST(SvgTimelineGolden, DashWritesThePictureAloneToStandardOutput) {
  const simtest::Outcome outcome =
      simtest::RunSim({"run", "examples/modem-lan/scenario.toml", "--svg", "-"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // This is the golden file that the test above rewrites; comparing all of stdout also shows that
  // no report text is mixed in.
  EXPECT_EQ(outcome.out,
            simtest::ReadFile(fs::path(VEXAMF_SOURCE_DIR) / "tests/sim/golden/modem-lan.svg"));
  // No device has this name, which raises a warning; stdout must still begin with the XML
  // declaration.
  const simtest::Outcome warned = simtest::RunSim(
      {"run", "examples/modem-lan/scenario.toml", "--svg", "-", "--fail-start", "Nowhere"});
  EXPECT_EQ(warned.out.rfind("<?xml", 0), 0u);
  EXPECT_NE(warned.err.find("fail_start Nowhere: no device was started"), std::string::npos)
      << warned.err;
  for (const char* other : {"--json", "--calls"}) {
    SCOPED_TRACE(other);
    const simtest::Outcome refused =
        simtest::RunSim({"run", "examples/modem-lan/scenario.toml", "--svg", "-", other});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("give --svg a file"), std::string::npos) << refused.err;
  }
}

}  // namespace
