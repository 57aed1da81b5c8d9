// The frame inspector's record as JSON, for the headless host's --inspect files and the page's
// panels. The shape is stable and described in docs/inspect-json.md: fields are only ever
// added, never renamed or removed, and "version" goes up when one is added.
#pragma once

#include <cstdint>
#include <string>

#include "inspect/inspect.h"

const int INSPECT_JSON_VERSION = 1;

// The record as one JSON object. retrace: the retrace whose picture shows the frame (-1 when
// unknown); palette: the 256 colours (RGBA words, R in the low byte) the picture was shown
// with, or nullptr to leave "palette" out.
std::string inspect_json(const InspectFrame* frame, int64_t retrace, const uint32_t* palette);

// Writes inspect_json to path; false with *error ("cannot write PATH: reason") on failure.
bool write_inspect_json(const char* path, const InspectFrame* frame, int64_t retrace,
                        const uint32_t* palette, std::string* error);
