// Key scripts for the headless host: key names and the parser of the script format (script.h).
#include "host/common/script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/keys.h"

namespace {

// What an unknown key's message lists: the names of keys.h, shortened where they run in order.
const char ALL_KEY_NAMES[] =
    "esc 0-9 a-z minus equals backspace tab lbracket rbracket enter space semicolon "
    "apostrophe grave backslash comma period slash lshift rshift lctrl rctrl lalt ralt lgui "
    "rgui menu capslock f1-f12 printscreen sysreq scrolllock insert delete home end pageup "
    "pagedown up down left right numlock kp0-kp9 kpdivide kpmultiply kpminus kpplus kpenter "
    "kpperiod iso ro katakana yen henkan muhenkan";

// The words of one line, the comment cut off.
void split_words(const char* line, size_t length, std::vector<std::string>* words) {
  words->clear();
  size_t i = 0;
  // A '#' ends the line's words wherever it stands, even inside a word: "key up#go" yields "key"
  // and "up". A line of blanks or comment alone leaves the list empty, which parse_script skips.
  while (i < length && line[i] != '#') {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < length && line[i] != '#' && line[i] != ' ' && line[i] != '\t' &&
           line[i] != '\r' && line[i] != '\v' && line[i] != '\f')
      ++i;
    words->emplace_back(line + start, i - start);
  }
}

// Bytes no script line may hold: control bytes other than the white space that separates
// words (a line feed ends the line before it is looked at).
bool forbidden_byte(unsigned char c) {
  if (c == '\t' || c == '\r' || c == '\v' || c == '\f') return false;
  // Bytes from 0x80 up pass, so UTF-8 text in a comment is accepted. That rests on the unsigned
  // parameter: as a negative char those bytes would test below 0x20.
  return c < 0x20 || c == 0x7F;
}

// Printable form of a word for a message: control bytes shown as '?', long words cut.
std::string shown(const std::string& word) {
  std::string out;
  for (size_t i = 0; i < word.size() && i < 40; ++i) {
    unsigned char c = static_cast<unsigned char>(word[i]);
    out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  if (word.size() > 40) out += "...";
  return "'" + out + "'";
}

}  // namespace

// Signs, spaces and an empty string all fail, as the digit test takes nothing else. *ms is written
// only on success, so a caller's earlier value survives a bad number.
bool parse_script_ms(const char* text, int64_t* ms) {
  size_t length = strlen(text);
  if (length == 0 || length > 10) return false;  // ten digits hold SCRIPT_MAX_MS
  // The length limit above keeps this sum at 9999999999 or less, so it cannot overflow 64 bits and
  // the range needs testing only once, after the loop. The limit counts leading zeros too:
  // "00000000005" is refused for its eleven digits.
  int64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  if (value > SCRIPT_MAX_MS) return false;
  *ms = value;
  return true;
}

int script_key_code(const char* name) { return key_by_name(name); }

const char* script_key_name(int key) { return key_name(key); }

const char* script_key_names() { return ALL_KEY_NAMES; }

bool parse_script(const char* text, size_t length, const char* file_name, Script* script,
                  std::string* error) {
  script->timed.clear();
  script->answers.clear();
  std::vector<std::string> words;
  int line_number = 0;
  size_t pos = 0;
  std::string problem;
  // One pass handles one line. An error is only stored in problem, and the continue after it ends
  // the loop through this condition, with line_number still at the faulty line for the message
  // below.
  while (pos < length && problem.empty()) {
    size_t end = pos;
    while (end < length && text[end] != '\n') ++end;
    ++line_number;
    // The raw line is checked before it is split, because split_words drops the comment and a byte
    // hidden there would go unnoticed.
    for (size_t i = pos; i < end && problem.empty(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (!forbidden_byte(c)) continue;
      char what[80];
      snprintf(what, sizeof what, "byte 0x%02X at column %zu, which a script cannot hold", c,
               i - pos + 1);
      problem = what;
    }
    if (!problem.empty()) continue;
    split_words(text + pos, end - pos, &words);
    // pos moves on before the words are looked at, so each continue below goes to the next line
    // instead of reading this one again. A last line without a line feed puts pos at length + 1,
    // which also ends the loop.
    pos = end + 1;
    if (words.empty()) continue;

    const std::string& command = words[0];
    // The key is the last word a command may have, so this index serves both the test for extra
    // words and the key lookup. Both branches that set it have first made sure that words reaches
    // that far.
    size_t key_word;  // index of the key name in words
    if (command == "at") {
      if (words.size() < 4) {
        problem = "'at' needs a time, an action and a key: at MS down|up|tap|key KEY";
        continue;
      }
      key_word = 3;
    } else if (command == "key") {
      if (words.size() < 2) {
        problem = "'key' needs a key name: key KEY";
        continue;
      }
      key_word = 1;
    } else {
      problem = "unknown command " + shown(command) + " (expected 'at' or 'key')";
      continue;
    }
    if (words.size() > key_word + 1) {
      problem = "unexpected " + shown(words[key_word + 1]) + " after the key";
      continue;
    }
    // The key is looked up before the time and the action, so "at x jump foo" is reported as an
    // unknown key, not as a bad time.
    int key = script_key_code(words[key_word].c_str());
    if (key < 0) {
      problem = "unknown key " + shown(words[key_word]) + " (keys: " + ALL_KEY_NAMES + ")";
      continue;
    }
    if (command == "key") {
      script->answers.push_back(key);
      continue;
    }

    int64_t ms = 0;
    if (!parse_script_ms(words[1].c_str(), &ms)) {
      problem = "bad time " + shown(words[1]) +
                " (expected whole milliseconds, 0 to " + std::to_string(SCRIPT_MAX_MS) + ")";
      continue;
    }
    const std::string& action = words[2];
    if (action != "down" && action != "up" && action != "tap" && action != "key") {
      problem = "unknown action " + shown(action) + " (expected down, up, tap or key)";
      continue;
    }
    // "at 100 tap w" becomes w down at 100 and w up at 150. The limit applies to the written time
    // only, so a tap at SCRIPT_MAX_MS has its release 50 ms beyond it.
    if (action == "tap") {
      script->timed.push_back({ms, key, true});
      script->timed.push_back({ms + SCRIPT_TAP_MS, key, false});
    } else {
      // "down" and "key" both press, and only "key" sets the answer flag. No release is added for
      // "key"; the script needs its own "up" line for that.
      script->timed.push_back({ms, key, action != "up", action == "key"});
    }
  }
  // Lines before the faulty one have already added their events, so both lists are emptied again
  // to keep half a script from being run.
  if (!problem.empty()) {
    script->timed.clear();
    script->answers.clear();
    *error = std::string("script ") + file_name + " line " + std::to_string(line_number) + ": " +
             problem;
    return false;
  }
  return true;
}

bool load_script(const char* path, Script* script, std::string* error) {
  script->timed.clear();
  script->answers.clear();
  FILE* file = fopen(path, "rb");
  if (!file) {
    *error = std::string("script ") + path + ": cannot read it (" + strerror(errno) + ")";
    return false;
  }
  std::string text;
  char chunk[4096];
  size_t got;
  // The size is tested before each read, so text can exceed the limit by at most one chunk, and an
  // endless file stops there. A file of exactly the limit is still accepted: one more read is
  // tried and finds the end.
  while (text.size() <= SCRIPT_MAX_BYTES && (got = fread(chunk, 1, sizeof chunk, file)) > 0)
    text.append(chunk, got);
  if (text.size() > SCRIPT_MAX_BYTES) {
    fclose(file);
    *error = std::string("script ") + path + ": larger than " +
             std::to_string(SCRIPT_MAX_BYTES >> 20) + " MB, too large for a script";
    return false;
  }
  // A read error also ends the loop with 0 bytes, so ferror tells it from the end of the file. It
  // must be asked before fclose, and errno is kept because fclose may change it.
  bool failed = ferror(file) != 0;
  int read_errno = errno;
  fclose(file);
  if (failed) {
    *error = std::string("script ") + path + ": cannot read it (" + strerror(read_errno) + ")";
    return false;
  }
  return parse_script(text.data(), text.size(), path, script, error);
}
