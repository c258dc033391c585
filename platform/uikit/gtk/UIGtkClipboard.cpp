#include "platform/uikit/gtk/UIGtkClipboard.h"

#include <gtk/gtk.h>

#include "platform/base/im_log.h"
#include "platform/uikit/UIPasteboard.h"

struct UIGtkClipboardCallbacks {
  // The application copied: the desktop gets the first item's image, else
  // its text.
  static void offer(GdkClipboard* clipboard, const UIPasteboard& board) {
    const NSAny png = board.dataForPasteboardType(UIPasteboardTypePNG);
    if (png.isData() && !png.bytes().empty()) {
      GBytes* bytes = g_bytes_new(png.bytes().data(), png.bytes().size());
      GError* error = nullptr;
      GdkTexture* texture = gdk_texture_new_from_bytes(bytes, &error);
      g_bytes_unref(bytes);
      if (texture) {
        gdk_clipboard_set_texture(clipboard, texture);
        g_object_unref(texture);
        return;
      }
      im_log("Clipboard: the copied image cannot be offered: %s", error ? error->message : "unknown");
      if (error) g_error_free(error);
    }
    if (board.hasStrings()) gdk_clipboard_set_text(clipboard, board.string().c_str());
  }

  static void textRead(GObject* source, GAsyncResult* result, gpointer) {
    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
    if (!text) return;
    UIPasteboard::generalPasteboard()->setItemsFromDesktop({{{UIPasteboardTypeUTF8PlainText, NSAny(std::string(text))}}});
    g_free(text);
  }

  static void textureRead(GObject* source, GAsyncResult* result, gpointer) {
    GdkTexture* texture = gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, nullptr);
    if (!texture) return;
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    gsize size = 0;
    const auto* data = static_cast<const uint8_t*>(g_bytes_get_data(png, &size));
    UIPasteboard::generalPasteboard()->setItemsFromDesktop(
        {{{UIPasteboardTypePNG, NSAny::data(NSBytes(data, data + size))}}});
    g_bytes_unref(png);
  }

  // Another program copied: read it in (the clipboard object outlives the
  // reads; their results go to the general pasteboard).
  static void changed(GdkClipboard* clipboard, gpointer) {
    if (gdk_clipboard_is_local(clipboard)) return;
    GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
    if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE)) {
      gdk_clipboard_read_texture_async(clipboard, nullptr, textureRead, nullptr);
    } else if (gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) ||
               gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8") ||
               gdk_content_formats_contain_mime_type(formats, "text/plain")) {
      gdk_clipboard_read_text_async(clipboard, nullptr, textRead, nullptr);
    }
  }
};

UIGtkClipboard::UIGtkClipboard(GdkClipboard* clipboard) : clipboard_(clipboard) {
  g_object_ref(clipboard_);
  changedHandler_ = g_signal_connect(clipboard_, "changed", G_CALLBACK(UIGtkClipboardCallbacks::changed), this);
  GdkClipboard* target = clipboard_;
  UIPasteboard::generalPasteboard()->setWriteObserver(
      [target](const UIPasteboard& board) { UIGtkClipboardCallbacks::offer(target, board); });
  // What the desktop holds now is there to paste from the start.
  UIGtkClipboardCallbacks::changed(clipboard_, this);
}

UIGtkClipboard::~UIGtkClipboard() {
  UIPasteboard::generalPasteboard()->setWriteObserver(nullptr);
  g_signal_handler_disconnect(clipboard_, changedHandler_);
  g_object_unref(clipboard_);
}
