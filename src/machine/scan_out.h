// Scan-out of the modelled VGA and the hosts' frame and retrace sinks (private to the
// machine): at the start of every vertical retrace the displayed picture becomes a ScanFrame
// for the host's frame sink, or a RetraceView for its retrace sink (machine.h says what each
// sink sees and when).
#pragma once

#include "machine/machine_types.h"

// Registers the retraces with the clock: at each, the VGA latches its start address and the
// picture goes out. Graphics mode: the page at that window offset, 320x400, through the DAC;
// text mode: the 80x25 screen with the ROM font, 640x400. The sinks stay as set.
void scan_out_attach(const MachineConfig* config);
// The sinks; nullptr for none. Any thread; a sink may replace itself.
void scan_out_set_frame_sink(FrameSink sink, void* context);
void scan_out_set_retrace_sink(RetraceSink sink, void* context);
// During a retrace sink's call: the retrace's ScanFrame (made on the first call). nullptr at
// any other time. with_rgba false asks for the colour numbers and the palette only: a
// graphics frame's rgba is then not the retrace's (until a call with with_rgba true).
const ScanFrame* scan_out_for_retrace_sink(bool with_rgba);
