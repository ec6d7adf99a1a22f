// The microphone question in the toolkit's message window, with the bundle's texts.
#include "workspace/surface/gtk/MicrophonePrompt.h"

#include <string>
#include <utility>

#include "base/LocalizedStrings.h"
#include "workspace/surface/PageTitle.h"

namespace orlith {

// self_ points at this prompt; the response handler holds it weakly, so its handle expires with
// the prompt.
MicrophonePrompt::MicrophonePrompt(std::function<void(bool allowed)> answered)
    : answered_(std::move(answered)), self_(std::make_shared<MicrophonePrompt*>(this)) {}

MicrophonePrompt::~MicrophonePrompt() {
  // Requests still waiting are denied and an open question destroyed, so none is left unanswered.
  answerAll(std::nullopt);
}

void MicrophonePrompt::ask(GtkWindow* parent, WebKitPermissionRequest* request) {
  // Each request is held by its own reference until answered; one arriving while the question
  // shows only joins the wait.
  requests_.push_back(retainObject(request));
  if (question_)
    return;
  GtkWidget* window = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      localizedString("Allow the workspace to use your microphone?").c_str());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(window), "%s",
      localizedString("Orlith remembers your answer for every workspace tab.").c_str());
  gtk_window_set_title(GTK_WINDOW(window), std::string(kProductTitle).c_str());
  gtk_dialog_add_button(GTK_DIALOG(window), localizedString("Don’t Allow").c_str(),
                        GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(window), localizedString("Allow").c_str(), GTK_RESPONSE_ACCEPT);
  question_ = retainObject(GTK_WINDOW(window));
  using Handle = std::weak_ptr<MicrophonePrompt*>;
  // The handler's data is a heap weak handle freed by its destroy notify; locking it fails once
  // the prompt is gone.
  g_signal_connect_data(
      window, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
        if (auto self = static_cast<Handle*>(data)->lock())
          (*self)->respond(response);
      }),
      new Handle(self_), [](gpointer data, GClosure*) { delete static_cast<Handle*>(data); },
      GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(window));
}

void MicrophonePrompt::respond(int response) {
  std::optional<bool> allowed;
  // Only the two buttons count as an answer; any other response, such as closing the window, tells
  // answered_ nothing and denies the waiting requests.
  if (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT)
    allowed = response == GTK_RESPONSE_ACCEPT;
  if (allowed && answered_)
    answered_(*allowed);
  answerAll(allowed.value_or(false));
}

void MicrophonePrompt::answerAll(std::optional<bool> allowed) {
  for (auto& request : std::exchange(requests_, {})) {
    if (allowed.value_or(false))
      webkit_permission_request_allow(request.get());
    else
      webkit_permission_request_deny(request.get());
  }
  // question_ is cleared first, so the next ask opens a fresh question; with no window open
  // nothing is destroyed.
  if (GObjectPtr<GtkWindow> question = std::exchange(question_, nullptr))
    gtk_window_destroy(question.get());
}

}  // namespace orlith
