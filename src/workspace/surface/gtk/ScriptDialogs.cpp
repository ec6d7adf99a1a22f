// Page dialogs in the toolkit's message windows, with the bundle's texts on their buttons.
#include "workspace/surface/gtk/ScriptDialogs.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/LocalizedStrings.h"
#include "workspace/surface/PageTitle.h"

namespace orlith {

// self_ points at this object; response handlers hold it weakly, so a response after destruction
// finds nothing.
ScriptDialogs::ScriptDialogs() : self_(std::make_shared<ScriptDialogs*>(this)) {}

ScriptDialogs::~ScriptDialogs() {
  // Dialogs still open are answered inertly and closed, so the engine is not left waiting on any
  // of them.
  closeAll();
}

// The engine's four dialog types map one to one; the before-unload type falls through to
// beforeUnload.
ScriptDialogKind ScriptDialogs::kindOf(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return ScriptDialogKind::alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return ScriptDialogKind::confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return ScriptDialogKind::prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      break;
  }
  return ScriptDialogKind::beforeUnload;
}

// The answer that lets the page do least: a confirm is declined and a before-unload confirm is
// accepted; alerts and prompts get nothing set here.
void ScriptDialogs::answerInertly(WebKitScriptDialog* dialog) {
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
  else if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
}

void ScriptDialogs::show(GtkWindow* parent, WebKitScriptDialog* dialog, ScriptDialogKind kind) {
  GtkWidget* window = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      kind == ScriptDialogKind::alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      "%s", webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(window), std::string(kProductTitle).c_str());
  // Alerts get OK alone; confirms, prompts and before-unload dialogs also get Cancel.
  if (kind != ScriptDialogKind::alert)
    gtk_dialog_add_button(GTK_DIALOG(window), localizedString("Cancel").c_str(),
                          GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(window), localizedString("OK").c_str(), GTK_RESPONSE_OK);
  // OK is the default, so Enter in a prompt's entry, which activates the default, accepts it.
  gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
  GtkWidget* entry = nullptr;
  if (kind == ScriptDialogKind::prompt) {
    entry = gtk_entry_new();
    const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_editable_set_text(GTK_EDITABLE(entry), text ? text : "");
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_append(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window))), entry);
  }
  // The record holds references to the engine's dialog and the window until answered; entry is
  // null except for prompts.
  open_.push_back({retainScriptDialog(dialog), retainObject(GTK_WINDOW(window)), entry});
  using Handle = std::weak_ptr<ScriptDialogs*>;
  g_signal_connect_data(
      window, "response", G_CALLBACK(+[](GtkDialog* window, int response, gpointer data) {
        if (auto self = static_cast<Handle*>(data)->lock())
          (*self)->respond(GTK_WINDOW(window), response);
      }),
      new Handle(self_), [](gpointer data, GClosure*) { delete static_cast<Handle*>(data); },
      GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(window));
}

void ScriptDialogs::respond(GtkWindow* window, int response) {
  auto found = std::find_if(open_.begin(), open_.end(),
                            [&](const Open& open) { return open.window.get() == window; });
  // A response for a window already answered, or closed by closeAll, finds no record and is
  // ignored.
  if (found == open_.end())
    return;
  // The record is moved out and erased before closing, so a second response for the same window
  // finds nothing.
  Open open = std::move(*found);
  open_.erase(found);
  WebKitScriptDialog* dialog = open.dialog.get();
  const bool accepted = response == GTK_RESPONSE_OK;
  // The inert answer comes first, then a confirm takes the button pressed: Cancel gives accepted
  // false, so confirmed false; a before-unload dialog keeps true whichever button was pressed.
  answerInertly(dialog);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, accepted);
  // Prompt text is set only on OK; Cancel leaves it unset.
  if (accepted && open.entry)
    webkit_script_dialog_prompt_set_text(dialog, gtk_editable_get_text(GTK_EDITABLE(open.entry)));
  close(open);
}

void ScriptDialogs::closeAll() {
  // Swapped out first, so the list is already empty while windows are destroyed and any response
  // raised then finds no record.
  for (Open& open : std::exchange(open_, {})) {
    answerInertly(open.dialog.get());
    close(open);
  }
}

void ScriptDialogs::close(Open& open) {
  // The engine hears that its dialog is closed before the window goes; both references are
  // released when the record goes out of scope.
  webkit_script_dialog_close(open.dialog.get());
  gtk_window_destroy(open.window.get());
}

}  // namespace orlith
