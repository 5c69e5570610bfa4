#pragma once

namespace framesmith::ui {

// Registers the pictures and styles under :/icons and :/styles. The linker drops a static library's resources
// that nothing refers to, so the program and the tests call this before they look one up.
void initResources();

} // namespace framesmith::ui
