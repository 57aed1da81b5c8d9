// The plain types of the program's face of the modelled PC: an interrupt routine and the
// register image of a real-mode interrupt call.
#pragma once

#include <cstdint>

// A plain routine that an interrupt runs: no arguments, no result.
typedef void (*InterruptRoutine)(void);

// The register image of a real-mode interrupt call. The program only ever sets ax.
struct RealModeRegisters {
  uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
  uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
