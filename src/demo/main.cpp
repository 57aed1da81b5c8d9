// The program's entry point and its whole control flow: start-up in text mode, the switch to
// the planar graphics mode, the frame loop until Escape, shutdown and the final report.
//
// Every subsystem is a service called from here in a fixed order. The loop reads keys only
// through key_down (the keyboard handler keeps it) and time only through ticks_elapsed; each
// frame is drawn into the hidden page and then shown. The frame loop allocates nothing.
#include <atomic>
#include <cstdint>
#include <limits>

#include "demo/demo.h"
#include "demo/frame_keys.h"
#include "demo/inspect_taps.h"
#include "demo/scene.h"
#include "demo/starfield.h"
#include "devices/extender.h"
#include "devices/frame_timer.h"
#include "devices/keyboard.h"
#include "display/pcx.h"
#include "display/planar.h"
#include "display/screen.h"
#include "display/shade_table.h"
#include "geometry/display_list.h"
#include "geometry/pipeline.h"
#include "geometry/rotation.h"
#include "inspect/inspect.h"
#include "machine/pc.h"
#include "machine/runtime.h"
#include "raster/render.h"
#include "raster/texture_source.h"

static int frames_drawn = 0;
static bool exit_requested = false;
static long start_clock = 0;
static long end_clock = 0;

// The texture picture lives only from its load to the texture cut; the texture (in
// raster/texture_source.h) until exit.
static PcxPicture picture;

// Reads one keystroke from the console without echo and discards it.
static void wait_for_key() { console_wait_key(); }

static bool key_held(int scan) { return key_down[scan].load(std::memory_order_relaxed) != 0; }

static void show_refusal() {
  console_printf("For some reason, this program has been unable to disable\n");
  console_printf("memory protection... and as this has not been tested without\n");
  console_printf("disabling it, let's play it save - Exiting program\n");
  console_printf("\n...but still - DO look at the source, there should be something\n");
  console_printf("to learn by in it. Oh - and e-mail me if you get this message PLEASE!\n");
}

static void show_welcome() {
  console_clear();
  console_printf("Welcome to the Tarn Mode suppliment of my\n");
  console_printf("Korbel 3D polygon graphics\n");
  console_printf("tutorial's demo program!\n\n");
  console_printf("keys:\n\n");
  console_printf("w,e,r,s,d,f:  Object rotation keys\n\n");
  console_printf("1,2,3,4,5,6:  Change modelling mode\n");
  console_printf("        (just verts, wireframe, constant shaded,\n");
  console_printf("        (flat shaded, textured, textured&shaded)\n\n");
  console_printf("u,i: change textures in textured modes...\n\n");
  console_printf("c: toggle rotation mode\n");
  console_printf("ESC        :  Exits\n\n");
  console_printf("Press any key to continue\n");
}

// The pages and the font are given as physical addresses; the program reaches physical A at
// A - segment base. Done once, before anything is drawn.
static void convert_fixed_addresses() {
  const uint32_t base = segment_base();
  draw_page -= base;
  page_base[0] -= base;
  page_base[1] -= base;
  rom_font -= base;
}

// Why start_up ended the program: 0, or DEMO_EXIT_SCENE_FILES for an object file that could
// not be loaded.
static int start_status = 0;

// Text mode, then graphics set-up, then the handlers. False when the program is to end here
// (direct access refused, or a scene file that could not be loaded, after its key wait).
static bool start_up() {
  start_status = 0;
  frames_drawn = 0;
  exit_requested = false;

  if (!enable_direct_access()) {
    show_refusal();
    return false;
  }
  convert_fixed_addresses();

  show_welcome();
  wait_for_key();

  // Scene set-up in text mode: tables, both objects (a failed load ends the program here),
  // the starfield, the saved vertices, the object and camera positions, the view distance.
  if (!load_scene_objects()) {
    start_status = DEMO_EXIT_SCENE_FILES;
    return false;
  }
  stars_init();
  place_scene_objects();

  set_planar_mode();

  // Graphics set-up: the picture with its palette, the two textures, the shade table and the
  // palette screen.
  load_pcx("shuttile.pcx", &picture, 320, 200, 1);
  texture_shift = 7;
  bitmap_create(&texture, 0, 0, 128, 64, 0, 0, 0, 0, 0, 0);
  bitmap_grab(&picture, &texture, 0, 0, 0);
  bitmap_grab(&picture, &texture, 1, 1, 0);
  free_pcx_pixels(&picture);
  if (!load_shade_table()) build_shade_table();
  show_palette_screen();

  wait_for_key();

  // The keyboard handler's code and the table it writes must be resident before its vector is
  // set; the frame timer locks its own in timer_install.
  lock_code(keyboard_handler, routine_length(keyboard_handler, keyboard_handler_end));
  lock_data(key_down, sizeof key_down);
  console_set_unbuffered();
  keyboard_install();
  timer_install(nullptr, FRAME_TIMER_DIVISOR);
  rotation_mode = 1;

  start_clock = runtime_clock();
  return true;
}

// One object's way into the frame: unless the whole object is rejected, its pipeline stages
// in order and its surviving polygons appended to the display list.
static void add_object_to_frame(SceneObject* object) {
  inspect_stage(STAGE_CULL);
  if (cull_object(object, 1) != 0) {
    if (inspect_recording) inspect_note_object_rejected(object);
    return;
  }
  inspect_stage(STAGE_TRANSFORM);
  transform_to_world(object);
  inspect_stage(STAGE_CULL);
  cull_and_light(object);
  inspect_stage(STAGE_TRANSFORM);
  transform_to_camera(object);
  inspect_stage(STAGE_CLIP);
  clip_polygons(object, 1);
  if (inspect_recording) inspect_note_object(object);
  inspect_stage(STAGE_SORT);
  add_to_display_list(object, 1);
}

// One pass of the frame loop: the hidden page is cleared, the scene moved and drawn into it,
// and then shown.
static void run_frame() {
  inspect_frame_begin(page_index);  // in the wait stage
  wait_vertical_retrace();
  inspect_stage(STAGE_TRANSFORM);
  select_draw_page(page_index);
  clear_draw_page();

  apply_mode_keys();
  apply_texture_keys();
  apply_c_key();
  apply_rotation_keys();  // takes this frame's ticks: frame_ticks = ticks_elapsed()
  update_travel_dir();
  if (apply_travel_key(1)) stars_move(1);
  if (apply_travel_key(0)) stars_move(0);

  if (key_held(SCAN_ESCAPE)) exit_requested = true;
  apply_flame_flicker();

  stars_draw();  // first, so that every polygon paints over the stars
  if (inspect_recording) inspect_note_stars();
  build_camera_matrix();
  add_to_display_list(nullptr, 0);
  add_object_to_frame(&cube_object);
  add_object_to_frame(&flame_object);
  inspect_stage(STAGE_SORT);
  sort_display_list();
  inspect_stage(STAGE_FILL);
  render_display_list();

  inspect_stage(STAGE_WAIT);
  wait_display_enable();
  inspect_stage(STAGE_FLIP);
  show_page(page_index);
  if (inspect_recording) {
    inspect_shade_table(shade_table, SHADE_ENTRIES);
    inspect_frame_end();
  }
  page_index = page_index == 0 ? 1 : 0;
  frames_drawn++;
}

static void shut_down() {
  timer_remove();
  end_clock = runtime_clock();
  keyboard_remove();

  RealModeRegisters registers = {};
  registers.eax = 0x0003;  // set video mode 3: 80x25 text
  real_mode_interrupt(0x10, &registers);

  bitmap_destroy(&texture);

  disable_direct_access();
}

// Whole seconds of the loop and the frames per second over them. With no whole second the
// rate is a division by zero, positive infinity.
static void report() {
  const int seconds = static_cast<int>((end_clock - start_clock) / RUNTIME_CLOCKS_PER_SECOND);
  console_printf("%d seconds have elapsed\n", seconds);
  const double rate = seconds != 0 ? static_cast<double>(frames_drawn) / seconds
                                   : std::numeric_limits<double>::infinity();
  console_printf("%f frames per second...\n", rate);
}

int demo_main() {
  if (!start_up()) return start_status;
  while (!exit_requested) run_frame();
  shut_down();
  report();
  wait_for_key();
  return 0;
}
