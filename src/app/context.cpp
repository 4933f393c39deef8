/*
 * Builds the shell's startup context entirely from the generated manifest functions, wrapping the
 * embedded file table in an Assets object.
 */
#include "app/context.h"

#include "tembrel/generated/manifest_settings.h"

namespace tembrel::app {

shell::Context build_context() {
  return shell::Context{
      .identity = generated::identity(),
      .windows = generated::windows(),
      .capabilities = generated::capabilities(),
      .assets = shell::Assets(generated::embedded_files()),
      .window_icon = generated::window_icon(),
  };
}

}  // namespace tembrel::app
