// The demo's taps for the frame inspector (inspect/inspect.h): what the frame loop knows of a
// frame that no lower layer does — each object's polygons after its pipeline, the stars, the
// shade table. Called only while inspect_recording is set.
#pragma once

#include "geometry/object.h"
#include "inspect/inspect.h"

// Every polygon of the object after clip_polygons: its corners through the stages, and
// whether it reached the display list or why not (back face, near, far or side plane).
void inspect_note_object(const SceneObject* object);
// The object rejected whole by its bounding sphere.
void inspect_note_object_rejected(const SceneObject* object);
// The stars as stars_draw plotted them.
void inspect_note_stars();
