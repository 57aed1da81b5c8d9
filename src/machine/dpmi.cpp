// The extender (DPMI host) services of the modelled PC: direct memory access, locking, the
// protected-mode interrupt vectors and the interrupt wrappers, and real-mode interrupts (the
// BIOS video service).
#include "machine/dpmi.h"

#include "machine/bios.h"
#include "machine/dpmi_host.h"
#include "machine/interrupts.h"

namespace {

const int WRAPPER_COUNT = 16;

// Wrapper handles 1..16 name these slots; a free slot holds nullptr.
InterruptRoutine wrappers[WRAPPER_COUNT];
uint32_t locks_accepted = 0;
bool refuse_direct_access = false;

}  // namespace

void dpmi_attach(const MachineConfig* config) {
  for (InterruptRoutine& w : wrappers) w = nullptr;
  locks_accepted = 0;
  refuse_direct_access = config->refuse_direct_access;
}

uint32_t dpmi_lock_count() { return locks_accepted; }

// The machine has no protection to lift: access is granted (unless configured otherwise) and
// never enforced.
int dpmi_enable_direct_access() { return refuse_direct_access ? 0 : 1; }

void dpmi_disable_direct_access() {}

uint32_t dpmi_segment_base() { return 0; }

void dpmi_lock_linear(const void*, uint32_t) { ++locks_accepted; }

InterruptRoutine dpmi_get_vector(int vector) { return interrupt_vector(vector); }

void dpmi_set_vector(int vector, InterruptRoutine routine) {
  set_interrupt_vector(vector, routine);
}

int dpmi_make_wrapper(InterruptRoutine routine) {
  if (!routine) return 0;
  for (int i = 0; i < WRAPPER_COUNT; ++i) {
    if (!wrappers[i]) {
      wrappers[i] = routine;
      return i + 1;
    }
  }
  return 0;
}

InterruptRoutine dpmi_wrapper_entry(int handle) {
  if (handle < 1 || handle > WRAPPER_COUNT) return nullptr;
  return wrappers[handle - 1];
}

void dpmi_free_wrapper(int handle) {
  if (handle >= 1 && handle <= WRAPPER_COUNT) wrappers[handle - 1] = nullptr;
}

void dpmi_real_mode_interrupt(int number, RealModeRegisters* registers) {
  if (!registers) return;
  if (number == 0x10) bios_video_service(registers);
}
