// Map: Lines (plain text, wrapped to the style's width with a hanging indent, then coloured a
// line at a time, so that colour never counts towards the width; the lines a report has one of for
// each child made in place where it can write them as they are); one function per section of the
// report.
#include "sim/report/text_report.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ostream>
#include <string_view>

#include "sim/findings/call_log_view.h"
#include "sim/text/text_buffer.h"
#include "sim/text/value_digests.h"
#include "sim/text/value_text.h"

namespace sim {
namespace {

constexpr std::size_t kNameColumn = 16;  // a subkey name holds at most 15 characters

// The digits of number in decimal.
std::size_t NumberLength(std::size_t number) {
  std::size_t digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return digits;
}

// The printed report; every line goes through Add, which wraps it.
class Lines {
 public:
  // Into `stream`, in pieces as the report is made, when one is given; else kept for Take.
  Lines(const TextStyle& style, std::ostream* stream)
      : style_(style), stream_(stream), asItIs_(style.Width() == 0 && !style.Colour()) {}
  ~Lines() { Pass(0); }

  enum class Tone { Plain, Heading, Good, Warn, Bad, Dim };

  // text: one logical line; continuation lines start with `indent` spaces.
  void Add(const std::string& text, std::size_t indent, Tone tone = Tone::Plain) {
    if (style_.Width() == 0 && IsPlainAscii(text)) {  // into a pipe or a file: the line as it is
      Emit(text, tone);
      return;
    }
    std::string rest = Printable(text);  // whatever an input file put in it
    if (style_.Width() == 0) {
      Emit(rest, tone);
      return;
    }
    bool first = true;
    while (true) {
      const std::size_t lead = first ? 0 : indent;
      const std::size_t room = style_.Width() - lead;
      std::string piece;
      if (rest.size() <= room) {
        piece = rest;
        rest.clear();
      } else {
        std::size_t cut = rest.rfind(' ', room);
        if (cut == std::string::npos || cut <= (first ? indent : 0)) cut = room;
        piece = rest.substr(0, cut);
        rest = rest.substr(cut);
        rest.erase(0, rest.find_first_not_of(' '));
      }
      Emit(std::string(lead, ' ') + piece, tone);
      first = false;
      if (rest.empty()) break;
    }
  }
  void Blank() {
    out_ += '\n';
    Pass(kPiece);
  }

  // A line made in place at the end of the report, then ended by End (or EndAsItIs): a plain line
  // into a pipe or a file stays where it was made, with no copy of its own; any other goes through
  // Add. The pieces are appended to what Begin returns.
  TextBuffer& Begin() {
    lineAt_ = out_.size();
    return out_;
  }
  std::size_t Column() const { return out_.size() - lineAt_; }  // of the line begun
  void End(std::size_t indent, Tone tone = Tone::Plain) {
    if (!EndAsItIs()) Add(TakeLine(), indent, tone);
  }
  // Whether the line begun was ended as it is; else it is still there for TakeLine.
  bool EndAsItIs() {
    if (!asItIs_ || !IsPlainAscii(out_.View(lineAt_))) return false;
    out_ += '\n';
    Pass(kPiece);
    return true;
  }
  std::string TakeLine() {
    std::string line(out_.View(lineAt_));
    out_.resize(lineAt_);
    return line;
  }

  void Heading(const std::string& text) {
    Blank();
    Add(text, 2, Tone::Heading);
  }
  std::string Take() { return out_.Take(); }  // the report, once it is complete
  bool FullValues() const { return style_.FullValues(); }
  ValueDigests& Digests() { return digests_; }  // of the long values it shows
  bool Fits(std::size_t columns) const { return style_.Width() == 0 || columns <= style_.Width(); }

 private:
  void Emit(std::string_view line, Tone tone) {
    if (!style_.Colour()) tone = Tone::Plain;  // the line as it is, without a coloured copy
    switch (tone) {
      case Tone::Plain:
        out_ += line;
        break;
      case Tone::Heading:
        out_ += style_.Heading(std::string(line));
        break;
      case Tone::Good:
        out_ += style_.Good(std::string(line));
        break;
      case Tone::Warn:
        out_ += style_.Warn(std::string(line));
        break;
      case Tone::Bad:
        out_ += style_.Bad(std::string(line));
        break;
      case Tone::Dim:
        out_ += style_.Dim(std::string(line));
        break;
    }
    out_ += '\n';
    Pass(kPiece);
  }

  // What is held handed to the stream once it is `least` bytes or more: a report of many children
  // is never held whole.
  void Pass(std::size_t least) {
    if (stream_ == nullptr || out_.size() < least || out_.empty()) return;
    stream_->write(out_.data(), static_cast<std::streamsize>(out_.size()));
    out_.clear();
  }
  static constexpr std::size_t kPiece = std::size_t{64} << 10;

  const TextStyle& style_;
  std::ostream* stream_;
  const bool asItIs_;  // no wrapping and no colour: a plain line is written as it is
  TextBuffer out_;
  std::size_t lineAt_ = 0;  // where the line begun starts in out_
  ValueDigests digests_;
};

using Tone = Lines::Tone;

// "card.reg:30: Modem": where a registry file declared what a line names.
std::string Cited(const Origin& origin, const std::string& name) {
  return origin.file + ":" + std::to_string(origin.line) + ": " + name;
}

std::string TeardownSummary(const RunRecord& run, const TeardownView& teardown) {
  if (!run.result) return "Nothing to tear down: no list was returned.";
  if (!teardown.called)
    return "Deinit was not called (deinit = false): the list and its devices stay.";
  return "Deinit stopped " + Plural(teardown.stops.size(), "device", "devices") +
         (run.deactivateGiven ? "" : " (Enum was given no deactivate operation)") +
         " and freed the list (result " + std::to_string(teardown.result) + ").";
}

void OutcomeSection(Lines& out, const RunRecord& run, const Findings& findings) {
  out.Heading("Outcome");
  out.Add("  " + findings.outcome, 4, run.result ? Tone::Good : Tone::Bad);
  if (run.result) out.Add("  " + TeardownSummary(run, findings.teardown), 4);
}

// A long value shows its first kShownValueBytes, its size and its digest, unless whole values are
// asked for: a report stays in proportion to the registry it describes, not to the bytes a long
// list of parameters repeats.
constexpr std::size_t kShownValueBytes = 64;

// The data as ParamLines shows it, appended to line.
void AppendShownData(TextBuffer& line, const Param& param, bool whole, ValueDigests& digests) {
  if (whole || !IsLongValue(param.data)) {
    AppendDataText(line, param.type, param.data);
    return;
  }
  const std::vector<std::uint8_t> head(param.data.begin(), param.data.begin() + kShownValueBytes);
  line += DataText(param.type, head);
  line += " ... (";
  line.Number(param.data.size());
  line += " bytes in all, sha256 ";
  line += digests.Of(param.data);
  line += "; --full-values shows them)";
}

// text, then blanks up to width.
void AppendPadded(TextBuffer& out, std::string_view text, std::size_t width) {
  out += text;
  if (text.size() < width) out.Blanks(width - text.size());
}

// A line for each value, each made in place (a report of many children has a line like these for
// each of their values).
void ParamLines(Lines& out, const std::vector<Param>& params) {
  std::size_t nameWidth = 0;
  for (const Param& param : params) nameWidth = std::max(nameWidth, param.name.size());
  nameWidth = std::min<std::size_t>(nameWidth, 20);
  for (const Param& param : params) {
    TextBuffer& line = out.Begin();
    line.Blanks(9);
    AppendPadded(line, param.name.empty() ? std::string_view("(unnamed)") : param.name,
                 nameWidth);
    line += "  ";
    const std::string_view known = KnownTypeName(param.type);
    AppendPadded(line, known.empty() ? std::string_view(TypeName(param.type)) : known, 9);
    const std::size_t sizeAt = out.Column();
    line.Number(param.size);
    line += param.size == 1 ? " byte " : " bytes ";
    if (out.Column() - sizeAt < 10) line.Blanks(10 - (out.Column() - sizeAt));
    const std::size_t dataAt = out.Column();
    AppendShownData(line, param, out.FullValues(), out.Digests());
    if (out.Fits(out.Column())) {
      out.End(std::min<std::size_t>(dataAt, 40));
    } else {  // a long path or string reads better whole, below its name
      std::string text = out.TakeLine();
      const std::string data = "           " + text.substr(dataAt);
      text.resize(text.find_last_not_of(' ', dataAt - 1) + 1);
      out.Add(text, 11);
      out.Add(data, 13);
    }
  }
}

// path is parent\name.
bool IsSubkeyPath(std::string_view path, std::string_view parent, std::string_view name) {
  return path.size() == parent.size() + 1 + name.size() && path.substr(0, parent.size()) == parent &&
         path[parent.size()] == '\\' && path.substr(parent.size() + 1) == name;
}

void ChildrenSection(Lines& out, const LoaderView& loader) {
  if (!loader.ran) {
    out.Heading("Children");
    out.Add("  none: the loader did not get as far as walking a key", 4, Tone::Dim);
    return;
  }
  out.Heading("Children in start order (" +
              Plural(static_cast<std::size_t>(loader.passes), "pass", "passes") + " over " +
              (loader.key.empty() ? "the HKEY_LOCAL_MACHINE root" : loader.key) + ")");
  if (loader.children.empty()) out.Add("  none started", 4, Tone::Dim);
  std::size_t number = 0;
  for (const Child& child : loader.children) {
    TextBuffer* line = &out.Begin();
    const std::size_t digits = NumberLength(++number);
    if (digits < 3) line->Blanks(3 - digits);
    line->Number(number);
    *line += ". ";
    *line += child.name;
    if (child.name.size() < kNameColumn) line->Blanks(kNameColumn - child.name.size());
    *line += "pass ";
    line->Number(child.pass);
    *line += ", order ";
    if (child.order) {
      line->Number(*child.order);
    } else {
      *line += "none";
    }
    *line += child.library ? ", library" : ", device";
    if (!child.DeviceName().empty()) {
      *line += ' ';
      *line += child.DeviceName();
    }
    out.End(7, Tone::Good);
    if (!IsSubkeyPath(child.Key(), loader.key, child.name)) out.Add("       key " + child.Key(), 11);
    if (child.origin) {
      line = &out.Begin();
      line->Blanks(7);
      *line += child.origin->file;
      *line += ':';
      line->Number(child.origin->line);
      *line += ": ";
      *line += child.name;
      out.End(9, Tone::Dim);
    }
    line = &out.Begin();
    line->Blanks(7);
    if (child.library) {
      *line += child.Module();
      *line += ", entry ";
      *line += child.Entry();
      *line += ", loaded with ";
      *line += child.Via();
      *line += child.released ? "; released after the entry returned" : "; stays loaded";
      out.End(9);
      continue;
    }
    // The parameters show among the active key's values, where the device manager wrote them.
    *line += "handle ";
    line->Hex(child.Handle());
    *line += ", ";
    if (child.Params()) {
      *line += Plural(child.Params()->size(), "parameter", "parameters");
    } else {
      *line += "started without parameters";
    }
    *line += "; ";
    *line += child.Module();
    *line += " loaded with ";
    *line += child.Via();
    *line += ", ";
    *line += child.Entry();
    *line += " returned ";
    line->Hex(child.InitResult());
    out.End(9);
    line = &out.Begin();
    line->Blanks(7);
    *line += "active key ";
    *line += child.ActiveKey();
    *line += ':';
    out.End(9);
    ParamLines(out, child.ActiveValues());
  }
}

// A reason a knob of the scenario made says so, as the JSON's "cause" does.
std::string Labelled(const std::string& reason, Cause cause) {
  return cause == Cause::Scenario ? reason + " (scenario)" : reason;
}

// insert: the card's own driver, started by the device manager from the card's key.
void CardSection(Lines& out, const RunRecord& run, const ParentView& parent) {
  if (!parent.tried) return;
  out.Heading("Card in socket " + std::to_string(run.socket) + ", function " +
              std::to_string(run.function));
  if (!parent.started) {
    out.Add("  " + Pad(parent.name, kNameColumn) + "  did not start: " +
                Labelled(parent.reason, parent.cause),
            kNameColumn + 4, Tone::Bad);
    if (parent.origin) {
      out.Add(std::string(kNameColumn + 4, ' ') +
                  Cited(*parent.origin, parent.originValue.empty()
                                            ? parent.name
                                            : Quoted(parent.originValue)),
              kNameColumn + 6, Tone::Dim);
    }
    if (!parent.initCalled) return;
  } else {
    out.Add("  " + Pad(parent.name, kNameColumn) + "device" +
                (parent.deviceName.empty() ? "" : " " + parent.deviceName),
            7, Tone::Good);
    if (parent.origin) out.Add("       " + Cited(*parent.origin, parent.name), 9, Tone::Dim);
  }
  out.Add("       handle " + HexNumber(parent.handle) + "; " + parent.module + " loaded with " +
              parent.via + ", " + parent.entry + " returned " + HexNumber(parent.initResult),
          9);
  out.Add("       active key " + parent.activeKey + ":", 9);
  ParamLines(out, parent.activeValues);
  if (parent.stopped) {
    out.Add("       stopped at the end" +
                (parent.deinit.empty() ? std::string(": no deinit entry called")
                                       : ": " + parent.deinit + " called"),
            9);
  }
}

void NotStartedSection(Lines& out, const LoaderView& loader) {
  if (!loader.ran) return;
  out.Heading("Did not start");
  if (loader.notStarted.empty()) out.Add("  every subkey started", 4, Tone::Dim);
  for (const NotStarted& skipped : loader.notStarted) {
    const std::string reason = Labelled(skipped.reason, skipped.cause);
    if (skipped.name.size() < kNameColumn) {
      out.Add("  " + Pad(skipped.name, kNameColumn) + "  " + reason, kNameColumn + 4, Tone::Warn);
    } else {
      out.Add("  " + skipped.name, 4, Tone::Warn);
      out.Add(std::string(kNameColumn + 4, ' ') + reason, kNameColumn + 4, Tone::Warn);
    }
    if (skipped.origin) {
      out.Add(std::string(kNameColumn + 4, ' ') + Cited(*skipped.origin, skipped.name),
              kNameColumn + 6, Tone::Dim);
    }
  }
}

constexpr std::size_t kProbeColumn = 17;

std::string Label(const std::string& label) { return "  " + Pad(label, kProbeColumn - 2); }

std::string CardServicesText(const ProbeView& probe) {
  if (!probe.bindTried) return "not bound: the probe ended before";
  if (!probe.loaded && probe.notInImage) {
    return "pcmcia.dll could not be loaded: the image does not list it";
  }
  if (!probe.loaded) return "pcmcia.dll could not be loaded";
  if (!probe.missingExports.empty()) {
    std::string names;
    for (const std::string& name : probe.missingExports)
      names += (names.empty() ? "" : ", ") + name;
    return "pcmcia.dll lacks " + std::to_string(probe.missingExports.size()) + " of " +
           std::to_string(probe.lookups) + " entry points (" + names + ")" +
           (probe.released ? "; released again" : "");
  }
  return "pcmcia.dll bound, " + std::to_string(probe.lookups) + " entry points found";
}

std::string ClientText(const ProbeView& probe) {
  if (!probe.registrationTried) return "not registered: the probe ended before";
  if (probe.client != 0) {
    return "registered, handle " + HexNumber(probe.client) +
           (probe.deregistered ? "; deregistered before the probe ended" : "");
  }
  return "refused" +
         (probe.refusedWith ? ", last error " + std::to_string(*probe.refusedWith) : std::string());
}

void ProbeSection(Lines& out, const RunRecord& run, const ProbeView& probe) {
  out.Heading("Probe");
  if (run.mode == Mode::Enum) {
    out.Add("  not run: Enum runs only the loader", 4, Tone::Dim);
    return;
  }
  if (!probe.ran) {
    out.Add(run.mode == Mode::Insert && !run.result && run.activeKey.empty()
                ? "  not run: the card's driver did not start"
                : "  not run: Init stopped before it",
            4, Tone::Dim);
    return;
  }
  out.Add(Label("wait") + std::to_string(probe.waitedMs) + " ms", kProbeColumn);
  const std::string socket = SpacedPairs(probe.socket);
  out.Add(Label("socket") + (socket.empty() ? "not found: " + probe.socketProblem : socket),
          kProbeColumn, socket.empty() ? Tone::Bad : Tone::Plain);
  for (const std::string& text : probe.debug) {
    out.Add(Label("debug output") + Quoted(text), kProbeColumn, Tone::Dim);
  }
  const bool bound = probe.loaded && probe.missingExports.empty();
  out.Add(Label("Card Services") + CardServicesText(probe), kProbeColumn,
          bound ? Tone::Plain : Tone::Bad);
  out.Add(Label("client") + ClientText(probe), kProbeColumn,
          probe.registrationTried && probe.client == 0 ? Tone::Bad : Tone::Plain);
  if (probe.registers.empty()) out.Add(Label("registers") + "none read", kProbeColumn, Tone::Dim);
  for (std::size_t i = 0; i < probe.registers.size(); ++i) {
    const RegisterRead& read = probe.registers[i];
    char value[8];
    std::snprintf(value, sizeof value, "0x%02llx", static_cast<unsigned long long>(read.value));
    out.Add(Label(i == 0 ? "registers" : "") + Pad(read.label, 13) + "offset " +
                Pad(std::to_string(read.offset), 4) + value +
                (read.ok ? "" : std::string("  access failed: ") + value +
                                    " is the value the driver kept"),
            kProbeColumn, read.ok ? Tone::Plain : Tone::Warn);
  }
  // Without register reads the trace texts are what tells where the probe ended.
  if (probe.registers.empty()) {
    for (std::size_t i = 0; i < probe.traces.size(); ++i) {
      const ProbeView::Trace& trace = probe.traces[i];
      out.Add(Label(i == 0 ? "trace" : "") + Quoted(trace.text) +
                  (trace.value ? " with " + std::to_string(*trace.value) : std::string()),
              kProbeColumn);
    }
  }
}

void TeardownSection(Lines& out, const RunRecord& run, const TeardownView& teardown) {
  out.Heading("Teardown");
  if (!teardown.called) {
    out.Add("  " + TeardownSummary(run, teardown), 4, Tone::Dim);
  } else {
    out.Add(teardown.stops.empty() ? std::string("  Deinit stopped nothing")
                                   : "  Deinit stopped, last first:",
            4);
    for (const Stop& stop : teardown.stops) {  // a line made in place for each
      TextBuffer& line = out.Begin();
      line.Blanks(4);
      line.Hex(stop.handle);
      if (out.Column() < 11) line.Blanks(11 - out.Column());  // the handle padded to 7
      line += ' ';
      line += stop.Key().empty() ? std::string_view("(not a started device)") : stop.Key();
      if (!stop.deinit.empty()) {
        line += ", ";
        line += stop.deinit;
        line += " called";
      }
      out.End(12);
    }
    out.Add("  then freed the list: result " + std::to_string(teardown.result), 4);
  }
  if (!teardown.stillLoaded.empty()) {
    std::string names;
    for (const std::string& name : teardown.stillLoaded)
      names += (names.empty() ? "" : ", ") + name;
    out.Add("  Child libraries still loaded: " + names, 4);
  }
  if (teardown.clientsRegistered != 0) {
    out.Add(
        "  Card Services clients still registered: " + std::to_string(teardown.clientsRegistered),
        4);
  }
}

void FaultSection(Lines& out, const Findings& findings) {
  if (findings.faults.empty()) return;
  out.Heading("Faults");
  for (const FaultView& fault : findings.faults) {
    out.Add("  " + fault.op + " call " + std::to_string(fault.at) + " gives " +
                std::to_string(fault.result) + ": " + (fault.fired ? "fired" : "never reached"),
            4, fault.fired ? Tone::Plain : Tone::Warn);
  }
}

void WarningSection(Lines& out, const Findings& findings) {
  if (findings.warnings.empty()) return;
  out.Heading("Warnings");
  for (const Diagnostic& w : findings.warnings) {
    std::string where = w.where.file.str();
    if (w.where.line > 0) where += ":" + std::to_string(w.where.line);
    out.Add("  " + where + ": " + w.message + " [-W" + w.name + "]", 4, Tone::Warn);
  }
}

std::string Names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Which libraries the run took to exist, and on what grounds.
void ImageSection(Lines& out, const LibrariesView& libraries) {
  if (libraries.found.empty() && libraries.notInImage.empty()) return;
  out.Heading("Image");
  if (!libraries.imageGiven) {
    out.Add("  assumed in the image: " + Names(libraries.found) + "; give --image to check", 4,
            Tone::Warn);
    return;
  }
  if (!libraries.found.empty()) out.Add("  in the image: " + Names(libraries.found), 4);
  if (!libraries.notInImage.empty()) {
    out.Add("  not in the image: " + Names(libraries.notInImage), 4, Tone::Bad);
  }
}

void ResourceSection(Lines& out, const Findings& findings) {
  out.Heading("At the end");
  out.Add("  heap: " + Plural(findings.liveBlocks, "block", "blocks") + " (" +
              Plural(findings.liveBytes, "byte", "bytes") + ") live; " +
              Plural(findings.allocations, "allocation", "allocations") + ", " +
              std::to_string(findings.failedAllocations) + " failed",
          4);
  out.Add("  registry keys open: " + std::to_string(findings.openKeys) +
              "; virtual time: " + std::to_string(findings.virtualMs) + " ms",
          4);
}

void Report(Lines& out, const RunRecord& run, const Findings& findings) {
  const ParentView& parent = findings.parent;
  if (parent.tried && !parent.started) {  // what a platform engineer must fix comes first
    out.Add("vexamf-sim insert " + run.key + ": the card's driver did not start: " +
                Labelled(parent.reason, parent.cause) +
                (parent.origin ? " (" + parent.origin->file + ":" +
                                     std::to_string(parent.origin->line) + ")"
                               : std::string()),
            4, Tone::Bad);
  } else {
    // A run that started nothing says so at once, whatever the exit status (a context with no
    // device in it is still a context: see Outcome).
    const bool nothingStarted = findings.loader.children.empty();
    out.Add(std::string("vexamf-sim ") + ModeName(run.mode) + " " + run.key +
                (nothingStarted ? ": nothing started" : ""),
            4, Tone::Heading);
  }
  CardSection(out, run, parent);
  OutcomeSection(out, run, findings);
  ChildrenSection(out, findings.loader);
  NotStartedSection(out, findings.loader);
  ProbeSection(out, run, findings.probe);
  TeardownSection(out, run, findings.teardown);
  FaultSection(out, findings);
  WarningSection(out, findings);
  ImageSection(out, findings.libraries);
  ResourceSection(out, findings);
}

}  // namespace

std::string TextReport(const RunRecord& run, const Findings& findings, const TextStyle& style) {
  Lines out(style, nullptr);
  Report(out, run, findings);
  return out.Take();
}

void WriteTextReport(std::ostream& stream, const RunRecord& run, const Findings& findings,
                     const TextStyle& style) {
  Lines out(style, &stream);
  Report(out, run, findings);
}

}  // namespace sim
