// The configuration the machine was last reset with (private to the machine).
#pragma once

#include "machine/machine.h"

extern MachineConfig machine_config;
