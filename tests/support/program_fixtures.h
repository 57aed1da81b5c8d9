// Fixtures for tests that run pieces of the program in this process: a freshly reset machine
// with a cleared planar page to draw into, and the scene's parameter block put back at its
// values at load, so that no suite depends on what an earlier test left in the shared values.
#pragma once

#include <gtest/gtest.h>

// A freshly reset machine (virtual clock) in the planar 320x400 mode, both pages cleared, with
// page `page` (0 or 1) as the draw page.
void start_planar_page(int page);

// Every test of a fixture derived from this one starts on start_planar_page(0).
struct PlanarPageTest : ::testing::Test {
  void SetUp() override { start_planar_page(0); }
};

// The scene's parameter block back at its values at load: the object angles, the travel
// direction, the view (geometry/view.h), rotation_mode, texture_shift, screen_height_f and
// frame_ticks. The objects, the texture and the pages are not touched.
void restore_shared_values();
