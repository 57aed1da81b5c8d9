// The rasterizer's tap for the frame inspector (inspect/inspect.h): one display-list row as it
// is about to be drawn. Called only while inspect_recording is set.
#pragma once

#include "geometry/display_list.h"
#include "inspect/inspect.h"

void inspect_note_row(int row, const DisplayPolygon* polygon);
