// The shell's own dialogs on GTK: the question a permission policy's "ask" puts to the user.

#include <algorithm>

#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

namespace {

// The words complete the sentence "... wants to use ...". Camera and microphone are looked for
// together first, so a request for both, in either order, reads as one phrase. An empty list gets
// the general wording.
std::string describe(const std::vector<PermissionKind>& kinds) {
  const bool mic = std::count(kinds.begin(), kinds.end(), PermissionKind::Microphone) > 0;
  const bool camera = std::count(kinds.begin(), kinds.end(), PermissionKind::Camera) > 0;
  if (mic && camera) return "your camera and microphone";
  if (mic) return "your microphone";
  if (camera) return "your camera";
  if (std::count(kinds.begin(), kinds.end(), PermissionKind::DisplayCapture) > 0) return "your screen";
  return "a feature of this device";
}

// The request the dialog answers, held until the dialog goes.
struct PendingPermission {
  GObjectPtr<WebKitPermissionRequest> request;
};

void on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingPermission*>(data);
  // Only the Allow button grants. Deny, Escape and closing the dialog arrive as other responses
  // and refuse.
  if (response == GTK_RESPONSE_ACCEPT) {
    webkit_permission_request_allow(pending->request.get());
  } else {
    webkit_permission_request_deny(pending->request.get());
  }
  // Destroying the dialog drops its handler, and with it the pending record, so the request is
  // used before this.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

// Returns while the dialog is still open; the answer reaches the engine later from
// on_dialog_response.
void GtkShellWebview::ask_user(WebKitPermissionRequest* request, const std::vector<PermissionKind>& kinds) {
  std::string host = "This page";
  if (committed_url_) {
    if (GUriPtr uri{g_uri_parse(committed_url_->c_str(), G_URI_FLAGS_NONE, nullptr)}) {
      // A URL without a host, such as a file's, keeps the general name. The host is copied because
      // its text goes with the parsed URI.
      if (const char* h = g_uri_get_host(uri.get()); h != nullptr && *h != '\0') host = h;
    }
  }
  GtkWidget* dialog = gtk_message_dialog_new(
      window_.gtk_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s wants to use %s.", host.c_str(), describe(kinds).c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Deny", GTK_RESPONSE_REJECT, "Allow", GTK_RESPONSE_ACCEPT,
                         nullptr);
  // Pressing Enter straight away refuses.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  auto pending = std::make_unique<PendingPermission>();
  // The extra reference keeps the request alive after this call returns.
  pending->request.reset(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_dialog_response), hand_over(std::move(pending)),
                        closure_notify<PendingPermission>, static_cast<GConnectFlags>(0));
  gtk_widget_show_all(dialog);
}

}  // namespace corvane::shell::gtk
