// Whether the window manager does desktop fullscreen: on X11, a running window manager that
// names _NET_WM_STATE_FULLSCREEN among what it supports (_NET_SUPPORTED, with its
// _NET_SUPPORTING_WM_CHECK window alive). Without one (bare X, twm) SDL's desktop fullscreen
// leaves the window at its size while the renderer draws at the desktop's, cropping the
// picture. Other video drivers (Wayland, ...) are taken to do it.
#pragma once

#include <SDL.h>

bool wm_does_fullscreen(SDL_Window* window);
