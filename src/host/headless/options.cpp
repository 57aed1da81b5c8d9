// The headless host's command line: the usage text and the option parser.
#include "host/headless/options.h"

#include "host/common/script.h"

const char USAGE[] =
    "Usage: polydemo-headless [OPTION]...\n"
    "Runs the demo program in the current directory on the modelled PC with a virtual clock:\n"
    "no display, no waiting, the same run every time. The program's console output goes to\n"
    "stdout exactly as the program writes it; this host's own messages go to stderr.\n"
    "\n"
    "Options (an option's value may also be given as --option=VALUE):\n"
    "  --help                  show this text and exit\n"
    "  --script FILE           drive the run with the key script FILE (format below)\n"
    "  --escape-after MS       press Escape at MS milliseconds of virtual time; a run with\n"
    "                          neither --script nor --escape-after presses it at 5000\n"
    "  --max-ms MS             stop the run at MS milliseconds of virtual time, as when a\n"
    "                          window is closed, and exit with status 3 (default 600000)\n"
    "  --png DIR               write each new scan-out as DIR/frame-00000.png,\n"
    "                          frame-00001.png, ...: one file at every vertical retrace whose\n"
    "                          picture differs from the retrace before; 320x400 in graphics\n"
    "                          mode, 640x400 in text mode. DIR is created when missing.\n"
    "  --every N               with --png, write only the first of every N new scan-outs\n"
    "  --stats                 at the end, print to stderr the retraces seen (all, and in\n"
    "                          graphics mode), the frames shown (graphics-mode retraces whose\n"
    "                          picture differs from the retrace before), the PNG files and\n"
    "                          console key waits, the virtual and the wall time of the run,\n"
    "                          and the wall time per frame: from the first graphics-mode\n"
    "                          retrace to the last, over the retraces between (the program\n"
    "                          draws one frame a retrace; PNG writing included)\n"
    "  --dump-state FILE       after the run, write the scene state as text to FILE\n"
    "  --refuse-direct-access  make the extender refuse direct access to memory\n"
    "\n"
    "Script: one command a line; '#' starts a comment.\n"
    "  at MS down KEY   press KEY at MS milliseconds of virtual time since the machine started\n"
    "  at MS up KEY     release KEY at MS\n"
    "  at MS tap KEY    press KEY at MS and release it 50 ms later\n"
    "  key KEY          answer the program's next console key wait with KEY (in file order);\n"
    "                   key waits the script leaves unanswered get space\n"
    "Keys: esc 0-9 a-z minus equals backspace tab lbracket rbracket enter space semicolon\n"
    "  apostrophe grave backslash comma period slash lshift rshift lctrl rctrl lalt ralt lgui\n"
    "  rgui menu capslock f1-f12 printscreen sysreq scrolllock insert delete home end pageup\n"
    "  pagedown up down left right numlock kp0-kp9 kpdivide kpmultiply kpminus kpplus kpenter\n"
    "  kpperiod iso ro katakana yen henkan muhenkan\n"
    "\n"
    "Exit status: the program's own; 2 for a bad command line or script; 3 when --max-ms\n"
    "stopped the run; 4 when a PNG file, the state dump or stdout could not be written.\n";

namespace {

bool fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

}  // namespace

bool parse_options(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string name = arg;
    const char* value = nullptr;
    size_t equals = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = argv[i] + equals + 1;
    }
    bool takes_value = name == "--script" || name == "--escape-after" || name == "--max-ms" ||
                       name == "--png" || name == "--every" || name == "--dump-state";
    bool is_flag = name == "--help" || name == "--stats" || name == "--refuse-direct-access";
    if (!takes_value && !is_flag) {
      if (arg.compare(0, 1, "-") == 0)
        return fail(error, "unknown option '" + arg + "'");
      else
        return fail(error, "unexpected argument '" + arg + "'");
    }
    if (is_flag && value) return fail(error, "option " + name + " takes no value");
    if (takes_value && !value) {
      if (i + 1 >= argc) return fail(error, "option " + name + " needs an argument");
      value = argv[++i];
    }
    if (name == "--help") {
      options->help = true;
    } else if (name == "--stats") {
      options->stats = true;
    } else if (name == "--refuse-direct-access") {
      options->refuse_direct_access = true;
    } else if (name == "--script" || name == "--png" || name == "--dump-state") {
      if (!*value) return fail(error, "option " + name + " needs a non-empty argument");
      if (name == "--script") options->script_path = value;
      if (name == "--png") options->png_dir = value;
      if (name == "--dump-state") options->dump_path = value;
    } else {
      int64_t number = -1;
      int64_t least = name == "--escape-after" ? 0 : 1;
      if (!parse_script_ms(value, &number) || number < least)
        return fail(error, "option " + name + " needs a whole number from " +
                               std::to_string(least) + " to " + std::to_string(SCRIPT_MAX_MS) +
                               ", not '" + value + "'");
      if (name == "--escape-after") options->escape_ms = number;
      if (name == "--max-ms") options->max_ms = number;
      if (name == "--every") {
        options->every = number;
        options->every_given = true;
      }
    }
  }
  if (options->every_given && !options->png_dir)
    return fail(error, "option --every applies only with --png");
  return true;
}
