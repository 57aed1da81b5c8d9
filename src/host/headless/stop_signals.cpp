// SIGINT and SIGTERM in the headless host (stop_signals.h).
#include "host/headless/stop_signals.h"

#include <csignal>

namespace {

volatile sig_atomic_t received = 0;

void on_signal(int signal_number) {
  if (received) {
    // The second: at once, by the default action.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  received = signal_number;
}

}  // namespace

void stop_signals_install() {
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
}

int stop_signal_received() { return received; }

void stop_signal_end_process() {
  int signal_number = received;
  if (!signal_number) return;
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}
