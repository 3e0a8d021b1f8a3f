// daitool: packing, inspecting, converting and looking up animation index
// files. main builds the parser, lets each subcommand register itself and
// runs the one that was named.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "output_file.h"
#include "tool.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// Edit distance between a and b (insertions, deletions, substitutions).
std::size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "; did you mean 'x'?" for the candidate nearest to word, when one is close
// (a prefix of it, or at most two edits away for words of four or more).
std::string NearestHint(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t bestDistance = 3;
  for (const std::string& c : candidates) {
    if (word.size() >= 2 && c.compare(0, word.size(), word) == 0)
      return "; did you mean '" + c + "'?";
    const std::size_t d = Distance(word, c);
    if (d < bestDistance && (d <= 1 || word.size() >= 4)) {
      bestDistance = d;
      best = c;
    }
  }
  return best.empty() ? std::string() : "; did you mean '" + best + "'?";
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : ", ") + w;
  return text;
}

// The long and short option names of app, with their dashes.
std::vector<std::string> OptionNames(const CLI::App* app) {
  std::vector<std::string> names;
  for (const CLI::Option* opt : app->get_options()) {
    for (const std::string& n : opt->get_lnames()) names.push_back("--" + n);
    for (const std::string& n : opt->get_snames()) names.push_back("-" + n);
  }
  return names;
}

// The message for arguments the parser of app did not expect.
std::string UnexpectedMessage(const CLI::App* app) {
  const std::vector<std::string> rest = app->remaining();
  if (rest.empty()) return "unexpected arguments";
  const std::string& first = rest.front();
  if (first.size() > 1 && first[0] == '-') {
    const std::string bare = first.substr(0, first.find('='));
    return "unknown option " + daitool::Quoted(bare) + NearestHint(bare, OptionNames(app));
  }
  return "unexpected argument " + daitool::Quoted(first);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Blocks of a file's size (its bytes, the scans' copies of them) are mapped
  // on their own and handed back when freed. glibc otherwise raises the
  // threshold to the size of the first such block freed, and the next ones
  // then come out of the heap, whose free space is not handed back: each walk
  // over a large file would leave its copy behind.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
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
      "  daitool locate game.mpq 'ani\\hero.ani' Walk\n"
      "  daitool convert hero.ani hero.inx       text to binary\n"
      "  daitool check hero.ani                  lint a text index\n"
      "Run 'daitool COMMAND --help' or 'daitool help COMMAND' for the options of one command.\n"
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
  commands.push_back(daitool::AddPreviewCommand(tool));
  commands.push_back(daitool::AddSheetCommand(tool));

  std::vector<std::string> names;
  for (const daitool::Command& c : commands) names.push_back(c.app->get_name());
  auto find = [&commands](const std::string& name) -> CLI::App* {
    for (const daitool::Command& c : commands) {
      if (c.app->get_name() == name) return c.app;
    }
    return nullptr;
  };
  auto unknownCommand = [&names](const std::string& word) {
    return UsageFailure("daitool", "unknown command " + daitool::Quoted(word) +
                                       NearestHint(word, names) + " (the commands are " +
                                       Joined(names) + ")");
  };
  // The first argument picks the command; say plainly when it is none.
  if (argc >= 2) {
    const std::string first = argv[1];
    if (first == "help") {
      if (argc == 2) {
        std::fputs(tool.help().c_str(), stdout);
        return daitool::kExitOk;
      }
      CLI::App* command = find(argv[2]);
      if (command == nullptr) return unknownCommand(argv[2]);
      std::fputs(command->help("daitool").c_str(), stdout);
      return daitool::kExitOk;
    }
    if (first.size() > 1 && first[0] == '-') {
      const std::vector<std::string> own = {"--help", "-h", "--version"};
      const std::string bare = first.substr(0, first.find('='));
      if (std::find(own.begin(), own.end(), bare) == own.end()) {
        return UsageFailure("daitool", "unknown option " + daitool::Quoted(bare) +
                                           " (daitool itself takes --help and --version; the "
                                           "options of a command follow the command)");
      }
    } else if (find(first) == nullptr) {
      return unknownCommand(first);
    }
  } else {
    return UsageFailure("daitool", "no command given (the commands are " + Joined(names) + ")");
  }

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
    const std::string message =
        dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr ? UnexpectedMessage(where) : e.what();
    return UsageFailure(where == &tool ? "daitool" : "daitool " + where->get_name(), message);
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
