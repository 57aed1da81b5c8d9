// The runtime library's own state in the modelled PC (private to the machine): its reset, the
// hosts' console sink and key-wait hook that it calls (machine.h), and whether the program is
// in its key wait.
#pragma once

#include "machine/machine_types.h"

// Restarts the random generator. The sink and the hook stay as set.
void runtime_attach(const MachineConfig* config);
// True while the program is in console_wait_key.
bool runtime_in_key_wait();
// The console sink gets every console_write, on the program thread; it is called with a lock
// held that setting it takes, so that after a change the old sink is not running. The
// key-wait hook runs on the program thread; set it while the program does not run, or from
// the program thread.
void runtime_set_console_sink(ConsoleSink sink, void* context);
void runtime_set_key_wait_hook(KeyWaitHook hook, void* context);
