#include "Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the generated function where it stands, so it has to stand outside any namespace.
static void registerFramesmithResources() {
    Q_INIT_RESOURCE(framesmith);
}

namespace framesmith::ui {

void initResources() {
    registerFramesmithResources();
}

} // namespace framesmith::ui
