// The program's thin layer over the DOS extender's services: direct access to memory and the
// segment base, locking memory resident, protected-mode interrupt vectors with their wrappers,
// and real-mode interrupts. Start-up, the two interrupt handlers' install and remove code and
// the mode set call these by name; nothing else in the program touches the extender.
#pragma once

#include <cstdint>

#include "machine/dpmi.h"

// A protected-mode handler: the routine (its code address) and its code selector. It holds
// either the handler found in a vector (get_interrupt_vector) or a plain routine to install,
// which then also holds the wrapper that make_interrupt_wrapper builds around it.
struct VectorRecord {
  InterruptRoutine routine;  // code address of the handler or of the routine to wrap
  uint16_t selector;         // its code selector
  int wrapper;               // the wrapper built around routine; 0 when there is none
};

// 1 when all memory is now addressable without protection, 0 when the extender refuses.
int enable_direct_access();
// Gives the direct access up again; called last at shutdown, after text mode is back.
void disable_direct_access();
// Linear base address of the program's segment: physical address A is reached at A - base.
uint32_t segment_base();

// Makes a range resident so that an interrupt never touches memory that could be paged out.
// Called before the vector that needs it is set; the result is not tested.
void lock_data(const void* address, uint32_t length);
void lock_code(InterruptRoutine routine, uint32_t length);
// The extent of a routine's code, from its entry to the empty end-marker routine placed right
// behind it. When the build has put the marker elsewhere (the compiler may reorder or fold
// functions), one page is assumed, which covers the small handlers locked with it.
uint32_t routine_length(InterruptRoutine routine, InterruptRoutine end_marker);

// Fills the record with the handler that the vector runs now; the record owns no wrapper.
void get_interrupt_vector(int vector, VectorRecord* record);
// Builds a wrapper around record->routine (it saves the interrupted state, runs the routine
// and returns from the interrupt) and keeps it in the record. Nonzero on success; on failure
// the record keeps no wrapper.
int make_interrupt_wrapper(VectorRecord* record);
// From now on the vector runs the record's handler: its wrapper when it has one, otherwise its
// routine as it stands (a handler saved from the vector, or a routine whose wrapper could not
// be built: the machine's own interrupt delivery saves the interrupted state either way).
void set_interrupt_vector(int vector, const VectorRecord* record);
// Releases the record's wrapper; the record then holds none.
void free_interrupt_wrapper(VectorRecord* record);

// Runs a real-mode interrupt (the BIOS video service, interrupt 0x10) with the given registers.
void real_mode_interrupt(int number, RealModeRegisters* registers);
