// WebKit's hardware-acceleration policy for this machine (see
// shell/acceleration.h): the override from the environment, the render
// nodes under /dev/dri and the renderer of a throwaway GDK GL context.
#pragma once

#include <webkit/webkit.h>

namespace tembrel::shell::gtk {

/// Needs an open display; makes a GL context only when the decision rests on it.
WebKitHardwareAccelerationPolicy hardware_acceleration_policy();

}  // namespace tembrel::shell::gtk
