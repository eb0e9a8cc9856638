#include "shell/host.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>

#include "shell/app_address.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/bridge.hpp"
#include "shell/page_extension.hpp"

namespace clarimo {
namespace {

struct Host {
  HostConfig config;
  HostOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<Bridge> bridge;
};

std::string display_failure() {
  const char* display = g_getenv("DISPLAY");
  if (!display || !*display) return "no display to open a window on (DISPLAY is not set)";
  return std::string("the display \"") + display + "\" cannot be opened";
}

bool is_web_address(const char* uri) {
  return g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://");
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Whatever the view cannot show would become a download: refuse it.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  // Navigation (main frame or frame, dropped files included: WebKit
  // navigates to their file:// address) and new-window requests.
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) uri = "";
  const bool same_window = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
  // about:srcdoc frames hold content that our own page wrote.
  if (same_window && (is_app_address(uri) || g_str_equal(uri, "about:srcdoc"))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The view never leaves the app's pages. A link to the web that the user
  // clicked opens in the user's browser instead.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(action) && is_web_address(uri)) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
      g_printerr("Clarimo: cannot open %s in the browser: %s\n", uri, error->message);
      g_error_free(error);
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  const char* why = "it was ended";
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) why = "it crashed";
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) why = "it ran out of memory";
  g_printerr("Clarimo: the page's web process stopped (%s); the window cannot show the page\n",
             why);
}

// Only WebDriver closes the view this way (a page's window.close() must not
// close the program's window, so the program itself ignores the request).
void on_view_close(WebKitWebView*, gpointer data) {
  auto* host = static_cast<Host*>(data);
  if (host->window) gtk_widget_destroy(host->window);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Host*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* host = static_cast<Host*>(data);
  const HostConfig& config = host->config;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, config.automation_name.c_str());
  webkit_application_info_set_version(info, config.version_major, config.version_minor,
                                      config.version_patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), host);
}

void on_window_destroy(GtkWidget*, gpointer data) {
  static_cast<Host*>(data)->window = nullptr;
  // Also reached when the window is destroyed after the loop has ended.
  if (gtk_main_level() > 0) gtk_main_quit();
}

// While a dialog of a command is open the window refuses to close, as a
// window does under its modal dialog: the user closes the dialog first.
gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* host = static_cast<Host*>(data);
  return host->bridge && host->bridge->dialog_open() ? TRUE : FALSE;
}

gboolean on_sigterm(gpointer data) {
  // An open dialog is ended with the program rather than outliving it.
  auto* host = static_cast<Host*>(data);
  if (host->bridge) host->bridge->give_up_dialogs();
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

// The configured content size, made to fit the monitor's work area when that
// is smaller (with a scale factor the logical size could exceed the screen).
void initial_size(const HostConfig& config, int& width, int& height) {
  width = config.width;
  height = config.height;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width > 0) width = std::min(width, area.width);
  if (area.height > 0) height = std::min(height, area.height);
}

// Opens the display; false when there is none. GDK sets up GLX for its
// windows when the display opens, which loads Mesa's software driver before
// the window can show. Nothing in this window draws with GDK's GL (WebKit
// opens its own display), so GDK is told to leave GL alone; the setting goes
// again before WebKit starts its processes. A GDK_GL of the user's own stays
// as it is. (Measured on a display without a GPU: with GDK's GL on, the
// window went on showing an old frame after the page had drawn a new one.)
bool open_display() {
  const bool user_gl_flags = g_getenv("GDK_GL") != nullptr;
  if (!user_gl_flags) g_setenv("GDK_GL", "disable", TRUE);
  // Checked before any WebKit object exists: without a display there is
  // nothing to show, and WebKit would abort instead of failing.
  const bool display = gtk_init_check(nullptr, nullptr);
  if (!user_gl_flags) g_unsetenv("GDK_GL");
  if (!display) return false;
  // The GL driver would keep a shader cache under the user's home; like the
  // page's own data, nothing of a run is meant to stay there. The web
  // processes inherit the setting.
  g_setenv("MESA_SHADER_CACHE_DISABLE", "true", FALSE);
  return true;
}

// The folder of the page extension, beside the running program: only a
// folder of the program's own, never the current one or one that a variable
// names, since WebKit runs whatever library it finds there in the page's
// process. Fails when the library is not there: without it the page would
// never receive a command's answer.
Result<std::string> page_extension_folder() {
  char* program = g_file_read_link("/proc/self/exe", nullptr);
  if (!program) return Result<std::string>::failure("the program cannot find its own folder");
  char* beside = g_path_get_dirname(program);
  char* folder = g_build_filename(beside, kPageExtensionFolder, nullptr);
  char* library = g_build_filename(folder, kPageExtensionLibrary, nullptr);
  const bool present = g_file_test(library, G_FILE_TEST_IS_REGULAR);
  const std::string folder_text = folder, library_text = library;
  g_free(library);
  g_free(folder);
  g_free(beside);
  g_free(program);
  if (!present) {
    return Result<std::string>::failure("the page extension \"" + library_text +
                                        "\" is missing: the window could not receive the "
                                        "commands' answers");
  }
  return folder_text;
}

// The web context that serves the page from the program's assets.
WebKitWebContext* new_web_context(Host& host, const HostOptions& options,
                                  const std::string& extension_folder) {
  // Ephemeral: no cookie, storage or cache of the page survives the run.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(web_context, &host.config.pages);
  if (!extension_folder.empty()) {
    webkit_web_context_set_web_extensions_directory(web_context, extension_folder.c_str());
  }
  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), &host);
  }
  return web_context;
}

WebKitSettings* new_settings() {
  WebKitSettings* settings = webkit_settings_new();
  // Rendering stays WebKit's own choice: measured here (Mesa's software GL,
  // no GPU), turning acceleration off neither saved memory nor sped up
  // typing, scrolling or the first paint.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  return settings;
}

// Makes the host's view and, when the page has an object to talk to, the
// bridge that hands its commands to `handler`.
void make_view(Host& host, WebKitWebContext* web_context, WebKitSettings* settings,
               WebKitUserContentManager* content, CommandHandler handler,
               const HostOptions& options) {
  host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                           "settings", settings, "user-content-manager", content,
                                           "is-controlled-by-automation",
                                           options.automation ? TRUE : FALSE, nullptr));
  g_object_ref_sink(host.view);
  if (host.config.page_object) {
    host.bridge = std::make_unique<Bridge>(content, host.view, std::move(handler));
  }
  g_signal_connect(host.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(host.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   nullptr);
  if (options.automation) g_signal_connect(host.view, "close", G_CALLBACK(on_view_close), &host);
}

// Makes the host's window around its view.
void make_window(Host& host) {
  const HostConfig& shown = host.config;
  host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(host.window), shown.title.c_str());
  if (!shown.icon_rgba.empty()) {
    // The pixbuf borrows the bytes: they are static data of the program.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(shown.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE,
                                                 8, shown.icon_width, shown.icon_height,
                                                 shown.icon_width * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(host.window), pixbuf);
    g_object_unref(pixbuf);
  }
  int width = 0, height = 0;
  initial_size(shown, width, height);
  gtk_window_set_default_size(GTK_WINDOW(host.window), width, height);
  // The minimum belongs to the content: the view refuses to be smaller.
  gtk_widget_set_size_request(GTK_WIDGET(host.view), shown.min_width, shown.min_height);
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));
  g_signal_connect(host.window, "destroy", G_CALLBACK(on_window_destroy), &host);
  g_signal_connect(host.window, "delete-event", G_CALLBACK(on_window_delete), &host);
}

// Loads the page and shows the window with the view focused.
void show_page(Host& host) {
  const std::string start = std::string(kAppRoot) + host.config.page;
  webkit_web_view_load_uri(host.view, start.c_str());
  gtk_widget_show_all(host.window);
  gtk_widget_grab_focus(GTK_WIDGET(host.view));
}

}  // namespace

Result<void> run_host(HostConfig config, CommandHandler handler, const HostOptions& options) {
  std::string extension_folder;
  if (config.page_object) {
    auto found = page_extension_folder();
    if (!found.ok()) return Result<void>::failure(found.error());
    extension_folder = std::move(*found);
  }
  if (!open_display()) return Result<void>::failure(display_failure());

  Host host{std::move(config), options, nullptr, nullptr, nullptr};
  g_set_prgname(host.config.identifier.c_str());
  g_set_application_name(host.config.product_name.c_str());

  WebKitWebContext* web_context = new_web_context(host, options, extension_folder);
  WebKitSettings* settings = new_settings();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  make_view(host, web_context, settings, content, std::move(handler), options);
  make_window(host);
  const guint sigterm = g_unix_signal_add(SIGTERM, on_sigterm, &host);
  show_page(host);

  gtk_main();

  g_source_remove(sigterm);
  if (host.window) gtk_widget_destroy(host.window);
  host.bridge.reset();
  g_object_unref(host.view);
  g_object_unref(content);
  g_object_unref(settings);
  g_object_unref(web_context);
  return {};
}

}  // namespace clarimo
