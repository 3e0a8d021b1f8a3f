// daitool: packing, inspecting, converting and looking up animation index
// files. main builds the parser, lets each subcommand register itself and
// runs the one that was named.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "output_file.h"
#include "tool.h"

#ifndef DAI_VERSION
#define DAI_VERSION "unknown"
#endif

namespace {

// A usage error of the command named name ("daitool" or "daitool pack").
int UsageFailure(const std::string& name, const std::string& message) {
  std::fprintf(stderr, "%s: error: %s\n", name.c_str(), message.c_str());
  std::fprintf(stderr, "Run '%s --help' for more information.\n", name.c_str());
  return daitool::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  daitool::InstallSignalCleanup();
  CLI::App tool(
      "Packs, inspects, converts and looks up animation index files (.ani text, "
      ".inx binary) and the pack archives (.mpq + .idx) that hold them.",
      "daitool");
  tool.set_version_flag("--version", std::string("daitool ") + DAI_VERSION);
  tool.require_subcommand(1);
  tool.footer(
      "Examples:\n"
      "  daitool pack game.mpq -C data ani       pack data/ani/** as members ani\\...\n"
      "  daitool verify game.mpq                 check both pack files\n"
      "  daitool locate game.mpq ani\\hero.ani Walk\n"
      "  daitool convert hero.ani hero.inx       text to binary\n"
      "  daitool check hero.ani                  lint a text index\n"
      "Run 'daitool COMMAND --help' for the options of one command.\n"
      "Exit status: 0 success, 1 the operation failed, 2 usage error.");

  std::vector<daitool::Command> commands;
  commands.push_back(daitool::AddPackCommand(tool));
  commands.push_back(daitool::AddListCommand(tool));
  commands.push_back(daitool::AddExtractCommand(tool));
  commands.push_back(daitool::AddVerifyCommand(tool));
  commands.push_back(daitool::AddConvertCommand(tool));
  commands.push_back(daitool::AddLocateCommand(tool));
  commands.push_back(daitool::AddDumpCommand(tool));
  commands.push_back(daitool::AddCheckCommand(tool));
  commands.push_back(daitool::AddHashCommand(tool));

  try {
    tool.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return tool.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return tool.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return tool.exit(e);
  } catch (const CLI::ParseError& e) {
    // Name the subcommand whose arguments were wrong, if one was reached.
    CLI::App* where = &tool;
    for (const daitool::Command& c : commands) {
      if (c.app->parsed()) where = c.app;
    }
    return UsageFailure(where == &tool ? "daitool" : "daitool " + where->get_name(), e.what());
  }

  for (const daitool::Command& c : commands) {
    if (!c.app->parsed()) continue;
    try {
      return daitool::FinishStandardOutput(c.run());
    } catch (const daitool::UsageError& e) {
      return UsageFailure("daitool " + c.app->get_name(), e.message);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "daitool %s: error: out of memory\n", c.app->get_name().c_str());
      return daitool::kExitFailed;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "daitool %s: error: %s\n", c.app->get_name().c_str(), e.what());
      return daitool::kExitFailed;
    }
  }
  return UsageFailure("daitool", "no command given");
}
