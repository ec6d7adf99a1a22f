// A tab's one question whether the workspace may use the microphone: every request that comes
// while it shows waits for the same answer.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/glib/GObjectPtr.h"

namespace orlith {

class MicrophonePrompt {
 public:
  // `answered` hears the person's own answer, not a dismissal, before the requests get it.
  explicit MicrophonePrompt(std::function<void(bool allowed)> answered);
  // Denies whatever still waits.
  ~MicrophonePrompt();
  MicrophonePrompt(const MicrophonePrompt&) = delete;
  MicrophonePrompt& operator=(const MicrophonePrompt&) = delete;

  // Holds `request` for the answer, asking over `parent` unless the question already shows.
  void ask(GtkWindow* parent, WebKitPermissionRequest* request);
  // Allows or denies (none: denies) every waiting request and closes the question.
  void answerAll(std::optional<bool> allowed);

 private:
  void respond(int response);

  std::function<void(bool)> answered_;
  std::vector<GObjectPtr<WebKitPermissionRequest>> requests_;
  GObjectPtr<GtkWindow> question_;
  // The response handler holds this weakly: an answer after the tab went finds nothing.
  std::shared_ptr<MicrophonePrompt*> self_;
};

}  // namespace orlith
