// Scales the product logo to the icon sizes desktops look up:
//   velix_make_icons <logo.png> <out dir> <size>...
// writes <out dir>/<size>x<size>/apps/velix.png for each size.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Returns 2 for wrong usage and 1 if the logo cannot be read or a size fails. A failed size does
// not stop the ones after it.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <logo.png> <out dir> <size>...\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* logo = gdk_pixbuf_new_from_file(argv[1], &error);
  if (logo == nullptr) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error->message);
    g_error_free(error);
    return 1;
  }
  int status = 0;
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    // atoi gives 0 for text that is not a number, so such an argument is rejected here too. The
    // upper bounds mean the logo is only ever scaled down or kept at its size.
    if (size <= 0 || size > gdk_pixbuf_get_width(logo) || size > gdk_pixbuf_get_height(logo)) {
      std::fprintf(stderr, "size %s: not between 1 and the logo's own size\n", argv[i]);
      status = 1;
      continue;
    }
    std::string folder = std::to_string(size);
    folder += 'x';
    folder += std::to_string(size);
    const std::filesystem::path dir = std::filesystem::path(argv[2]) / folder / "apps";
    std::filesystem::create_directories(dir);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(logo, size, size, GDK_INTERP_HYPER);
    const std::string file = (dir / "velix.png").string();
    // When scaling fails, no save is attempted and `error` stays null, hence the fallback text
    // below.
    if (scaled == nullptr || !gdk_pixbuf_save(scaled, file.c_str(), "png", &error, nullptr)) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error ? error->message : "scaling failed");
      // Also resets the pointer to null, which GLib requires before `error` is passed to the next
      // save.
      if (error) g_clear_error(&error);
      status = 1;
    }
    if (scaled) g_object_unref(scaled);
  }
  g_object_unref(logo);
  return status;
}
