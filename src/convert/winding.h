// One winding for every face, the one the demo's back-face test takes for a front face: seen
// from outside, the corners run counter-clockwise in the demo's left-handed axes, so that the
// demo's normal (v2 - v0) x (v1 - v0) points out of the object.
#pragma once

#include "convert/polygon_set.h"

// Turns the triangles of the set (all of them triangles) round where needed: first each group
// of triangles joined by edges is given one winding, every triangle agreeing with the one it
// was reached from across their shared edge (an edge of exactly two faces); then a group whose faces point inward (its signed
// volume about the object's centre has the wrong sign) is turned round as a whole. A group with
// no volume about the centre (a flat sheet through it) keeps the winding of its first triangle. Returns the number of triangles turned round.
int orient_outward(PolygonSet* set);
