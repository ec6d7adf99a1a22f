// A window showing one workspace tab on the real engine, for the web view's tests: the model of
// its address, the view bound to the services and session given, and the page driven by script
// or by a person's clicks through the X server.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "RealInput.h"
#include "TestProcessServices.h"
#include "UiHarness.h"
#include "base/Url.h"
#include "session/OrlithEnvironment.h"
#include "workspace/surface/WorkspaceModel.h"
#include "workspace/surface/gtk/WorkspaceWebView.h"

namespace orlith::testing {

class WebViewTab {
 public:
  WebViewTab(const std::string& url, const OrlithEnvironment& environment, Scheduler& scheduler,
             SurfaceServices services, SurfaceSession session, WorkspaceWebViewOptions options)
      : model_(WorkspaceModel::create(environment, Url::parse(url), scheduler)),
        window_(GTK_WINDOW(gtk_window_new())) {
    options.appVersion = "9.8.7";
    view_ = std::make_unique<WorkspaceWebView>(networkSession(), model_, std::move(services),
                                               std::move(session), std::move(options));
    gtk_window_set_default_size(window_, 900, 700);
    gtk_window_set_child(window_, view_->widget());
    presentAndWait(window_);
  }
  ~WebViewTab() {
    view_.reset();
    gtk_window_destroy(window_);
  }
  WebViewTab(const WebViewTab&) = delete;
  WebViewTab& operator=(const WebViewTab&) = delete;

  WorkspaceModel& model() { return *model_; }
  WorkspaceWebView& view() { return *view_; }
  WebKitWebView* webView() { return view_->webView(); }
  GtkWindow* window() { return window_; }
  std::string uri() {
    const char* uri = webkit_web_view_get_uri(webView());
    return uri ? uri : "";
  }

  // The page world's value of `script` as JSON, or null.
  nlohmann::json evaluate(const std::string& script) {
    return testing::evaluate(webView(), script);
  }
  bool waitFor(const std::string& script,
               std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    return testing::waitFor(webView(), script, timeout);
  }
  // The element's click() from script.
  void click(const std::string& id) {
    evaluate("document.getElementById('" + id + "').click(); true");
  }
  // A person's click on the centre of the main frame's element.
  void realClick(const std::string& id) {
    const nlohmann::json centre = evaluate(
        "(() => { const r = document.getElementById('" + id +
        "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    ASSERT_TRUE(centre.is_array()) << id;
    clickAt(GTK_WIDGET(webView()), centre[0].get<double>(), centre[1].get<double>());
  }
  // A person's click on a part of the foreign frame ("act", "link", "mail").
  void clickInFrame(const std::string& part) {
    ASSERT_TRUE(waitFor("window.__frameLayout !== undefined"));
    const nlohmann::json at = evaluate(
        "(() => { const r = document.getElementById('frame').getBoundingClientRect();"
        " const p = window.__frameLayout['" +
        part + "']; return [r.left + p[0], r.top + p[1]]; })()");
    ASSERT_TRUE(at.is_array()) << part;
    clickAt(GTK_WIDGET(webView()), at[0].get<double>(), at[1].get<double>());
  }

 private:
  std::shared_ptr<WorkspaceModel> model_;
  GtkWindow* window_;
  std::unique_ptr<WorkspaceWebView> view_;
};

}  // namespace orlith::testing
