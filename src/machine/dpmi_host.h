// The extender's own state in the modelled PC (private to the machine).
#pragma once

#include <cstdint>

#include "machine/machine_types.h"

// Frees every wrapper, forgets the lock requests and takes the configuration's answer to
// dpmi_enable_direct_access.
void dpmi_attach(const MachineConfig* config);
// Lock requests accepted since reset.
uint32_t dpmi_lock_count();
