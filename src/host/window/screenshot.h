// The window host's screenshot key: the frame on show written as two PNG files in the current
// folder, one at 4:3 the way the window shows it and one pixel for pixel as scanned out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"

// Size of the 4:3 picture in a screenshot.
const int SHOT_WIDTH = 1280;
const int SHOT_HEIGHT = 960;

// Resizes an RGBA image by area averaging: every output pixel is the mean of the source area
// it covers. Where the scale is a whole number on an axis each output pixel is one source
// pixel exactly (sharp); elsewhere only the output pixels that straddle a source edge are
// blended, which is what nearest-neighbour to a whole multiple followed by smoothing gives.
// out must hold out_w * out_h * 4 bytes.
void resample_area(const uint8_t* in, int in_w, int in_h, uint8_t* out, int out_w, int out_h);

// The names of the first screenshot pair in folder that does not exist yet: FOLDER/
// polydemo-NNNN.png (4:3) and FOLDER/polydemo-NNNN-raw.png (as scanned out), NNNN counting
// from 0001. The 4:3 name is created empty on the spot (exclusively), so that two takers can
// never pick the same pair; false when no name could be had (folder not writable).
struct ShotNames {
  std::string picture;
  std::string raw;
};
bool reserve_shot_names(const std::string& folder, ShotNames* names, std::string* error);

// Writes both files of a screenshot of the frame into folder. Returns false with *error set
// when a file could not be written (a reserved name that could not be filled is removed).
bool write_screenshot(const ScanFrame* frame, const std::string& folder, ShotNames* names,
                      std::string* error);
