// Map: the flags every command shares, then the commands (their knobs: knob_options.h); after
// parsing, the scenario each describes. A mistyped command or option gets a suggestion.
#include "sim/input/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <iterator>
#include <utility>

#include "sim/diagnostics/catalogue.h"
#include "sim/input/help_text.h"
#include "sim/input/knob_options.h"
#include "sim/input/platform_ops.h"
#include "sim/input/scenario_file.h"
#include "sim/text/ascii.h"
#include "sim/text/join.h"
#include "sim/text/printable.h"
#include "sim/text/suggest.h"

namespace sim {
namespace {

// --strict, -Wno-NAME and --encoding: every command that imports files takes them.
struct DiagnosticArgs {
  // One entry for each -W given, without the "-W" itself: -Wno-equal-orders leaves
  // "no-equal-orders". TakeDiagnosticArgs checks the names after the parse, not the parser.
  std::vector<std::string> switches;   // -W values
  std::vector<std::string> encodings;  // ENC, or FILE=ENC
};

// The encodings' names, those of other tools among them ("latin1" is read as Windows-1252, as
// the web's encoding standard reads it: the same letters, and more of them).
const std::vector<std::pair<std::string, regfile::Encoding>>& EncodingNames() {
  // Built once, on the first call. The names must stay in lower case, because EncodingNamed
  // compares them with text that has gone through FoldCase.
  static const std::vector<std::pair<std::string, regfile::Encoding>> names = {
      {"utf-8", regfile::Encoding::Utf8},
      {"utf8", regfile::Encoding::Utf8},
      {"windows-1252", regfile::Encoding::Windows1252},
      {"cp1252", regfile::Encoding::Windows1252},
      {"latin1", regfile::Encoding::Windows1252},
      {"iso-8859-1", regfile::Encoding::Windows1252},
      {"utf-16le", regfile::Encoding::Utf16Le},
      {"utf16le", regfile::Encoding::Utf16Le},
  };
  return names;
}

// Finds the encoding for a name in any letter case, or throws the usage error that lists what is
// accepted. The message quotes the name as typed, not as folded.
regfile::Encoding EncodingNamed(const std::string& given) {
  const std::string name = FoldCase(given);
  std::vector<std::string> known;
  for (const auto& [known_name, encoding] : EncodingNames()) {
    if (known_name == name) return encoding;
    // Gathered along the way for the suggestion: Closest is reached only when no name matched, and
    // by then the list holds the whole table.
    known.push_back(known_name);
  }
  const std::string closest = Closest(name, known);
  throw CLI::ValidationError("--encoding",
                             "unknown encoding '" + given + "'" +
                                 (closest.empty() ? "" : "; did you mean '" + closest + "'?") +
                                 "; expected utf-8, windows-1252 (cp1252, latin1) or utf-16le, or "
                                 "FILE=ENCODING for one file");
}

// The parser keeps references to out and args and writes through them during the parse, so both
// must outlive it. One DiagnosticArgs serves every command, which works because a command line has
// exactly one command.
void DiagnosticFlags(CLI::App& command, Invocation& out, DiagnosticArgs& args) {
  command.add_flag("--strict", out.strict,
                   "exit 4 when an [expect] expectation fails, after any warning, any child "
                   "that did not start and is not expected not to, or any knob or fault that "
                   "matched nothing; each cause on stderr");
  // A vector option would otherwise go on taking the words after its value, so a scenario or
  // registry file following -W would be read as another switch. With extra arguments off, each -W
  // takes one value and can be given again.
  command
      .add_option(
          "-W", args.switches,
          "no-NAME switches the warning NAME off; override switches on the one off unless asked")
      ->allow_extra_args(false)
      ->type_name("no-NAME");
  command
      .add_option("--encoding", args.encodings,
                  "read the registry files (FILE= one of them, or a file it includes) as "
                  "utf-8, windows-1252 (cp1252, latin1) or utf-16le, whatever their byte-order "
                  "mark says")
      ->allow_extra_args(false)
      ->type_name("[FILE=]ENCODING");
}

void TakeDiagnosticArgs(const DiagnosticArgs& args, Invocation& out) {
  // The set starts with the warnings that are off by default, and the switches then act on it in
  // the order given, so of two that concern the same name the last one decides.
  out.disabledWarnings = WarningsOffUnlessAsked();
  for (const std::string& value : args.switches) {
    if (IsOffUnlessAsked(value)) {  // -Woverride
      out.disabledWarnings.erase(value);
      continue;
    }
    // rfind with position 0 is a test for a prefix: "no-equal-orders" gives "equal-orders", while
    // "equal-order" gives an empty name, which is then looked up and refused like an unknown one.
    const std::string name = value.rfind("no-", 0) == 0 ? value.substr(3) : std::string();
    if (!IsWarningName(name)) {
      std::vector<std::string> names;
      for (const WarningKind& kind : WarningCatalogue()) names.emplace_back(kind.name);
      // "-Wno-equal-orders", or "-Wequal-order" without the "no-".
      std::string closest = Closest(name.empty() ? value : name, names);
      // With no near name found, a value that is itself a warning's name lacks only the "no-", so
      // it is offered as it stands.
      if (closest.empty() && name.empty() && IsWarningName(value)) closest = value;
      throw CLI::ValidationError(
          "-W", "expected -Wno-NAME (or -Woverride) with NAME one of " + WarningNames() +
                    ", got -W" + value +
                    (closest.empty() ? "" : "; did you mean -Wno-" + closest + "?"));
    }
    out.disabledWarnings.insert(name);
  }
  for (const std::string& value : args.encodings) {
    // The last '=' divides file from encoding, so the file's own name may contain one:
    // "a=b.reg=utf-8" sets utf-8 for "a=b.reg".
    const std::size_t equals = value.rfind('=');
    if (equals == std::string::npos) {
      // Without a file name the value holds for the whole run. When several are given the last one
      // stays, as it does for two values naming the same file.
      out.encoding = EncodingNamed(value);
    } else if (equals == 0) {
      throw CLI::ValidationError("--encoding", "expected FILE=ENCODING, got '" + value + "'");
    } else {
      out.fileEncodings[value.substr(0, equals)] = EncodingNamed(value.substr(equals + 1));
    }
  }
}

// -U, -I and --strings: every command that reads platform files takes them (-D is a knob).
void PreprocessorFlags(CLI::App& command, Invocation& out) {
  Repeated(command, "-U,--undefine", "NAME", out.undefines,
           "remove NAME from the defines and the environment");
  Repeated(command, "-I,--include-dir", "DIR", out.includeDirs,
           "look for an #include here when it is not beside the including file (in order)");
  Repeated(command, "--strings", "DIR", out.stringDirs,
           "read the LOC_ strings of the locale from the .str files here");
}

// Flags that exclude each other are all accepted here; TakeParsed refuses the bad pairs once every
// value is known. The sweep command does not call this and declares its own --json and --driver.
void OutputFlags(CLI::App& command, Invocation& out) {
  command.add_flag("--json", out.json, "print the JSON report instead of the text report");
  command.add_flag("--calls", out.calls, "add the whole call log (\"calls\" in JSON)");
  command.add_flag("--full-values", out.fullValues,
                   "show values longer than 256 bytes whole in the text report (else their "
                   "first 64 bytes, their size and their SHA-256)");
  command.add_flag("--brief", out.brief,
                   "one line per child instead of the report: name, pass, order, kind, device "
                   "name or why it did not start");
  // An empty out.svg already means that no picture was asked for, so an empty file name could not
  // be told apart from a missing option.
  NotEmpty(command
               .add_option("--svg", out.svg,
                           "also draw the run's start as a timeline into FILE (SVG); '-': to "
                           "standard output, in place of the report")
               ->type_name("FILE"),
           "a file name");
  command
      .add_option(
          "--driver", out.driver,
          "the driver library to load (default: $VEXAMF_SIM_DRIVER, then the installed one)")
      ->type_name("PATH");
}

// For a parse error: what the user most likely meant by the word the parser refused, as a line
// "vexamf-sim: did you mean ...?", or "".
std::string Suggestion(CLI::App& app, int argc, char** argv) {
  // Works from the raw arguments, since the parse has failed: first the command word is checked,
  // and only if that is known are the options after it compared with the ones the command
  // declares.
  if (argc < 2) return "";
  std::vector<std::string> commands;
  CLI::App* command = nullptr;
  // The empty filter asks CLI11 for every declared command. Called with no argument,
  // get_subcommands would give only those already parsed.
  for (CLI::App* sub : app.get_subcommands({})) {
    commands.push_back(sub->get_name());
    if (sub->get_name() == argv[1]) command = sub;
  }
  const std::string first = argv[1];
  // DeclareCommands declares every command when the first word names none, so the list is complete
  // in this case.
  if (command == nullptr) {
    // An option in the command's place gets no suggestion, and the parser's own message stands.
    if (first.empty() || first[0] == '-') return "";
    const std::string closest = Closest(first, commands);
    // This line is returned even without a near name. ShowUsageError looks for the words "is not a
    // command" in it to drop the parser's message, so the two texts must change together.
    return "vexamf-sim: '" + first + "' is not a command (" + Join(commands) + ")" +
           (closest.empty() ? "" : "; did you mean '" + closest + "'?") + "\n";
  }
  std::vector<std::string> options;
  // CLI11 keeps the names without their dashes; they are put back so that the words of the command
  // line can be compared directly.
  for (const CLI::Option* option : command->get_options()) {
    for (const std::string& name : option->get_lnames()) options.push_back("--" + name);
    for (const std::string& name : option->get_snames()) options.push_back("-" + name);
  }
  // Starts after the program's name and the command. The first unknown option that has a near name
  // is reported; unknown ones without a near name are passed over.
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    // What follows "--" is positional, so it cannot be a mistyped option.
    if (word == "--") break;
    if (word.size() < 2 || word[0] != '-') continue;
    // Only the name is compared: "--strct=1" becomes "--strct". With no '=' the whole word is
    // kept.
    word = word.substr(0, word.find('='));
    if (std::find(options.begin(), options.end(), word) != options.end()) continue;
    const std::string closest = Closest(word, options);
    if (!closest.empty()) return "vexamf-sim: did you mean '" + closest + "'?\n";
  }
  return "";
}

// "RegOpenKeyEx,AllocBlock": each one an operation a fault can be injected into.
std::vector<std::string> OperationList(const std::string& text) {
  std::vector<std::string> ops;
  // An empty text gives an empty list, which means every operation. Using <= rather than < makes a
  // trailing comma count: "RegOpenKeyEx," has 13 characters, so the second round starts at 13 and
  // hands the empty piece after the comma to the check as well.
  for (std::size_t from = 0; from <= text.size() && !text.empty();) {
    std::size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    const std::string op = text.substr(from, comma - from);
    // The first name refused ends the list; ParseCommandLine reports the exception as a usage
    // error.
    if (!IsFaultableOperation(op)) throw CLI::ValidationError("--ops", UnknownOperationText(op));
    ops.push_back(op);
    from = comma + 1;
  }
  return ops;
}

// Every command with its options, and where their values go as they are parsed.
struct Commands {
  // The options declared on app hold references to the members below, so a Commands must stay
  // where it is, neither copied nor moved, from the declaration to the end of the parse.
  CLI::App app{
      "Runs the vexamf driver against your registry files and reports what it did.\n"
      "Exit status: 0 the driver returned a context, 3 it returned null (insert: or the\n"
      "card's driver did not start), 2 bad input, 1 bad usage, 4 (sweep) a failure point\n"
      "left something behind, or (--strict) an [expect] broken, a warning, a child that\n"
      "did not start unexpectedly, or a knob or fault that matched nothing; 5 out of\n"
      "memory, 6 standard output or standard error could not be written.",
      "vexamf-sim"};
  // These pointers belong to app. One stays null when DeclareCommands leaves its command out, so
  // they are tested through Parsed.
  CLI::App* run = nullptr;
  CLI::App* insert = nullptr;
  CLI::App* init = nullptr;
  CLI::App* enumerate = nullptr;
  CLI::App* sweep = nullptr;
  CLI::App* reg = nullptr;
  CLI::App* tree = nullptr;
  std::string scenarioPath;  // run, sweep
  std::string sweepOps;
  // Each command fills Knobs of its own, and TakeParsed reads those of the command that was
  // parsed.
  Knobs runKnobs;
  Knobs insertKnobs;
  Knobs initKnobs;
  Knobs enumKnobs;
  Knobs regKnobs;
  Knobs treeKnobs;
  std::vector<std::string> sweepDefines;  // sweep -D, over the scenario's
  DiagnosticArgs diagnostics;
};

void RunCommand(Commands& commands, Invocation& out) {
  CLI::App* run = commands.run = commands.app.add_subcommand(
      "run", "run a scenario file (TOML); -D and the knobs given override it");
  run->add_option("scenario", commands.scenarioPath, "the scenario file")
      ->required()
      ->type_name("SCENARIO.toml");
  // Knobs are only collected during the parse. They are applied in TakeParsed, after the scenario
  // file has been loaded, which is what lets them override it.
  KnobOptions(*run, commands.runKnobs);
  // KnobOptions must not add this flag itself, because CLI11 throws when a command gets the same
  // option name twice. Only run and enum take it.
  run->add_flag("--no-deactivate", commands.runKnobs.noDeactivate,
                "enum: hand Enum no deactivate operation");
  OutputFlags(*run, out);
}

void InsertCommand(Commands& commands, Invocation& out) {
  CLI::App* insert = commands.insert = commands.app.add_subcommand(
      "insert", "put the card in a socket: the platform starts its driver from the card's key");
  FileAndKeyOptions(*insert, commands.insertKnobs, "--card", "the card's device key");
  insert
      ->add_option("--socket", commands.insertKnobs.socket,
                   "the socket and function the card is in (default 0:0)")
      ->type_name("S[:F]");
  Repeated(*insert, "--entry", "NAME=VALUE", commands.insertKnobs.entries,
           "a value the bus puts into the active key beside \"Sckt\": NAME=TEXT (sz), "
           "NAME=dword:N or NAME=multi_sz:A,B,...");
  KnobOptions(*insert, commands.insertKnobs);
  OutputFlags(*insert, out);
}

void InitCommand(Commands& commands, Invocation& out) {
  CLI::App* init = commands.init =
      commands.app.add_subcommand("init", "call Init as the device manager does, then Deinit");
  FileAndKeyOptions(*init, commands.initKnobs, "--active-key", "the active key handed to Init");
  KnobOptions(*init, commands.initKnobs);
  OutputFlags(*init, out);
}

void EnumCommand(Commands& commands, Invocation& out) {
  CLI::App* enumerate = commands.enumerate =
      commands.app.add_subcommand("enum", "call Enum on a key, then Deinit");
  FileAndKeyOptions(*enumerate, commands.enumKnobs, "--key", "the key whose subkeys Enum loads");
  KnobOptions(*enumerate, commands.enumKnobs);
  enumerate->add_flag("--no-deactivate", commands.enumKnobs.noDeactivate,
                      "hand Enum no deactivate operation");
  OutputFlags(*enumerate, out);
}

void SweepCommand(Commands& commands, Invocation& out) {
  CLI::App* sweep = commands.sweep = commands.app.add_subcommand(
      "sweep", "run a scenario, then once for each failure point it reached; group the outcomes");
  sweep->add_option("scenario", commands.scenarioPath, "the scenario file")
      ->required()
      ->type_name("SCENARIO.toml");
  // Kept as one text here; OperationList splits and checks it after the parse.
  sweep->add_option("--ops", commands.sweepOps, "fail only these operations")->type_name("OP,...");
  sweep->add_flag("--json", out.json, "print the JSON report instead of the text report");
  // The target is an optional, so leaving the option out stays distinct from any number. Zero is
  // refused by the check.
  sweep
      ->add_option("--max-points", out.maxPoints,
                   "refuse a scenario whose run reaches more failure points than N (default "
                   "20000): each is a whole run")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  DefineOption(*sweep, commands.sweepDefines,
               "define NAME (or NAME=text) for IF blocks and $(NAME), over the scenario's");
  sweep
      ->add_option(
          "--driver", out.driver,
          "the driver library to load (default: $VEXAMF_SIM_DRIVER, then the installed one)")
      ->type_name("PATH");
}

void RegCommand(Commands& commands, Invocation& out) {
  // Takes no KnobOptions: of regKnobs only the files and defines are filled and read. Likewise
  // tree uses only the defines of treeKnobs, and its folders go straight into the invocation.
  CLI::App* reg = commands.reg = commands.app.add_subcommand(
      "reg", "print the registry as imported (after IF, #define, $(NAME), #include) as one file");
  reg->add_option("regfile", commands.regKnobs.files, "registry files, imported in order")
      ->required()
      ->type_name("REGFILE");
  DefineOption(*reg, commands.regKnobs.defines,
               "define NAME (or NAME=text) for IF blocks and $(NAME)");
  reg->add_flag("--provenance", out.provenance, "add each line's origin as a ';' comment");
  reg->add_flag("--desktop", out.desktop,
                "write what a desktop registry editor imports: UTF-16 with a byte-order mark, "
                "hex(7): for multi-strings (default: the image builder's dialect, UTF-8)");
}

void TreeCommand(Commands& commands, Invocation& out) {
  CLI::App* tree = commands.tree = commands.app.add_subcommand(
      "tree",
      "read every .reg and .bib file under the folders given, each board's with the "
      "variables its build batch file sets; say of each whether it reads");
  tree->add_option("folder", out.treeRoots, "folders of platform files (a WINCEROOT, a board)")
      ->required()
      ->type_name("DIR");
  DefineOption(*tree, commands.treeKnobs.defines,
               "define NAME (or NAME=text) for IF blocks and $(NAME)");
  tree->add_flag("--warnings", out.treeWarnings, "show each warning, not only how many");
}

// Every command, or only the one the command line names first: declaring a command's options is
// most of what a short run does before its work (the others are needed for the program's own
// help and for a did-you-mean on a word that names no command).
void DeclareCommands(Commands& commands, int jsonFormat, Invocation& out, const std::string& only) {
  // Exactly one command must be given; TakeParsed relies on this when it takes its last branch
  // without a test.
  commands.app.require_subcommand(1, 1);
  commands.app.set_version_flag("--version", std::string("vexamf-sim ") + VEXAMF_VERSION +
                                                 " (JSON report format " +
                                                 std::to_string(jsonFormat) + ")");
  using Declare = void (*)(Commands&, Invocation&);
  // Each name must equal the one its function passes to add_subcommand: the first word is compared
  // with this table, but the parser knows only the other.
  static const std::pair<const char*, Declare> kCommands[] = {
      {"run", RunCommand},     {"insert", InsertCommand}, {"init", InitCommand},
      {"enum", EnumCommand},   {"sweep", SweepCommand},   {"reg", RegCommand},
      {"tree", TreeCommand}};
  // False for an empty first word, for --help or --version, and for a mistyped command; all
  // commands are then declared. For "reg" only RegCommand runs.
  const bool named = std::any_of(std::begin(kCommands), std::end(kCommands),
                                 [&](const auto& command) { return only == command.first; });
  for (const auto& [name, declare] : kCommands) {
    if (!named || only == name) declare(commands, out);
  }
  // The shared flags are added in one place, after the commands' own. A new command has to be
  // listed here too, or it would lack them.
  for (CLI::App* command : {commands.run, commands.insert, commands.init, commands.enumerate,
                            commands.reg, commands.sweep, commands.tree}) {
    if (command == nullptr) continue;
    DiagnosticFlags(*command, out, commands.diagnostics);
    PreprocessorFlags(*command, out);
  }
}

bool Parsed(const CLI::App* command) { return command != nullptr && command->parsed(); }

// After parsing: the scenario the command describes, its knobs checked and applied (run: over the
// scenario file's). Throws CLI::ValidationError for a bad value, InputError for a bad file.
void TakeParsed(const Commands& commands, Invocation& out) {
  // Comes first, so a bad -W or --encoding is reported before any scenario file is opened.
  TakeDiagnosticArgs(commands.diagnostics, out);
  if (Parsed(commands.sweep)) {
    out.sweep = true;
    // Checked before the file is loaded, so a wrong operation name is a usage error whatever state
    // the file is in.
    out.ops = OperationList(commands.sweepOps);
    out.scenario = LoadScenarioFile(commands.scenarioPath);
    out.scenario.defines.insert(commands.sweepDefines.begin(), commands.sweepDefines.end());
    out.scenarioFile = commands.scenarioPath;
  } else if (Parsed(commands.run)) {
    out.scenario = LoadScenarioFile(commands.scenarioPath);
    out.scenarioFile = commands.scenarioPath;
    // Must follow the load: the knobs change the scenario just read, and loading afterwards would
    // replace their effect.
    ApplyKnobs(commands.runKnobs, out.scenario);
  } else if (Parsed(commands.insert)) {
    out.scenario = FromKnobs(commands.insertKnobs, Mode::Insert);
    out.keyOption = "--card";
  } else if (Parsed(commands.init)) {
    out.scenario = FromKnobs(commands.initKnobs, Mode::Init);
    out.keyOption = "--active-key";
  } else if (Parsed(commands.tree)) {
    out.scenario.defines.insert(commands.treeKnobs.defines.begin(),
                                commands.treeKnobs.defines.end());
  } else if (Parsed(commands.reg)) {
    out.printRegistry = true;
    out.scenario.registry = commands.regKnobs.files;
    out.scenario.defines.insert(commands.regKnobs.defines.begin(), commands.regKnobs.defines.end());
  } else {
    // Only enum can be left, since one command was required. A new command needs a branch above
    // this one, or its run would be built from the empty enum knobs.
    out.scenario = FromKnobs(commands.enumKnobs, Mode::Enum);
    out.keyOption = "--key";
  }
  // These pairs can be judged only once every flag has been read. With both --json and --calls
  // given, the message names --json.
  if (out.brief && (out.json || out.calls)) {
    throw CLI::ValidationError("--brief", std::string("--brief is a report of its own: give it "
                                                      "without ") +
                                              (out.json ? "--json" : "--calls"));
  }
  if (out.svg == "-" && (out.json || out.calls)) {
    throw CLI::ValidationError("--svg", std::string("'-' puts the picture on standard output, "
                                                    "where ") +
                                            (out.json ? "--json" : "--calls") +
                                            " would go too: give --svg a file");
  }
}

void ShowUsageError(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  const std::string suggestion = Suggestion(app, argc, argv);
  // An unknown command is best said as such, rather than as a missing one.
  const bool unknownCommand = suggestion.find("is not a command") != std::string::npos;
  // Both quote the arguments: shown as they read, never as a terminal would act on them.
  if (!unknownCommand) std::cerr << "vexamf-sim: " << sim::Printable(error.what()) << "\n";
  // Suggestion ends its line with a newline. It is cut off so that Printable gets the words alone,
  // and is written again afterwards; the test for empty keeps size() - 1 from wrapping around.
  if (!suggestion.empty()) {
    std::cerr << sim::Printable(std::string_view(suggestion).substr(0, suggestion.size() - 1))
              << "\n";
  }
  std::cerr << "Run 'vexamf-sim --help' or 'vexamf-sim COMMAND --help' for usage.\n";
}

}  // namespace

std::optional<Invocation> ParseCommandLine(int argc, char** argv, int jsonFormat, int& exitCode) {
  // Declared options write directly into this object, so it has to exist before DeclareCommands
  // and keep its place until the parse is over.
  Invocation out;
  Commands commands;
  DeclareCommands(commands, jsonFormat, out, argc > 1 ? argv[1] : "");
  // Has to come before the parse, because a --help met during it leads straight to printing the
  // options as they then stand.
  TidyOptions(commands.app);
  try {
    commands.app.parse(argc, argv);
    // Inside the try so that the ValidationErrors it throws are reported like the parser's own. An
    // InputError is not caught here and goes to the caller. The handlers for version and help must
    // stay ahead of the one for ParseError, which is the base class of both.
    TakeParsed(commands, out);
  } catch (const CLI::CallForVersion& version) {
    // The program's name and --version alone make argc 2. With more, the last argument is the one
    // named in the message.
    if (argc > 2) {  // the version stops the parse before it sees anything else given
      std::cerr << "vexamf-sim: --version takes nothing else: " << argv[argc - 1]
                << " not expected\n";
      exitCode = 1;
      return std::nullopt;
    }
    std::cout << version.what() << "\n";
    exitCode = 0;
    return std::nullopt;
  } catch (const CLI::CallForHelp&) {
    // help() hands over to a command that was already parsed, so "run --help" prints the help of
    // run, and the footer must be in place by then.
    AddFooters(commands.app);
    std::cout << commands.app.help();
    exitCode = 0;
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    ShowUsageError(commands.app, error, argc, argv);
    exitCode = 1;
    return std::nullopt;
  }
  return out;
}

}  // namespace sim
