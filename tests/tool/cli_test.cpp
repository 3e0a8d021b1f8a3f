// The command line itself: help, version, exit codes of usage errors, and
// the rule that a failure prints nothing on standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_harness.h"

namespace dai_tool_test {
namespace {

// Runs daitool through Daitool() and checks exit status, standard output and standard error
// separately in the returned ToolRun. The help tests loop over this array, so a name added here
// must appear in the main help and must answer both its own --help and 'help' followed by the
// name. Tests that need files pass a temporary folder as the second argument, and relative names
// on the command line resolve there. Usage errors are a table with one run per row.
const char* const kCommands[] = {"pack",   "list", "extract", "verify", "convert",
                                 "locate", "dump", "check",   "hash"};

TEST(Cli, ToolHelpNamesEveryCommandAndAnExample) {
  const ToolRun run = Daitool({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* command : kCommands) EXPECT_CONTAINS(run.out, command) << command;
  EXPECT_CONTAINS(run.out, "Examples:");
  EXPECT_CONTAINS(run.out, "0 success, 1 the operation failed, 2 usage error");
  EXPECT_EQ(run.err, "");
}

TEST(Cli, EveryCommandHasHelpWithAnExample) {
  for (const char* command : kCommands) {
    const ToolRun run = Daitool({command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_CONTAINS(run.out, "Usage: daitool " + std::string(command)) << command;
    // The singular matches an 'Example' heading as well as an 'Examples' one, so a command may
    // show one or several.
    EXPECT_CONTAINS(run.out, "Example") << command;
    EXPECT_CONTAINS(run.out, "daitool " + std::string(command) + " ") << command;
  }
}

// 'daitool help [COMMAND]' shows what --help shows.
TEST(Cli, HelpCommandShowsTheHelp) {
  ToolRun run = Daitool({"help"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The expected text comes from a second run, not a literal: help can be reworded freely as long
  // as both routes print the same.
  EXPECT_EQ(run.out, Daitool({"--help"}).out);
  for (const char* command : kCommands) {
    run = Daitool({"help", command});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.out, Daitool({command, "--help"}).out) << command;
    EXPECT_EQ(run.err, "") << command;
  }
}

// The examples of every --help paste into a shell as they stand: a
// backslash (member paths) is always inside single quotes.
TEST(Cli, HelpExamplesQuoteTheirBackslashes) {
  std::vector<std::vector<std::string>> helps = {{"--help"}};
  for (const char* command : kCommands) helps.push_back({command, "--help"});
  for (const std::vector<std::string>& args : helps) {
    for (const std::string& line : Lines(Daitool(args).out)) {
      // find must return 0, so an example is a line that starts with exactly two spaces and then
      // daitool; a line with that text further in is skipped.
      if (line.find("  daitool ") != 0) continue;
      // The command ends where the description column starts.
      const std::string command = line.substr(0, line.find("   ", 2));
      // The quote state starts afresh on each line, and a quote flips it before the backslash
      // test: 'ani\hero.ani' passes with its quotes and fails without them. When no description
      // column follows, find gives npos and substr keeps the whole line.
      bool quoted = false;
      for (char c : command) {
        if (c == '\'') quoted = !quoted;
        EXPECT_FALSE(c == '\\' && !quoted) << args[0] << ": " << line;
      }
    }
  }
}

// The sizes extract's help shows are those of the sample it names.
TEST(Cli, ExtractHelpShowsTheRealOutput) {
  dai_test::TempDir dir;
  ASSERT_EQ(
      Daitool({"pack", Native("build/hero.mpq"), "-C", ExamplesDir(), "ani"}, dir.path()).status,
      0);
  const ToolRun run =
      Daitool({"extract", Native("build/hero.mpq"), "ani\\hero.ani", "-o", "out"}, dir.path());
  // A fatal check, because output without " (" would make rfind return npos and the substr below
  // throw std::out_of_range.
  ASSERT_EQ(run.status, 0) << run.err;
  // Keeps everything from the last " (" to the end of the output, line end included. A change to
  // the sample that alters its size therefore needs the help text changed too.
  const std::string size = run.out.substr(run.out.rfind(" ("));
  EXPECT_CONTAINS(Daitool({"extract", "--help"}).out, "out/ani/hero.ani" + size);
}

TEST(Cli, VersionPrintsTheProjectVersion) {
  const ToolRun run = Daitool({"--version"});
  EXPECT_EQ(run.status, 0);
  // An exact match, so a new project version has to be entered here as well.
  EXPECT_EQ(run.out, "daitool 1.0.0\n");
}

// Every usage error: exit status 2, a message naming the command on standard
// error, a pointer to --help, and nothing on standard output.
TEST(Cli, UsageErrorsExitWithTwo) {
  dai_test::TempDir dir;
  // a.txt exists so that the pack rows fail for their .mpq names and not for a missing input.
  // p.mpq and a.ani are never created, yet their rows expect 2 and not 1: bad arguments have to be
  // rejected before a missing file is reported.
  dai_test::WriteFile(dir.File("a.txt"), "x");
  // Messages are matched as substrings, so a row may stop early where the rest does not matter.
  // The '--bogus' row ends in a newline to pin that no suggestion follows, while the near miss
  // '--nmes' must get one.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{},
       "daitool: error: no command given (the commands are pack, list, extract, verify, "
       "convert, locate, dump, check, hash, preview, sheet)"},
      {{"frobnicate"}, "daitool: error: unknown command 'frobnicate' (the commands are pack, "},
      {{"lst"}, "daitool: error: unknown command 'lst'; did you mean 'list'?"},
      {{"verfy", "x.mpq"}, "daitool: error: unknown command 'verfy'; did you mean 'verify'?"},
      {{"help", "frobnicate"}, "daitool: error: unknown command 'frobnicate'"},
      {{"-V"}, "daitool: error: unknown option '-V' (daitool itself takes --help and --version"},
      {{"--verbose", "pack"}, "daitool: error: unknown option '--verbose'"},
      {{"list", "--bogus", "p.mpq"}, "daitool list: error: unknown option '--bogus'\n"},
      {{"list", "p.mpq", "--nmes", "x"},
       "daitool list: error: unknown option '--nmes'; did you mean '--names'?"},
      {{"hash", "a", "--json"}, "daitool hash: error: unknown option '--json'"},
      {{"hash"}, "daitool hash: error: NAME is required"},
      {{"pack", "out.zip", "a.txt"}, "daitool pack: error: OUT 'out.zip' must end in .mpq"},
      {{"pack", "out.mpq", "--name", "hero", "a.txt"},
       "daitool pack: error: --name 'hero' must end in .mpq"},
      {{"list", "pack.zip"}, "daitool list: error: PACK 'pack.zip' must end in .mpq"},
      {{"convert", "a.txt", "b.ani"},
       "daitool convert: error: OUT 'b.ani' is named as a text index file but would get a "
       "binary index file (.inx, .dai); give --force"},
      {{"convert", "a.ani", "b.inx", "--to-binary", "--to-text"}, "daitool convert: error:"},
      {{"convert", "a.ani", "b.inx", "--codepage", "1252"}, "daitool convert: error:"},
      {{"dump", "a.txt", "--text", "--binary"}, "daitool dump: error:"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Daitool(c.args, dir.path());
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(run.status, 2) << joined;
    EXPECT_EQ(run.out, "") << joined;
    EXPECT_CONTAINS(run.err, c.message) << joined;
    EXPECT_CONTAINS(run.err, "--help") << joined;
  }
  // The refused pack name must not leave a file behind.
  EXPECT_FALSE(dai_test::FileExists(dir.File("out.zip")));
}

TEST(Cli, HashPrintsTheNameHashOfEachName) {
  // An empty name is a valid argument and gets a hash, unlike 'hash' with no name at all, which is
  // a usage error above.
  const ToolRun run = Daitool({"hash", "abc", "ABC", "", "Data/Ani/Hero.ANI", "DATA\\ANI\\HERO.ANI",
                               "DATA\\\\ANI\\HERO.ANI"});
  EXPECT_EQ(run.status, 0);
  // Lines follow argument order and echo each name as typed. Case, slash against backslash, and a
  // doubled backslash make no difference to the hash, so the last three lines share one value.
  EXPECT_EQ(run.out,
            "0x26075E1F  abc\n"
            "0x26075E1F  ABC\n"
            "0x514FF88F  \n"
            "0xFF7801BB  Data/Ani/Hero.ANI\n"
            "0xFF7801BB  DATA\\ANI\\HERO.ANI\n"
            "0xFF7801BB  DATA\\\\ANI\\HERO.ANI\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace dai_tool_test
