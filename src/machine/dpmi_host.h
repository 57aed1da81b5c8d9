// The extender's own state in the modelled PC (private to the machine).
#pragma once

#include <cstdint>

// Frees every wrapper and forgets the lock requests.
void dpmi_reset();
// Lock requests accepted since reset.
uint32_t dpmi_lock_count();
