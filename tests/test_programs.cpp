// What every program does the same way, run end to end against the real
// executables: memory running out is a message and status 3, a file-size
// limit is a failed write, a long pipe is read as it comes, and a named
// output that is a symbolic link has its target written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "under_asan.h"

namespace {

using testing_support::input;
using testing_support::read_file;
using testing_support::run;
using testing_support::run_result;
using testing_support::temp_dir;

const std::string drumwav_exe = DRUMWAV_EXE;
const std::string check_exe = DRUMWAV_CHECK_EXE;
const std::string import_exe = DRUMWAV_IMPORT_EXE;
const std::string export_exe = DRUMWAV_EXPORT_EXE;

constexpr int status_unreadable = 3;

// Runs exe with args under the shell, after shell_setup (a ulimit), with
// standard input the output of the shell pipeline feed (empty: the bytes in).
run_result run_shell(const std::string& shell_setup, const std::string& feed, const std::string& exe,
                     const std::vector<std::string>& args, const std::string& in = {}) {
  const std::string command = shell_setup + "; " + (feed.empty() ? "" : feed + " | ") + "\"$0\" \"$@\"";
  std::vector<std::string> argv = {"/bin/sh", "-c", command, exe};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, input(in));
}

std::string file_text(const std::string& path) {
  const auto bytes = read_file(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(no file)");
}

// The three programs with options read them with one reader: the same
// words for the same mistake, each on its program's stream (drumwav-check
// says everything on standard output), then the usage line, status 4.
TEST(ProgramArguments, OneReaderOneWording) {
  struct program_case {
    std::string exe;
    std::string name;
    bool on_stdout;
    std::string value_option;  // an option that takes a value
    std::string value;         // a good value of it
    std::string one_file;      // the message for a second file
  };
  const std::vector<program_case> programs = {
      {check_exe, "drumwav-check", true, "--bpm", "100", "one script at a time"},
      {import_exe, "drumwav-import", false, "--bpm", "100", "one input at a time"},
      {export_exe, "drumwav-export", false, "--midi", "-", "one script at a time"},
  };
  temp_dir dir;
  const std::string script = dir.file("s.txt");
  testing_support::write_file(script, "len 100 0 0\n");
  for (const program_case& p : programs) {
    struct mistake {
      std::vector<std::string> args;
      std::string message;
    };
    const std::vector<mistake> mistakes = {
        {{"--nope"}, "unknown option --nope"},   {{"--nope=1"}, "unknown option --nope"},
        {{"--help=1"}, "unknown option --help"}, {{"-x", script}, "unknown option -x"},
        {{script, script}, p.one_file},          {{"--", script, "--help"}, p.one_file},
    };
    for (const mistake& m : mistakes) {
      std::vector<std::string> argv = {p.exe};
      argv.insert(argv.end(), m.args.begin(), m.args.end());
      const run_result r = run(argv, input(""));
      EXPECT_EQ(r.status, 4) << p.name << " " << m.message;
      const std::string& said = p.on_stdout ? r.out : r.err;
      EXPECT_TRUE(said.starts_with(p.name + ": " + m.message + "\nUsage: " + p.name + " ")) << said;
      EXPECT_EQ(p.on_stdout ? r.err : r.out, "") << p.name;
    }
    // A value in either form, and "-" as standard input, are taken.
    for (const auto& args : std::vector<std::vector<std::string>>{{p.value_option + "=" + p.value, "-"},
                                                                  {p.value_option, p.value, script}}) {
      std::vector<std::string> argv = {p.exe};
      argv.insert(argv.end(), args.begin(), args.end());
      EXPECT_NE(run(argv, input("len 100 0 0\n")).status, 4) << p.name << " " << args[0];
    }
  }
}

// Under a limit of 200 MB of address space, a pipe of twenty million lines
// (of findings for drumwav-check, of hits for drumwav-export) outgrows what
// the program may hold: it stops with its message and status 3 rather than
// aborting on std::bad_alloc (status 134, "terminate called").
TEST(ProgramLimits, RunningOutOfMemoryIsAMessageAndStatus3) {
#ifdef DRUMWAV_UNDER_ASAN
  GTEST_SKIP() << "the sanitizers' runtime does not start under a memory limit";
#endif
  struct memory_case {
    std::string exe;
    std::vector<std::string> args;
    std::string line;  // repeated twenty million times
    bool message_on_stdout;
    std::string message;
  };
  const std::vector<memory_case> cases = {
      {check_exe, {}, "xyz 1", true, "drumwav-check: out of memory\n"},
      {export_exe, {"--labels", "-"}, "s_bd 0 1 1", false, "drumwav-export: out of memory\n"},
      {export_exe, {"--midi", "-"}, "s_hhc 5 1 1", false, "drumwav-export: out of memory\n"},
  };
  for (const memory_case& c : cases) {
    const run_result r =
        run_shell("ulimit -v 200000", "yes '" + c.line + "' | head -n 20000000", c.exe, c.args);
    EXPECT_EQ(r.status, status_unreadable) << c.exe << " " << c.line;
    if (c.message_on_stdout) {
      EXPECT_TRUE(r.out.ends_with(c.message)) << r.out.substr(0, 200);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err, c.message) << c.exe;
      EXPECT_EQ(r.out, "");
    }
  }
}

// A pipe is read as it comes: four million lines (over 40 MB) within 40 MB
// of address space, when what they leave to hold is small (voices that are
// not heard, for drumwav-check; hits that a later len clears, for
// drumwav-export).
TEST(ProgramLimits, ALongPipeIsReadAsItComes) {
#ifdef DRUMWAV_UNDER_ASAN
  GTEST_SKIP() << "the sanitizers' runtime does not start under a memory limit";
#endif
  struct pipe_case {
    std::string exe;
    std::vector<std::string> args;
    std::string lines;  // printf's text of the lines repeated
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<pipe_case> cases = {
      {check_exe,
       {},
       "s_bd 0 1 1\\n",
       1,
       "<stdin>: warning: no \"len\" line: the file will hold no samples; 4000000 voices are not heard\n"
       "<stdin>: summary: 0 ms; heard s_bd 0, s_sd 0, s_hhc 0, s_hho 0; 0 samples wrapped; silent; 0 errors, "
       "1 warning\n",
       ""},
      {export_exe,
       {"--labels", "-"},
       "s_bd 0 1 1\\nlen 1 0 0\\n",
       0,
       "",
       "<stdin>: warning: 2000000 hits are left out, as drumwav makes them unheard: 2000000 are cleared by a "
       "later len\n<stdin>: warning: no hit is heard: the labels are empty\n"},
  };
  for (const pipe_case& c : cases) {
    const run_result r =
        run_shell("ulimit -v 40000", "yes \"$(printf '" + c.lines + "')\" | head -n 4000000", c.exe, c.args);
    EXPECT_EQ(r.status, c.status) << c.exe;
    EXPECT_EQ(r.out, c.out) << c.exe;
    EXPECT_EQ(r.err, c.err) << c.exe;
  }
}

// Past a file-size limit (ulimit -f counts blocks of 512 bytes) a write
// fails and is reported, whatever the program writes to: no program is ended
// by SIGXFSZ (status 153 from the shell), and none leaves a status 0.
TEST(ProgramLimits, AFileSizeLimitIsAFailedWrite) {
  temp_dir dir;
  std::string tab = "HH|";
  std::string script = "len 10000 0 0\n";
  for (int k = 0; k < 400; ++k) {
    tab += "x-";
    script += "s_hhc " + std::to_string(k * 20) + " 60 0.4\n";
  }
  tab += "|\n";
  const std::string tab_file = dir.file("beat.tab");
  const std::string script_file = dir.file("beat.txt");
  testing_support::write_file(tab_file, tab);
  testing_support::write_file(script_file, script);
  struct limit_case {
    const char* what;
    std::string exe;
    std::vector<std::string> args;
    std::string feed;  // a pipe into the program, or none
    std::string err;   // expected standard error
  };
  const std::vector<limit_case> cases = {
      {"importer's copy of a pipe",
       import_exe,
       {},
       "cat " + tab_file,
       "<stdin>: error: cannot write a temporary file: File too large\n"},
      {"importer's script",
       import_exe,
       {tab_file},
       "",
       "drumwav-import: cannot write the script: File too large\n"},
      {"exporter's standard output",
       export_exe,
       {script_file},
       "",
       "drumwav-export: cannot write the MIDI file: File too large\n"},
      {"exporter's named file",
       export_exe,
       {"--labels", dir.file("out.tsv"), script_file},
       "",
       "drumwav-export: cannot write " + dir.file("out.tsv") + ": File too large\n"},
      {"checker's report", check_exe, {"--grid", script_file}, "", ""},
  };
  for (const limit_case& c : cases) {
    const run_result r = run_shell("ulimit -f 1", c.feed, c.exe, c.args);
    EXPECT_EQ(r.status, status_unreadable) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    // Without the limit the same run succeeds: the limit is what failed.
    EXPECT_EQ(run_shell("true", c.feed, c.exe, c.args).status, 0) << c.what;
  }
}

// A named output reached through a symbolic link is written at the link's
// target, whether that exists or not, through a chain of links and relative
// to the link's own directory; the link stays a link. A loop of links is an
// output that cannot be written.
TEST(ProgramOutputs, ASymbolicLinkHasItsTargetWritten) {
  const std::string script = "len 1000 0 0\ns_bd 0 200 1\ns_hhc 250 60 0.5\n";
  struct program_case {
    std::string exe;
    std::vector<std::string> before;  // the arguments before OUT
    int loop_status;
    std::string loop_message;  // PATH stands for the output's name
    bool message_on_stdout;
  };
  const std::vector<program_case> programs = {
      {drumwav_exe, {}, 253, "Cannot open output file PATH.\n", true},
      {export_exe,
       {"--midi"},
       status_unreadable,
       "drumwav-export: cannot write PATH: Too many levels of symbolic links\n",
       false},
      {export_exe,
       {"--labels"},
       status_unreadable,
       "drumwav-export: cannot write PATH: Too many levels of symbolic links\n",
       false},
  };
  struct link_case {
    const char* what;
    std::string link;                                        // the name given, inside the directory
    std::vector<std::pair<std::string, std::string>> links;  // each link and what it points to
    std::string target;                                      // the file written
    bool target_exists;
  };
  const std::vector<link_case> links = {
      {"to a file", "out", {{"out", "file"}}, "file", true},
      {"dangling", "out", {{"out", "file"}}, "file", false},
      {"dangling, into another directory", "a/out", {{"a/out", "../b/file"}}, "b/file", false},
      {"a chain ending nowhere", "out", {{"out", "mid"}, {"mid", "b/file"}}, "b/file", false},
  };
  for (const program_case& p : programs) {
    temp_dir plain_dir;
    std::vector<std::string> plain_args = {p.exe};
    plain_args.insert(plain_args.end(), p.before.begin(), p.before.end());
    plain_args.push_back(plain_dir.file("plain"));
    const run_result plain = run(plain_args, input(script));
    ASSERT_EQ(plain.status, 0) << p.exe;
    const std::string expected = file_text(plain_dir.file("plain"));
    for (const link_case& l : links) {
      temp_dir dir;
      std::filesystem::create_directory(dir.path() / "a");
      std::filesystem::create_directory(dir.path() / "b");
      for (const auto& [from, to] : l.links) {
        std::filesystem::create_symlink(to, dir.path() / from);
      }
      if (l.target_exists) {
        testing_support::write_file(dir.file(l.target), "old");
      }
      std::vector<std::string> args = {p.exe};
      args.insert(args.end(), p.before.begin(), p.before.end());
      args.push_back(dir.file(l.link));
      const run_result r = run(args, input(script));
      EXPECT_EQ(r.status, 0) << p.exe << ": " << l.what;
      EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / l.link)) << p.exe << ": " << l.what;
      EXPECT_EQ(file_text(dir.file(l.target)), expected) << p.exe << ": " << l.what;
    }
    temp_dir dir;
    std::filesystem::create_symlink("loop2", dir.path() / "loop1");
    std::filesystem::create_symlink("loop1", dir.path() / "loop2");
    std::vector<std::string> args = {p.exe};
    args.insert(args.end(), p.before.begin(), p.before.end());
    args.push_back(dir.file("loop1"));
    const run_result r = run(args, input(script));
    std::string message = p.loop_message;
    message.replace(message.find("PATH"), 4, dir.file("loop1"));
    EXPECT_EQ(r.status, p.loop_status) << p.exe;
    EXPECT_EQ(p.message_on_stdout ? r.out : r.err, message) << p.exe;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "loop1")) << p.exe;
  }
}

}  // namespace
