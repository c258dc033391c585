#include "platform/uikit/gtk/UIGtkDisplay.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/base/im_log.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/gtk/UIGtkClipboard.h"
#include "platform/uikit/gtk/UIGtkInput.h"

namespace {

// A GLib source that serves the main run loop: ready when blocks wait or a
// timer is due, and woken from any thread when work arrives.
struct RunLoopSource {
  GSource source;
};

gboolean runLoopPrepare(GSource*, gint* timeout) {
  const double wait = im_run_loop_seconds_to_next_work();
  if (wait == 0) {
    *timeout = 0;
    return TRUE;
  }
  *timeout = wait < 0 ? -1 : int(wait * 1000) + 1;
  return FALSE;
}

gboolean runLoopCheck(GSource*) { return im_run_loop_seconds_to_next_work() == 0; }

gboolean runLoopDispatch(GSource*, GSourceFunc, gpointer) {
  im_run_loop_drain();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs runLoopFuncs = {runLoopPrepare, runLoopCheck, runLoopDispatch, nullptr, nullptr, nullptr};

// The display whose X server connection broke: Xlib's handler must not
// return, so the drawing is saved there and the process ends.
UIGtkDisplay* lostDisplayOwner = nullptr;

}  // namespace

struct UIGtkDisplayCallbacks {
  static gboolean tick(GtkWidget*, GdkFrameClock*, gpointer self) {
    static_cast<UIGtkDisplay*>(self)->frameTick();
    return G_SOURCE_CONTINUE;
  }
  static void draw(GtkDrawingArea*, cairo_t* cr, int, int, gpointer self) {
    auto* d = static_cast<UIGtkDisplay*>(self);
    UIWindowFrame& frame = *d->frame_;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(frame.pixels())), CAIRO_FORMAT_ARGB32,
        int(frame.width()), int(frame.height()), int(frame.width() * 4));
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_surface_destroy(surface);
  }
  static void resized(GtkDrawingArea*, int width, int height, gpointer self) {
    static_cast<UIGtkDisplay*>(self)->applySize(width, height);
  }
  static gboolean closeRequested(GtkWindow*, gpointer self) {
    static_cast<UIGtkDisplay*>(self)->close(false);
    return FALSE;
  }
  static void displayClosed(GdkDisplay*, gboolean, gpointer self) {
    im_log("The display went away: the drawing is saved and the application ends");
    static_cast<UIGtkDisplay*>(self)->close(true);
  }
  static int xConnectionLost(Display*) {
    std::fprintf(stderr, "inkmoor: the display went away; the drawing is saved aside and comes back at the next start\n");
    if (lostDisplayOwner) lostDisplayOwner->close(true);
    im_dispatch_wait_idle(30);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
  }
  static void destroyed(GtkWidget*, gpointer self) {
    auto* d = static_cast<UIGtkDisplay*>(self);
    d->gtkWindow_ = nullptr;
    d->area_ = nullptr;
    if (d->loop_) g_main_loop_quit(d->loop_);
  }
};

UIGtkDisplay::UIGtkDisplay() = default;

UIGtkDisplay::~UIGtkDisplay() {
  if (lostDisplayOwner == this) lostDisplayOwner = nullptr;
  im_run_loop_set_wake_hook(nullptr);
  if (runLoopSource_) {
    g_source_destroy(runLoopSource_);
    g_source_unref(runLoopSource_);
  }
  if (gtkWindow_) gtk_window_destroy(GTK_WINDOW(gtkWindow_));
  if (loop_) g_main_loop_unref(loop_);
}

bool UIGtkDisplay::displayNamed() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

bool UIGtkDisplay::open(std::shared_ptr<UIWindow> window, const std::string& title, std::string* error) {
  if (!gtk_init_check()) {
    if (error) *error = "cannot open the display";
    return false;
  }
  window_ = std::move(window);
  frame_ = std::make_unique<UIWindowFrame>(window_);
  const CGSize size = window_->bounds().size;
  gtkWindow_ = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(gtkWindow_), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(gtkWindow_), int(size.width), int(size.height));
  area_ = gtk_drawing_area_new();
  gtk_widget_set_focusable(area_, TRUE);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area_), UIGtkDisplayCallbacks::draw, this, nullptr);
  g_signal_connect(area_, "resize", G_CALLBACK(UIGtkDisplayCallbacks::resized), this);
  gtk_window_set_child(GTK_WINDOW(gtkWindow_), area_);
  g_signal_connect(gtkWindow_, "close-request", G_CALLBACK(UIGtkDisplayCallbacks::closeRequested), this);
  g_signal_connect(gtkWindow_, "destroy", G_CALLBACK(UIGtkDisplayCallbacks::destroyed), this);
  g_signal_connect(gtk_widget_get_display(gtkWindow_), "closed", G_CALLBACK(UIGtkDisplayCallbacks::displayClosed),
                   this);
  input_ = std::make_unique<UIGtkInput>(window_, area_);
  clipboard_ = std::make_unique<UIGtkClipboard>(gdk_display_get_clipboard(gtk_widget_get_display(gtkWindow_)));
  gtk_widget_add_tick_callback(area_, UIGtkDisplayCallbacks::tick, this, nullptr);
  attachRunLoop();
  // GDK's own handler would end the process without a word to the
  // application.
  if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(gtkWindow_))) {
    lostDisplayOwner = this;
    XSetIOErrorHandler(UIGtkDisplayCallbacks::xConnectionLost);
  }
  gtk_window_present(GTK_WINDOW(gtkWindow_));
  gtk_widget_grab_focus(area_);
  return true;
}

void UIGtkDisplay::attachRunLoop() {
  runLoopSource_ = g_source_new(&runLoopFuncs, sizeof(RunLoopSource));
  g_source_set_priority(runLoopSource_, G_PRIORITY_DEFAULT);
  g_source_attach(runLoopSource_, nullptr);
  im_run_loop_set_wake_hook([] { g_main_context_wakeup(nullptr); });
}

void UIGtkDisplay::run() {
  if (!gtkWindow_) return;
  loop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop_);
}

// The frame clock's tick: the toolkit's frame, and what changed of it
// goes to the screen.
void UIGtkDisplay::frameTick() {
  if (!frame_ || !area_) return;
  im_run_loop_drain();
  const CGRect changed = frame_->update();
  if (!CGRectIsNull(changed)) gtk_widget_queue_draw(area_);
}

void UIGtkDisplay::applySize(int width, int height) {
  if (width <= 0 || height <= 0 || !window_) return;
  const CGSize size = CGSizeMake(width, height);
  if (CGSizeEqualToSize(size, window_->bounds().size)) return;
  if (auto root = window_->rootViewController()) root->viewWillTransitionToSize(size);
  window_->setFrame(CGRectMake(0, 0, width, height));
  if (auto root = window_->rootViewController()) root->view()->setFrame(window_->bounds());
  frame_->invalidate();
}

void UIGtkDisplay::close(bool lost) {
  if (closed_) return;
  closed_ = true;
  if (onClose_) onClose_(lost);
  if (lost && loop_) g_main_loop_quit(loop_);
}
