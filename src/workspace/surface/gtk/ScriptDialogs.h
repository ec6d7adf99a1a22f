// A tab's page dialogs (alert, confirm, prompt) as the toolkit's message windows, each kept open
// until the person answers or the tab goes; an unanswered question gets the inert answer.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <vector>

#include "platform/glib/GObjectPtr.h"
#include "workspace/surface/WebPermissions.h"
#include "workspace/surface/gtk/ScriptDialogPtr.h"

namespace orlith {

class ScriptDialogs {
 public:
  ScriptDialogs();
  // Answers every open dialog inertly.
  ~ScriptDialogs();
  ScriptDialogs(const ScriptDialogs&) = delete;
  ScriptDialogs& operator=(const ScriptDialogs&) = delete;

  // Shows `dialog`, modal over `parent` when there is one, and answers it with the person's
  // choice. The engine waits for the answer until the dialog is closed.
  void show(GtkWindow* parent, WebKitScriptDialog* dialog, ScriptDialogKind kind);
  // Answers every open dialog inertly and closes its window.
  void closeAll();

  // No, nothing, or leave the page: what an unanswered question means.
  static void answerInertly(WebKitScriptDialog* dialog);
  static ScriptDialogKind kindOf(WebKitScriptDialog* dialog);

 private:
  struct Open {
    ScriptDialogPtr dialog;
    GObjectPtr<GtkWindow> window;
    // The prompt's text field, inside the window; none for the other kinds.
    GtkWidget* entry = nullptr;
  };

  void respond(GtkWindow* window, int response);
  static void close(Open& open);

  std::vector<Open> open_;
  // The response handlers hold this weakly: a window answered after the tab went finds nothing.
  std::shared_ptr<ScriptDialogs*> self_;
};

}  // namespace orlith
