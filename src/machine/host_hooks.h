// The hosts' callbacks as the machine calls them (private to the machine): the frame sink,
// the console sink and the key-wait hook set through machine.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "machine/machine.h"

// Calls fill(frame) and then the frame sink with it, while the sink cannot change; nothing at
// all when no sink is set. fill builds the frame in the machine's one frame buffer.
void host_deliver_frame(void (*fill)(ScanFrame* frame, void* context), void* context);
// With a retrace sink set: calls it with the view (and returns true); machine_scan_out during
// the call runs fill(frame, context) once. False when no retrace sink is set.
bool host_deliver_retrace(const RetraceView* view,
                          void (*fill)(ScanFrame* frame, void* context), void* context);
bool host_retrace_sink_set();
// Set while a port watcher is: port_out and port_in then report through host_port_access,
// with the machine time at which the device took the access.
extern std::atomic<bool> host_ports_watched;
void host_port_access(uint16_t port, uint8_t value, bool write, int64_t t_ns);
void host_console_output(const char* text, size_t length);
// Runs the key-wait hook; false when none is set.
bool host_answer_key_wait();
