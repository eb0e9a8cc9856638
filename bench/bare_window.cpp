// A bare WebKitGTK window for bench/window_startup.py --reference: one view
// with the program's window size and acceleration policy, showing one line
// in the page's accent colour. What it takes to paint is the floor that
// WebKitGTK itself sets on this machine; the program's figures stand beside
// it. Not part of the program.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr char kPage[] =
    "<!doctype html><html><body style=\"font: 700 80px sans-serif\">"
    "Clar<span style=\"color: #af1b5a\">imo</span></body></html>";

void on_destroy(GtkWidget*, gpointer) { gtk_main_quit(); }

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Clarimo");
  gtk_window_set_default_size(GTK_WINDOW(window), 1600, 1200);
  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_hardware_acceleration_policy(
      webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
