// Tests of the key script parser and the key names of the headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "host/common/script.h"
#include "host/headless/options.h"
#include "machine/keys.h"
#include "test_support.h"

namespace {

// Turns a script into text the tests can compare whole. Timed events come first and answers after
// them, each list in its own order, so how the two were mixed in the file does not show. A key
// without a name appears as its number, or as '?' among the answers.
std::string describe(const Script& script) {
  std::string out;
  for (const ScriptKeyEvent& e : script.timed)
    out += std::to_string(e.at_ms) + (e.down ? " down " : " up ") +
           (script_key_name(e.key) ? script_key_name(e.key) : std::to_string(e.key)) + "\n";
  for (int key : script.answers)
    out += std::string("key ") + (script_key_name(key) ? script_key_name(key) : "?") + "\n";
  return out;
}

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
// after a failure the test goes on with whatever script was left.
Script parse_ok(const std::string& text) {
  Script script;
  std::string error;
  EXPECT_TRUE(parse_script(text.data(), text.size(), "s.txt", &script, &error)) << error;
  return script;
}

TEST(HeadlessScript, ReadsEveryCommandInFileOrderWithCommentsAndOddSpacing) {
  const std::string text =
      "# a run\n"
      "\n"
      "key space   # leaves the welcome screen\n"
      "at 1000 down w\r\n"
      "\tat   1500\tup  w\n"
      "at 200 tap esc#no space before the comment\n"
      "   # only a comment\n"
      "key enter\n"
      "at 0 down up";  // last line without a line break
  // A tap becomes two events 50 ms apart, so the one at 200 goes down at 200 and up at 250. Events
  // stay in file order and are not sorted by time, and the 'up' that ends the last line is a key,
  // not an action.
  EXPECT_EQ(describe(parse_ok(text)),
            "1000 down w\n"
            "1500 up w\n"
            "200 down esc\n"
            "250 up esc\n"
            "0 down up\n"
            "key space\n"
            "key enter\n");
}

TEST(HeadlessScript, EmptyTextIsAnEmptyScript) {
  EXPECT_EQ(describe(parse_ok("")), "");
  EXPECT_EQ(describe(parse_ok("\n\n# nothing\n   \n")), "");
}

TEST(HeadlessScript, BadLinesAreReportedWithFileAndLineNumber) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Lines and columns count from 1, and empty lines count too. 1000000001 is one past the largest
  // time, and the twenty-digit one does not fit 64 bits, so it must be refused rather than wrap
  // round.
  const Case cases[] = {
      {"jump 10 w\n", "script s.txt line 1: unknown command 'jump' (expected 'at' or 'key')"},
      {"key w\n\nat 10 down\n",
       "script s.txt line 3: 'at' needs a time, an action and a key: at MS down|up|tap|key KEY"},
      {"key\n", "script s.txt line 1: 'key' needs a key name: key KEY"},
      {"at 10 down w w\n", "script s.txt line 1: unexpected 'w' after the key"},
      {"key esc enter\n", "script s.txt line 1: unexpected 'enter' after the key"},
      {"at -5 down w\n", "script s.txt line 1: bad time '-5'"},
      {"at 1.5 down w\n", "script s.txt line 1: bad time '1.5'"},
      {"at 1000000001 down w\n", "script s.txt line 1: bad time '1000000001'"},
      {"at 99999999999999999999 down w\n", "script s.txt line 1: bad time '99999999999999999999'"},
      {"at 10 press w\n", "script s.txt line 1: unknown action 'press' (expected down, up, tap or key)"},
      {"at 10 down W\n", "script s.txt line 1: unknown key 'W'"},
      {"key escape\n", "script s.txt line 1: unknown key 'escape'"},
      {"key \x01x\x7f\n", "script s.txt line 1: byte 0x01 at column 5, which a script cannot hold"},
      {"AT 10 down w\n", "script s.txt line 1: unknown command 'AT'"},
      // A byte no script means is an error where it stands, never a silent cut of a word
      // ('@' stands for a NUL byte here).
      {"key c\nat 100 tap e@sc\n",
       "script s.txt line 2: byte 0x00 at column 13, which a script cannot hold"},
      {"at 1@junk tap esc\n", "script s.txt line 1: byte 0x00 at column 5"},
      {"at 10 tap esc # a comment@\n", "script s.txt line 1: byte 0x00 at column 26"},
      {"at 10 tap\x1b esc\n", "script s.txt line 1: byte 0x1B at column 10"},
      {"key c\x7f\n", "script s.txt line 1: byte 0x7F at column 6"},
  };
  for (const Case& c : cases) {
    Script script;
    script.answers.push_back(KEY_ESCAPE);  // must not survive a failed parse
    std::string error;
    // The cases are C strings, which would end at a NUL, so the NULs go in only after the copy;
    // parse_script gets the size and so can see the bytes behind them.
    std::string text = c.text;
    std::replace(text.begin(), text.end(), '@', '\0');
    EXPECT_FALSE(parse_script(text.data(), text.size(), "s.txt", &script, &error)) << c.text;
    // Compares only as many characters as the expected message has; the parser may add more, such
    // as the rest of the 'unknown command' text left out in the 'AT' case.
    EXPECT_EQ(error.compare(0, strlen(c.message), c.message), 0)
        << "script: " << c.text << "\nexpected: " << c.message << "\nactual:   " << error;
    EXPECT_TRUE(script.timed.empty() && script.answers.empty()) << c.text;
  }
}

TEST(HeadlessScript, TimesUpToTheLimitAreAccepted) {
  // The largest time is inclusive, and an event may carry an earlier time than the one before it.
  EXPECT_EQ(describe(parse_ok("at 1000000000 up w\nat 0 down w\n")),
            "1000000000 up w\n0 down w\n");
}

TEST(HeadlessScript, KeyNamesGiveTheKeyboardsScanCodes) {
  struct Case {
    const char* name;
    int key;
  };
  const Case cases[] = {
      {"esc", KEY_ESCAPE}, {"1", KEY_1},     {"6", KEY_6},         {"w", KEY_W},
      {"e", KEY_E},        {"r", KEY_R},     {"s", KEY_S},         {"d", KEY_D},
      {"f", KEY_F},        {"u", KEY_U},     {"i", KEY_I},         {"c", KEY_C},
      {"up", KEY_UP},      {"down", KEY_DOWN}, {"kp8", KEY_KP8},   {"kp2", KEY_KP2},
      {"space", KEY_SPACE}, {"enter", KEY_ENTER}, {"left", KEY_LEFT}, {"right", KEY_RIGHT},
      {"0", 0x0B},         {"q", 0x10},      {"a", 0x1E},          {"z", 0x2C},
      {"m", 0x32},         {"", -1},         {"kp10", -1},          {"Esc", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(script_key_code(c.name), c.key) << "key name '" << c.name << "'";
}

// The names of the usage list with its ranges ("0-9", "f1-f12", "kp0-kp9") spelled out.
std::set<std::string> listed_key_names() {
  std::set<std::string> names;
  std::istringstream words(script_key_names());
  std::string word;
  while (words >> word) {
    size_t dash = word.find('-');
    if (dash == std::string::npos) {
      names.insert(word);
      continue;
    }
    std::string first = word.substr(0, dash), last = word.substr(dash + 1);
    if (first.size() == 1) {
      for (char c = first[0]; c <= last[0]; ++c) names.insert(std::string(1, c));
      continue;
    }
    // For "f1-f12" the prefix is "f" and the numbers run from 1 to 12, so f10 to f12 are included.
    // The same offset cuts both ends, so their prefixes must have equal length.
    size_t digits = first.find_first_of("0123456789");
    std::string prefix = first.substr(0, digits);
    for (int n = std::stoi(first.substr(digits)); n <= std::stoi(last.substr(digits)); ++n)
      names.insert(prefix + std::to_string(n));
  }
  return names;
}

TEST(HeadlessScript, EveryKeyHasOneNameAndEveryNameOneKey) {
  // The usage list names exactly the keyboard's keys, and each name maps back to itself.
  std::set<std::string> listed = listed_key_names();
  std::set<std::string> known;
  std::set<int> codes;
  for (int i = 0; i < KEY_NAME_COUNT; ++i) {
    known.insert(KEY_NAMES[i].name);
    EXPECT_TRUE(codes.insert(KEY_NAMES[i].key).second) << "two names for " << KEY_NAMES[i].key;
  }
  EXPECT_EQ(listed, known);
  for (const std::string& name : listed) {
    int key = script_key_code(name.c_str());
    ASSERT_GT(key, 0) << "'" << name << "' is listed but unknown";
    // This check has to stop the test, since building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(script_key_name(key), nullptr) << name;
    EXPECT_EQ(std::string(script_key_name(key)), name) << "two names for key " << key;
  }
  // A code without a name gives null, which describe() relies on to fall back.
  EXPECT_EQ(script_key_name(0x7F), nullptr);
}

TEST(HeadlessScript, LoadReadsAFileAndNamesItInErrors) {
  TempDir dir;
  write_file(dir.file("good.txt"), "key c\nat 5 tap kp8\n");
  write_file(dir.file("bad.txt"), "key c\n\nat 5 tap kp10\n");
  Script script;
  std::string error;
  EXPECT_TRUE(load_script(dir.file("good.txt").c_str(), &script, &error)) << error;
  EXPECT_EQ(describe(script), "5 down kp8\n55 up kp8\nkey c\n");

  EXPECT_FALSE(load_script(dir.file("bad.txt").c_str(), &script, &error));
  EXPECT_EQ(error.rfind("script " + dir.file("bad.txt") + " line 3: unknown key 'kp10'", 0), 0u)
      << error;

  // On Linux a folder can be opened for reading and fails only when read, so this pair covers a
  // failed open and a failed read.
  for (const std::string& path : {dir.file("missing.txt"), dir.path}) {
    EXPECT_FALSE(load_script(path.c_str(), &script, &error)) << path;
    EXPECT_EQ(error.rfind("script " + path + ": cannot read it (", 0), 0u) << error;
  }
}

// A script is read up to its size limit and no further: a file just at the limit is parsed, one
// byte more and a file that never ends are refused, without reading them whole.
TEST(HeadlessScript, LoadRefusesAFileLargerThanTheLimit) {
  TempDir dir;
  const std::string command = "key c\n";
  // Leaves room for the command, so the padded file is exactly SCRIPT_MAX_BYTES long. With the
  // command last, finding its key shows that the file was read to its end.
  std::string at_limit(SCRIPT_MAX_BYTES - command.size(), '\n');
  write_file(dir.file("at_limit.txt"), at_limit + command);
  write_file(dir.file("over.txt"), at_limit + command + "\n");
  Script script;
  std::string error;
  EXPECT_TRUE(load_script(dir.file("at_limit.txt").c_str(), &script, &error)) << error;
  EXPECT_EQ(describe(script), "key c\n");
  // /dev/zero never reports an end, so the loader has to stop by counting bytes. The expected
  // message is about size, although the parser would refuse a NUL byte as well.
  for (const std::string& path : {dir.file("over.txt"), std::string("/dev/zero")}) {
    EXPECT_FALSE(load_script(path.c_str(), &script, &error)) << path;
    EXPECT_EQ(error, "script " + path + ": larger than 16 MB, too large for a script");
    // The script still held the key from the file at the limit, so a refused load has to empty it.
    EXPECT_TRUE(script.answers.empty());
  }
}

}  // namespace

TEST(HeadlessScript, TheUsageTextListsTheKeysScriptsKnow) {
  std::string usage = USAGE;
  size_t start = usage.find("Keys: ");
  ASSERT_NE(start, std::string::npos);
  size_t end = usage.find("\n\n", start);
  // Skips the six characters of "Keys: " and stops at the next empty line. Reading word by word
  // and joining with single spaces makes line breaks in the usage text not matter, while the words
  // and their order must match.
  std::istringstream listed(usage.substr(start + 6, end - start - 6));
  std::string word, words;
  while (listed >> word) words += (words.empty() ? "" : " ") + word;
  EXPECT_EQ(words, script_key_names());
}
