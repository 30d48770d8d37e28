// Map: the columns of the picture (the wait, Card Services, one per pass, what did not start) as
// bars with a title and a detail line each, worked out from the findings; then the layout (column
// widths from the text they hold, in a monospace font whose advance is known) and the SVG.
#include "sim/report/svg_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sim/findings/call_log_view.h"
#include "sim/text/value_text.h"

namespace sim {
namespace {

// Colours: one per kind of bar, and the ink.
constexpr const char* kWait = "#9aa7b4";
constexpr const char* kCardServices = "#6b9bd1";
constexpr const char* kDevice = "#58b368";
constexpr const char* kLibrary = "#9a7fd1";
constexpr const char* kNotStarted = "#f0a848";
// Also the ink of the outcome line when the run has no result.
constexpr const char* kFailed = "#d9534f";
// The default fill, and that of a pass that started nothing; the legend has no entry for it.
constexpr const char* kQuiet = "#e4e7eb";
constexpr const char* kInk = "#1f2933";
constexpr const char* kFaint = "#616e7c";

// Geometry, in pixels. The font is monospace: a character takes 0.6 of the font's size.
constexpr double kMargin = 16;
constexpr double kHeaderHeight = 58;
constexpr double kColumnHead = 40;
// Must hold two lines of text: SvgTimeline puts the title's baseline 15 pixels below the bar's top
// and the detail's 30 below.
constexpr double kBarHeight = 36;
constexpr double kBarGap = 6;
constexpr double kColumnGap = 14;
constexpr double kLegendHeight = 34;
constexpr double kTitleSize = 12;
constexpr double kDetailSize = 11;
constexpr double kMinColumn = 120;
constexpr double kMaxColumn = 360;
constexpr double kPixelsPerMs = 0.3;  // the wait: 1000 ms take 300 pixels
// Reached at 2000 ms. A longer wait gets a bar of the same length, while its texts still give the
// real figure.
constexpr double kMaxWait = 600;

struct Bar {
  std::string title;
  std::string detail;
  // Points at one of the colour literals above, so a bar can be copied or moved with nothing to
  // free.
  const char* fill = kQuiet;
};

struct Column {
  std::string heading;
  std::string time;  // its place in virtual time: "0 to 1000 ms", "at 1000 ms"
  std::vector<Bar> bars;
  // A placeholder until SvgTimeline has seen the column's texts and works out the real width.
  double width = kMinColumn;
  double waitMs = 0;  // the wait's column: drawn to scale with a time axis
};

// The wait's bar to scale, within reason.
double WaitWidth(const Column& column) { return std::min(column.waitMs * kPixelsPerMs, kMaxWait); }

// Works in one pass, so the ampersand of an entity it has just written is not escaped again. Tabs
// and line breaks become blanks too. The cast to unsigned char matters where char is signed:
// without it the bytes of a multibyte UTF-8 character would be negative, compare below 0x20 and be
// blanked.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters are not allowed in XML 1.0 text.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

// One decimal at most, and none when it is zero: 86.4 gives "86.4", 16 gives "16". The size test
// keeps size() - 2 from wrapping round.
std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  std::string text = buffer;
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

double TextWidth(const std::string& text, double size) {
  // UTF-8 continuation bytes take no room of their own.
  std::size_t characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return static_cast<double>(characters) * 0.6 * size;
}

// text cut to fit `room` pixels, with "..." where it was cut.
std::string Fitted(const std::string& text, double size, double room) {
  if (TextWidth(text, size) <= room) return text;
  // Room for the three dots is taken off first: 348 pixels at size 12 hold 48.3 characters, so 45
  // are kept. The maximum with zero matters because converting a negative double to an unsigned
  // type is undefined.
  const auto keep = static_cast<std::size_t>(std::max(0.0, room / (0.6 * size) - 3));
  std::string out = text.substr(0, std::min(keep, text.size()));
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
  // The cut counts bytes and may fall inside a multibyte character. Once the loop above has
  // removed the continuation bytes, the lead byte goes too, so no partial sequence reaches the
  // SVG. A complete multibyte character that ends exactly at the cut is dropped as well.
  if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80) != 0) out.pop_back();
  return out + "...";
}

// Gives the wait its own column when there was one, then a column of steps in a fixed order:
// socket, binding, registration, register reads, deregistration. The socket's bar is there in
// either case; a later step that was not tried adds no bar, so a probe that stopped early has a
// short column.
std::vector<Column> ProbeColumns(const ProbeView& probe, const std::string& at) {
  std::vector<Column> columns;
  if (probe.waitedMs > 0) {
    Column wait;
    wait.heading = "probe: wait";
    wait.time = "0 to " + std::to_string(probe.waitedMs) + " ms";
    wait.waitMs = static_cast<double>(probe.waitedMs);
    wait.bars.push_back(
        {"wait " + std::to_string(probe.waitedMs) + " ms", "before Card Services is asked", kWait});
    columns.push_back(std::move(wait));
  }
  Column steps;
  steps.heading = "probe: Card Services";
  steps.time = at;
  if (probe.socket.empty()) {
    steps.bars.push_back({"socket not found", probe.socketProblem, kFailed});
  } else {
    steps.bars.push_back({"socket " + SpacedPairs(probe.socket),
                          "\"Sckt\" of the active key", kCardServices});
  }
  if (probe.bindTried) {
    if (!probe.loaded) {
      steps.bars.push_back({"pcmcia.dll", "could not be loaded", kFailed});
    } else if (!probe.missingExports.empty()) {
      steps.bars.push_back(
          {"pcmcia.dll",
           "lacks " + Plural(probe.missingExports.size(), "entry point", "entry points"), kFailed});
    } else {
      steps.bars.push_back({"pcmcia.dll",
                            "bound, " + std::to_string(probe.lookups) + " entry points",
                            kCardServices});
    }
  }
  if (probe.registrationTried) {
    // A zero handle stands for a refused registration. If no error was recorded the detail stays
    // empty and the bar shows its title alone.
    if (probe.client != 0) {
      steps.bars.push_back(
          {"client registered", "handle " + HexNumber(probe.client), kCardServices});
    } else {
      steps.bars.push_back(
          {"client refused",
           probe.refusedWith ? "last error " + std::to_string(*probe.refusedWith) : "", kFailed});
    }
  }
  for (const RegisterRead& read : probe.registers) {
    // Room for "0x", five digits and the terminator; a value of 15 prints as "0x0f". snprintf
    // would shorten a longer value rather than write past the end.
    char value[8];
    std::snprintf(value, sizeof value, "0x%02llx", static_cast<unsigned long long>(read.value));
    steps.bars.push_back({read.label,
                          "offset " + std::to_string(read.offset) + ": " +
                              (read.ok ? std::string(value) : "access failed"),
                          read.ok ? kCardServices : kFailed});
  }
  if (probe.deregistered) {
    steps.bars.push_back({"client deregistered", "before the probe ended", kCardServices});
  }
  columns.push_back(std::move(steps));
  return columns;
}

std::vector<Column> LoaderColumns(const LoaderView& loader, const std::string& at) {
  std::vector<Column> columns;
  if (!loader.ran) {
    Column none;
    none.heading = "loader";
    none.time = at;
    none.bars.push_back({"no key walked", "the loader did not get as far", kFailed});
    columns.push_back(std::move(none));
    return columns;
  }
  // Passes count from 1. The children are scanned again for each pass, so bars keep the order of
  // loader.children within their column, and a child whose pass lies outside 1 to loader.passes is
  // not drawn.
  for (int pass = 1; pass <= loader.passes; ++pass) {
    Column column;
    column.heading = "pass " + std::to_string(pass);
    column.time = at;
    for (const Child& child : loader.children) {
      if (child.pass != pass) continue;
      const std::string order = child.order ? std::to_string(*child.order) : "none";
      if (child.library) {
        column.bars.push_back(
            {child.name + "  (order " + order + ")",
             "library " + child.Module() + ", " + child.Entry() + (child.released ? ", released" : ""),
             kLibrary});
      } else {
        const std::string params = child.Params()
                                       ? Plural(child.Params()->size(), "parameter", "parameters")
                                       : std::string("no parameters");
        column.bars.push_back({child.name + "  (order " + order + ")",
                               "device " + HexNumber(child.Handle()) + ", " + params, kDevice});
      }
    }
    // A pass without children keeps its column, so the pass numbers run on without a gap.
    if (column.bars.empty()) column.bars.push_back({"nothing started", "", kQuiet});
    columns.push_back(std::move(column));
  }
  if (!loader.notStarted.empty()) {
    Column skipped;
    skipped.heading = "did not start";
    skipped.time = "over all passes";
    for (const NotStarted& item : loader.notStarted) {
      skipped.bars.push_back({item.name, item.reason, kNotStarted});
    }
    columns.push_back(std::move(skipped));
  }
  return columns;
}

// The fill goes into the attribute unescaped, here and in Text, so pass only the colour constants.
void Rect(std::string& out, double x, double y, double width, double height, const char* fill) {
  out += "  <rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(width) +
         "\" height=\"" + Number(height) + "\" rx=\"4\" fill=\"" + fill + "\"/>\n";
}

// Escapes the text itself: callers hand it over raw, or entities would be escaped twice. y is the
// baseline, not the top.
void Text(std::string& out, double x, double y, double size, const char* fill,
          const std::string& text, bool bold = false) {
  out += "  <text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" font-size=\"" + Number(size) +
         "\" fill=\"" + fill + "\"" + (bold ? " font-weight=\"bold\"" : "") + ">" + Escaped(text) +
         "</text>\n";
}

}  // namespace

// Works in three stages: collect the columns, measure them, then write the SVG. Measuring has to
// come first because the opening svg element already carries the full width and height.
std::string SvgTimeline(const RunRecord& run, const Findings& findings) {
  const std::string at = "at " + std::to_string(findings.virtualMs) + " ms";
  std::vector<Column> columns;
  if (run.mode != Mode::Enum && findings.probe.ran) columns = ProbeColumns(findings.probe, at);
  for (Column& column : LoaderColumns(findings.loader, at)) columns.push_back(std::move(column));

  std::size_t rows = 0;
  for (Column& column : columns) {
    rows = std::max(rows, column.bars.size());
    double width = std::max(TextWidth(column.heading, kTitleSize), TextWidth(column.time, 11));
    for (const Bar& bar : column.bars) {
      width =
          std::max({width, TextWidth(bar.title, kTitleSize), TextWidth(bar.detail, kDetailSize)});
    }
    // The 16 pixels of padding exceed the 12 that drawing takes off again, so the text that set
    // the width is not cut. A 20-character title needs 144 pixels: the column becomes 160 wide and
    // leaves 148. Only texts that run into kMaxColumn get shortened.
    column.width = std::clamp(width + 16, kMinColumn, kMaxColumn);
    // Comes after the clamp so that the wait's column may pass kMaxColumn: 1500 ms need 450
    // pixels.
    if (column.waitMs > 0) column.width = std::max(column.width, WaitWidth(column));
  }

  const std::string title = std::string("vexamf-sim ") + ModeName(run.mode) + " " + run.key;
  double width = kMargin;
  for (const Column& column : columns) width += column.width + kColumnGap;
  // The sum holds a gap after each column; the last one is swapped for the right margin. Title and
  // outcome are drawn uncut, so the picture widens to hold them. The floor of 560 also covers a
  // run without columns.
  width = std::max({width - kColumnGap + kMargin, TextWidth(title, 15) + 2 * kMargin,
                    TextWidth(findings.outcome, kTitleSize) + 2 * kMargin, 560.0});
  const double top = kHeaderHeight + kColumnHead;
  // The tallest column decides. Three rows end at 98 + 3 * 42 = 224, which makes the picture 274
  // high with legend and margin.
  const double barsBottom = top + static_cast<double>(rows) * (kBarHeight + kBarGap);
  const double height = std::ceil(barsBottom + kLegendHeight + kMargin);
  width = std::ceil(width);  // whole pixels, as a renderer gives them

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + Number(width) +
         "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " +
         Number(height) + "\" font-family=\"DejaVu Sans Mono, monospace\">\n";
  out += "  <title>" + Escaped(title) + "</title>\n";
  out += "  <rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  Text(out, kMargin, 24, 15, kInk, title, true);
  Text(out, kMargin, 44, kTitleSize, run.result ? kInk : kFailed, findings.outcome);

  // Advances by the same steps as the width sum above; change both together or columns run off the
  // picture.
  double x = kMargin;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const Column& column = columns[c];
    if (c != 0) {
      const double line = x - kColumnGap / 2;
      out += "  <line x1=\"" + Number(line) + "\" y1=\"" + Number(kHeaderHeight) + "\" x2=\"" +
             Number(line) + "\" y2=\"" + Number(barsBottom) +
             "\" stroke=\"#cbd2d9\" stroke-dasharray=\"3,3\"/>\n";
    }
    Text(out, x, kHeaderHeight + 14, kTitleSize, kInk, column.heading, true);
    Text(out, x, kHeaderHeight + 30, 11, kFaint, column.time);
    double y = top;
    for (const Bar& bar : column.bars) {
      // The wait's bar is to scale: its length is its share of the virtual time.
      const double barWidth = column.waitMs > 0 ? WaitWidth(column) : column.width;
      // SVG paints in document order, so the bar must be written before its texts.
      Rect(out, x, y, barWidth, kBarHeight, bar.fill);
      // Fitted to the column, not the bar: a wait of 100 ms has a bar of 30 pixels, and its title
      // runs on past the end. Cutting comes before Text escapes, so an entity is not cut in half.
      Text(out, x + 6, y + 15, kTitleSize, kInk, Fitted(bar.title, kTitleSize, column.width - 12),
           true);
      if (!bar.detail.empty()) {
        Text(out, x + 6, y + 30, kDetailSize, kInk,
             Fitted(bar.detail, kDetailSize, column.width - 12));
      }
      y += kBarHeight + kBarGap;
    }
    x += column.width + kColumnGap;
  }

  const struct {
    const char* fill;
    const char* label;
  } legend[] = {{kWait, "wait"},       {kCardServices, "Card Services"}, {kDevice, "device"},
                {kLibrary, "library"}, {kNotStarted, "did not start"},   {kFailed, "failed"}};
  // The entries run from 16 to about 549 pixels, within the minimum width of 560, which is why the
  // width calculation leaves the legend out. Check this sum when adding an entry or lengthening a
  // label.
  double lx = kMargin;
  const double ly = barsBottom + 14;
  for (const auto& item : legend) {
    Rect(out, lx, ly, 14, 14, item.fill);
    Text(out, lx + 20, ly + 12, 11, kFaint, item.label);
    // Square and space take 20 pixels, then the label, then 18 before the next entry: "wait" moves
    // on by 64.4.
    lx += 20 + TextWidth(item.label, 11) + 18;
  }
  out += "</svg>\n";
  return out;
}

}  // namespace sim
