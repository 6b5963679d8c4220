#pragma once
// The desktop's trash (freedesktop.org Trash specification) through GIO.

#include <QString>

namespace platform {

// Moves the file, folder or link at Path to the trash: the home trash, or the
// trash of the mount that holds Path. A link is trashed as a link. Returns
// false when Path does not exist or the trash refuses it (no trash can be made
// on its mount, a read-only mount, no permission); nothing is shown.
bool RecycleItem(const QString& Path);

}  // namespace platform
