// The program's thin layer over the DOS extender's services (see extender.h).
#include "devices/extender.h"

#include <cstdint>

// Requests pass straight to the DPMI layer, while a VectorRecord carries a handler's state between
// the vector calls. A handler is installed by saving the old vector, building a wrapper and
// setting the vector; removal sets the saved record back before freeing the wrapper.
int enable_direct_access() { return dpmi_enable_direct_access() ? 1 : 0; }

void disable_direct_access() { dpmi_disable_direct_access(); }

uint32_t segment_base() { return dpmi_segment_base(); }

void lock_data(const void* address, uint32_t length) { dpmi_lock_linear(address, length); }

void lock_code(InterruptRoutine routine, uint32_t length) {
  dpmi_lock_linear(reinterpret_cast<const void*>(routine), length);
}

uint32_t routine_length(InterruptRoutine routine, InterruptRoutine end_marker) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(routine);
  const uintptr_t end = reinterpret_cast<uintptr_t>(end_marker);
  const uintptr_t page = 4096;
  // A null marker, or one at or before the routine, gives 4096, and so does a gap of 5000; a gap
  // of 300 gives 300.
  if (end <= start || end - start > page) return static_cast<uint32_t>(page);
  return static_cast<uint32_t>(end - start);
}

void get_interrupt_vector(int vector, VectorRecord* record) {
  record->routine = dpmi_get_vector(vector);
  record->selector = DPMI_CODE_SELECTOR;
  record->wrapper = 0;
}

int make_interrupt_wrapper(VectorRecord* record) {
  record->wrapper = dpmi_make_wrapper(record->routine);
  return record->wrapper != 0 ? 1 : 0;
}

void set_interrupt_vector(int vector, const VectorRecord* record) {
  InterruptRoutine entry = record->routine;
  if (record->wrapper != 0) entry = dpmi_wrapper_entry(record->wrapper);
  dpmi_set_vector(vector, entry);
}

void free_interrupt_wrapper(VectorRecord* record) {
  if (record->wrapper != 0) dpmi_free_wrapper(record->wrapper);
  // Clearing the number makes a second call do nothing and keeps set_interrupt_vector from using a
  // released wrapper.
  record->wrapper = 0;
}

void real_mode_interrupt(int number, RealModeRegisters* registers) {
  dpmi_real_mode_interrupt(number, registers);
}
