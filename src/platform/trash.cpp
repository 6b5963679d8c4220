/*
 * Trashes one path through GIO, synchronously, and reduces the outcome to a bool.
 */
#include <gio/gio.h>

#include "platform/trash.h"

#include "platform/fsname.h"

#include <sys/stat.h>

namespace platform {

bool RecycleItem(const QString& Path)
{
  if (Path.isEmpty()) return false;
  const QByteArray name = EncodeName(Path);
  struct stat st;
  // lstat() looks at the link itself, so a link whose target is gone still passes.
  if (::lstat(name.constData(), &st) != 0) return false;

  GFile* file = g_file_new_for_path(name.constData());
  GError* error = nullptr;
  const gboolean done = g_file_trash(file, nullptr, &error);
  if (error) g_error_free(error);
  g_object_unref(file);
  return done;
}

}  // namespace platform
