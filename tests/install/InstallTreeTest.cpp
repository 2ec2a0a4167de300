// SPDX-License-Identifier: GPL-3.0-or-later
// The installed tree, checked the way a distribution checks it, and the
// manual page and shell completion of twinsift-cli against its own help.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "BuildConfig.h"
#include "fastclean/CleanTargets.h"
#include "support/TestSupport.h"

namespace {
using twinsift::test::exists;
using twinsift::test::readFile;
using twinsift::test::run;
using twinsift::test::TempDir;

// Installs the build once into a temporary folder and inspects the result: which files are there,
// their modes, the icon sizes, and what the validators for launcher, metainfo and manual pages
// say. A second group needs no installation. It runs twinsift-cli for its help texts and holds the
// manual page and the completion script from the source tree against them. The last part compares
// the Debian packaging files with the package list in ./dev and the version in the build. External
// programs do much of the work, and their exit codes and output are what is checked.
const std::string kPrefix = TWINSIFT_INSTALL_PREFIX;
// The desktop file, metainfo and icons are all named after this. The expected Icon= line further
// down spells it out literally, so both change together.
const std::string kAppId = "org.twinsift.Twinsift";
const std::string kSource = TWINSIFT_SOURCE_DIR;

// One installation per test process (each test runs in its own).
class InstallTree : public testing::Test {
 protected:
  // Runs once before the first test of the suite. The outcome is only stored here, and SetUp turns
  // a failure into a failed assertion that shows the log.
  static void SetUpTestSuite() {
    s_dest = new TempDir;
    // DESTDIR goes in front of the absolute prefix. With DESTDIR=/tmp/t and the prefix /usr,
    // bin/twinsift arrives at /tmp/t/usr/bin/twinsift, and the real /usr is not touched.
    const auto r = run({TWINSIFT_CMAKE_COMMAND, "--install", TWINSIFT_BINARY_DIR}, {"DESTDIR=" + s_dest->path()});
    s_installLog = r.out + r.err;
    s_installed = r.exitCode == 0;
  }
  static void TearDownTestSuite() {
    delete s_dest;
    s_dest = nullptr;
  }
  // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an
  // installed tree.
  void SetUp() override { ASSERT_TRUE(s_installed) << s_installLog; }

  // The installed path of `relative` (below the prefix) inside DESTDIR.
  static std::string installed(const std::string& relative) { return s_dest->path() + kPrefix + "/" + relative; }

  // Static because gtest makes a new fixture object for each test while the installation is
  // shared. A pointer, so the folder is created in SetUpTestSuite and not when the program starts.
  static TempDir* s_dest;
  static std::string s_installLog;
  static bool s_installed;
};
TempDir* InstallTree::s_dest = nullptr;
std::string InstallTree::s_installLog;
bool InstallTree::s_installed = false;

// Width and height from a PNG file's header; {0, 0} if it is none.
std::pair<unsigned, unsigned> pngSize(const std::string& path) {
  const std::string data = readFile(path);
  // A PNG starts with an 8-byte signature, then the length (4 bytes) and name (4 bytes) of the
  // first chunk, IHDR, then width and height with 4 bytes each: 24 in all. The size is tested
  // first, so the reads below stay inside the data.
  if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || data.compare(12, 4, "IHDR") != 0) return {};
  auto word = [&](size_t at) {
    unsigned v = 0;
    // PNG numbers have their highest byte first: the bytes 0, 0, 1, 0 give 256. Without the cast,
    // a byte from 0x80 up would be negative where char is signed and would spoil the higher bits.
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(data[at + i]);
    return v;
  };
  return {word(16), word(20)};
}

// Splits at any white space, line breaks included. Empty text gives an empty list.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST_F(InstallTree, PutsEveryFileWhereDebianExpectsIt) {
  struct Entry {
    std::string path;
    bool executable;
  };
  const std::string man = std::string(TWINSIFT_INSTALL_MANDIR) + "/man1/";
  for (const Entry& e : {
           Entry{"bin/twinsift", true},
           Entry{"bin/twinsift-cli", true},
           Entry{std::string(TWINSIFT_INSTALL_LIBDIR) + "/twinsift/twinsift-treemap.so", false},
           Entry{"share/applications/" + kAppId + ".desktop", false},
           Entry{"share/metainfo/" + kAppId + ".metainfo.xml", false},
           Entry{"share/icons/hicolor/scalable/apps/" + kAppId + ".svg", false},
           Entry{man + "twinsift.1", false},
           Entry{man + "twinsift-cli.1", false},
           Entry{"share/bash-completion/completions/twinsift-cli", false},
           Entry{"share/polkit-1/actions/org.twinsift.helper.policy", false},
           Entry{"share/doc/twinsift/manual.html", false},
           Entry{"share/twinsift/SystemFile.plist", false},
       }) {
    struct stat st;
    ASSERT_EQ(::stat(installed(e.path).c_str(), &st), 0) << e.path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << e.path;
    EXPECT_EQ((st.st_mode & 0111) != 0, e.executable) << e.path;
  }
  for (const std::string& size : words(TWINSIFT_ICON_SIZES)) {
    const std::string png = "share/icons/hicolor/" + size + "x" + size + "/apps/" + kAppId + ".png";
    const unsigned n = static_cast<unsigned>(std::stoul(size));
    EXPECT_EQ(pngSize(installed(png)), std::make_pair(n, n)) << png;
  }
}

TEST_F(InstallTree, PolkitActionNamesTheInstalledHelper) {
  const std::string policy = readFile(installed("share/polkit-1/actions/org.twinsift.helper.policy"));
  std::smatch m;
  // The match object points into `policy`, which must therefore be a named string that outlives
  // it. Fatal, since the captured group is read next.
  ASSERT_TRUE(std::regex_search(policy, m,
                                std::regex("<annotate key=\"org.freedesktop.policykit.exec.path\">([^<]*)</annotate>")))
      << policy;
  const std::string execPath = m[1];
  // The path the application starts through pkexec, and where it lies.
  EXPECT_EQ(execPath, std::string(twinsift::build::kHelperDir) + "/twinsift-helper");
  struct stat st;
  // The annotated path is already absolute, so only DESTDIR goes in front and not the prefix.
  ASSERT_EQ(::stat((s_dest->path() + execPath).c_str(), &st), 0) << execPath;
  EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & 0111)) << execPath;
}

TEST_F(InstallTree, LauncherEntryAndMetainfoValidate) {
  const std::string desktop = installed("share/applications/" + kAppId + ".desktop");
  auto r = run({"desktop-file-validate", desktop});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Hints may stay (Utility and System are both main categories).
  EXPECT_EQ(r.out.find("error:"), std::string::npos) << r.out;
  // The exit code alone is not enough: a warning in the output fails the test as well, while hints
  // pass.
  EXPECT_EQ(r.out.find("warning:"), std::string::npos) << r.out;
  const std::string entry = readFile(desktop);
  // A line break on both sides makes these whole lines, so "Exec=twinsift --flag" would not do.
  for (const char* line : {"\nExec=twinsift\n", "\nIcon=org.twinsift.Twinsift\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line << " in\n" << entry;

  const std::string metainfo = installed("share/metainfo/" + kAppId + ".metainfo.xml");
  r = run({"appstreamcli", "validate", "--no-net", metainfo});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string xml = readFile(metainfo);
  // The closing quote belongs to the search text: without it, version 1.2 would also be found in
  // "1.20".
  EXPECT_NE(xml.find("<release version=\"" + std::string(twinsift::build::kVersion) + "\""), std::string::npos);
  // The launchable, the icon and the metainfo belong together.
  r = run({"appstreamcli", "validate-tree", "--no-net", s_dest->path() + kPrefix});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  // With a web folder for them, the screenshots are listed and still valid.
  TempDir dir;
  const std::string withScreens = dir / "with-screenshots.xml";
  // CMake in script mode sees only the definitions that stand before -P, so the script comes last.
  r = run({TWINSIFT_CMAKE_COMMAND, "-DTWINSIFT_METAINFO_IN=" + kSource + "/data/metainfo/" + kAppId + ".metainfo.xml.in",
           "-DTWINSIFT_METAINFO_OUT=" + withScreens, "-DPROJECT_VERSION=1.2.3", "-DTWINSIFT_RELEASE_DATE=2026-01-31",
           "-DTWINSIFT_HOME_URL=https://example.org/twinsift?a=1&b=2",
           "-DTWINSIFT_SCREENSHOTS_URL=https://example.org/screens", "-P", kSource + "/cmake/Metainfo.cmake"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string screens = readFile(withScreens);
  EXPECT_NE(screens.find("<image>https://example.org/screens/3-duplicates-results.png</image>"), std::string::npos)
      << screens;
  // The address given above contains a bare "&", which has to arrive as "&amp;" for the file to be
  // well-formed XML.
  EXPECT_NE(screens.find("<url type=\"homepage\">https://example.org/twinsift?a=1&amp;b=2</url>"), std::string::npos);
  r = run({"appstreamcli", "validate", "--no-net", withScreens});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Each is a page the render command writes.
  const std::string render = readFile(kSource + "/tools/render-screens/main.cpp");
  const std::regex image("<image>https://example.org/screens/([^<]+)</image>");
  size_t count = 0;
  // Both the regex and `screens` must outlive the iterator, which refers to them. The captured
  // part is the file name behind the folder, and it must occur as a string literal in the render
  // tool's source.
  for (auto it = std::sregex_iterator(screens.begin(), screens.end(), image); it != std::sregex_iterator(); ++it, ++count)
    EXPECT_NE(render.find("QStringLiteral(\"" + std::string((*it)[1]) + "\")"), std::string::npos) << (*it)[1];
  // With no images matched the loop would check nothing and pass, hence a lower limit.
  EXPECT_GE(count, 3u);
}

TEST_F(InstallTree, ManualPagesRenderWithoutWarnings) {
  for (const char* page : {"twinsift.1", "twinsift-cli.1"}) {
    // -l formats the given file instead of searching the installed manuals. The pager is replaced
    // by cat, since an interactive one would wait for a key.
    const auto r = run({"man", "--warnings", "-l", installed(std::string(TWINSIFT_INSTALL_MANDIR) + "/man1/" + page)},
                       {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_EQ(r.exitCode, 0) << page << r.err;
    // Formatter warnings arrive on the error stream, so it has to be empty in addition to the zero
    // exit code.
    EXPECT_EQ(r.err, "") << page;
    EXPECT_NE(r.out.find("EXIT STATUS"), std::string::npos) << page << r.out;
  }
}

// --- the description of twinsift-cli against its own help ----------------

std::string source(const std::string& relative) { return readFile(kSource + "/" + relative); }

// The options a help text names (--name, --name= for those with =VALUE).
std::set<std::string> optionsOfHelp(const std::string& help) {
  std::set<std::string> out;
  // The first group asks for the start, white space or "[" before the dashes, so dashes inside a
  // word are skipped. The second is the option itself: "[--keep=RULE]" gives "--keep=".
  const std::regex option("(^|[\\s\\[])(--[a-z][a-z-]*=?)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
    out.insert((*it)[2]);
  return out;
}

// The commands of `twinsift-cli --help`: the lines "  NAME [" under "Commands:".
std::vector<std::string> commandsOfHelp() {
  const auto r = run({twinsift::test::cliPath(), "--help"});
  std::vector<std::string> out;
  // After the name there must be a space and then "[" or a capital. "  large [" gives "large",
  // while an indented line of running text such as "  and more" is passed over.
  const std::regex command("\n  ([a-z]+) [\\[A-Z]");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), command); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// What the completion offers for the words of a command line (the last one
// being completed), run in a shell the way bash does it.
std::vector<std::string> complete(const std::vector<std::string>& line, const std::string& cwd = "/") {
  // With bash -c the first argument after the script is $0, here the completion file, and $1 is
  // the folder. After the shift only the words of the command line remain, so $# - 1 is the index
  // of the last one: for "twinsift-cli du" COMP_CWORD is 1.
  std::vector<std::string> argv = {"bash", "--norc", "-c",
                                   "cd \"$1\" && shift && source \"$0\" && COMP_WORDS=(\"$@\") && "
                                   "COMP_CWORD=$(($# - 1)) && { _twinsift_cli; printf '%s\\n' \"${COMPREPLY[@]}\"; }",
                                   kSource + "/data/completion/twinsift-cli", cwd};
  argv.insert(argv.end(), line.begin(), line.end());
  const auto r = run(argv);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> out;
  std::istringstream in(r.out);
  // Read by line, not by word, so a file name with a space stays whole. With no proposals printf
  // still writes one empty line, which is dropped.
  for (std::string w; std::getline(in, w);)
    if (!w.empty()) out.push_back(w);
  // Sorted, so expected lists in the tests must be written in sorted order too.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CommandLineDescription, ManualPageAndCompletionNameEveryCommandAndOption) {
  // Options in the page are written \-\-name.
  std::string page = source("data/man/twinsift-cli.1.in");
  page = std::regex_replace(page, std::regex("\\\\-"), "-");
  const std::vector<std::string> commands = commandsOfHelp();
  // If the layout of the help changed and no command was recognised, the loop below would pass
  // without checking anything.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(complete({"twinsift-cli", ""}),
            [&] {
              auto all = commands;
              all.insert(all.end(), {"--help", "--version"});
              std::sort(all.begin(), all.end());
              return all;
            }());
  for (const std::string& command : commands) {
    const size_t section = page.find("\n.SS " + command + "\n");
    ASSERT_NE(section, std::string::npos) << "no subsection for " << command;
    // The subsection ends at the next .SS or .SH, whichever comes first. Starting one past
    // `section` skips its own heading. A search without result gives npos, the largest value, so
    // min() picks the other one. If both fail, substr() stops at the end of the page.
    const size_t end = std::min(page.find("\n.SS", section + 1), page.find("\n.SH", section + 1));
    const std::string text = page.substr(section, end - section);
    const auto help = run({twinsift::test::cliPath(), command, "--help"});
    ASSERT_EQ(help.exitCode, 0);
    const auto offered = complete({"twinsift-cli", command, "--"});
    for (const std::string& option : optionsOfHelp(help.out)) {
      // The page may leave --help out of a subsection, but the completion still has to offer it.
      if (option != "--help") {
        // The character after the option must not continue it, so "--keep-all" does not pass for
        // "--keep". For an option ending in "=", a value in lower case directly behind it would
        // not match either.
        EXPECT_TRUE(std::regex_search(text, std::regex(option + "([^a-z0-9-]|$)")))
            << option << " of " << command << " is not in its subsection";
      }
      EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end())
          << option << " of " << command << " is not completed";
    }
  }
  for (const auto& target : twinsift::fastclean::CleanTargets::table()) {
    EXPECT_NE(page.find("\n.B " + std::string(target.name) + "\n"), std::string::npos) << target.name;
    // A full name must complete to itself and nothing else.
    const auto offered = complete({"twinsift-cli", "clean", "--yes", std::string(target.name)});
    EXPECT_EQ(offered, std::vector<std::string>{target.name});
  }
}

TEST(CommandLineDescription, CompletionOffersFoldersFilesAndNothingForNumbers) {
  TempDir dir;
  // Two folders and a file share the first letter. Where a folder is expected "p" gives papers and
  // photos, and "plain" in the answer would show that files were offered too.
  dir.mkdir("photos");
  dir.mkdir("papers");
  dir.write("plain", "x");
  struct Case {
    std::vector<std::string> line;
    std::vector<std::string> offered;
  };
  // After "--depth" an empty word gets no proposals because a number is due. With "2" already
  // given, "ph" is again completed as a folder.
  for (const Case& c : {
           Case{{"twinsift-cli", "du"}, {"dupes"}},
           Case{{"twinsift-cli", "dupes", "p"}, {"papers", "photos"}},
           Case{{"twinsift-cli", "large", "--depth", ""}, {}},
           Case{{"twinsift-cli", "large", "--depth", "2", "ph"}, {"photos"}},
           Case{{"twinsift-cli", "dupes", "--el"}, {"--elevation-tool="}},
           // bash splits --elevation-tool=PATH at the "=".
           Case{{"twinsift-cli", "dupes", "--elevation-tool", "=", "pl"}, {"plain"}},
           Case{{"twinsift-cli", "dupes", "--elevation-tool=pl"}, {"--elevation-tool=plain"}},
           Case{{"twinsift-cli", "dupes", "--reference", "p"}, {"papers", "photos"}},
           Case{{"twinsift-cli", "dupes", "--remove", "--keep", ""}, {"newest", "oldest", "shortest"}},
           Case{{"twinsift-cli", "dupes", "--exclude", ""}, {}},
           Case{{"twinsift-cli", "large", "--treemap", "pl"}, {"plain"}},
           Case{{"twinsift-cli", "large", "--size", ""}, {}},
           Case{{"twinsift-cli", "unknown", ""}, {}},
       }) {
    // The completion runs inside the temporary folder, so the relative names in the table are
    // found there.
    EXPECT_EQ(complete(c.line, dir.path()), c.offered) << c.line.back();
  }
}

// --- the Debian package ------------------------------------------------------

// The words of a list in ./dev: PACKAGES=( ... ).
std::set<std::string> devPackages() {
  const std::string dev = source("dev");
  const size_t begin = dev.find("PACKAGES=(");
  const size_t end = dev.find(')', begin);
  std::set<std::string> out;
  // "PACKAGES=(" has 10 characters, and the list is what lies between it and the closing bracket.
  std::string list = dev.substr(begin + 10, end - begin - 10);
  // Comments go first, otherwise their words would count as packages.
  list = std::regex_replace(list, std::regex("#[^\n]*"), "");
  for (const std::string& w : words(list)) out.insert(w);
  return out;
}

TEST(DebianPackage, BuildsFromThePackagesOfDevAtTheProjectVersion) {
  const std::string control = source("debian/control");
  std::smatch m;
  // The field continues over lines that begin with a space or tab. The colon directly after the
  // name keeps out longer names such as Build-Depends-Indep.
  ASSERT_TRUE(std::regex_search(control, m, std::regex("\nBuild-Depends:([^\n]*\n(?:[ \t][^\n]*\n)*)"))) << control;
  const std::set<std::string> dev = devPackages();
  // Version limits, build profiles and architecture lists are cut out. After the next step "cmake
  // (>= 3.1), a | b" is left as the words cmake, a and b, so ./dev has to name both alternatives.
  std::string list = std::regex_replace(std::string(m[1]), std::regex("\\([^)]*\\)|<[^>]*>|\\[[^\\]]*\\]"), "");
  list = std::regex_replace(list, std::regex("[,|]"), " ");
  size_t count = 0;
  for (const std::string& package : words(list)) {
    ++count;
    // A virtual package that states the debhelper compatibility level, so there is nothing of that
    // name for ./dev to install.
    if (package == "debhelper-compat") continue;
    EXPECT_TRUE(dev.count(package)) << package << " is built with but ./dev does not install it";
  }
  EXPECT_GE(count, 10u);
  // The first changelog entry names the version the build reports.
  const std::string changelog = source("debian/changelog");
  // Position 0 means the line starts with this text. The bracket is left open because a Debian
  // revision may follow: for 1.2.3 both "(1.2.3)" and "(1.2.3-1)" pass.
  EXPECT_EQ(changelog.substr(0, changelog.find('\n')).find("twinsift (" + std::string(twinsift::build::kVersion)), 0u)
      << changelog.substr(0, changelog.find('\n'));
}

}  // namespace
