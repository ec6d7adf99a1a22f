// Owning pointer for a page's script dialog: one reference, released with
// webkit_script_dialog_unref.
#pragma once

#include <webkit/webkit.h>

#include <memory>

namespace orlith {

struct ScriptDialogUnref {
  void operator()(WebKitScriptDialog* dialog) const {
    if (dialog != nullptr)
      webkit_script_dialog_unref(dialog);
  }
};

using ScriptDialogPtr = std::unique_ptr<WebKitScriptDialog, ScriptDialogUnref>;

// Takes a reference of its own to a dialog the engine lends to a signal handler.
inline ScriptDialogPtr retainScriptDialog(WebKitScriptDialog* dialog) {
  return ScriptDialogPtr(webkit_script_dialog_ref(dialog));
}

}  // namespace orlith
