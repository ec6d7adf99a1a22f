// A small in-memory account service: one seeded account, sign-up codes, a two-factor account,
// sessions as random cookie values. A queued scripted reply takes precedence over it.
#include "StandinAccountApi.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orlith::standin {
namespace {

using Json = nlohmann::json;

// The name of the cookie that carries a session value. sessionOf looks for it in the Cookie
// header, and logout clears it.
constexpr const char* kSessionCookie = "orlith_session";
// The one code accepted by two-factor challenges and by sign-up verification.
constexpr const char* kVerificationCode = "123456";

// A reply queued through /__standin/replies for one method and path. It is played instead of the
// real handler, after sleeping delayMs.
struct ScriptedReply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> setCookies;
  int delayMs = 0;
};

// Stored in accounts_ keyed by e-mail. twoFactor makes login issue a pending token instead of a
// session.
struct Account {
  std::string name;
  std::string password;
  bool twoFactor = false;
};

// Keeps all service state behind one mutex. Handlers run with the mutex held. A scripted reply's
// delay is slept outside it.
class AccountService {
 public:
  // Two seeded accounts share one password. One signs in directly, the other through a two-factor
  // challenge.
  AccountService() {
    accounts_["demo@orlith.test"] = {"Demo", "orlith-demo", false};
    accounts_["two-factor@orlith.test"] = {"Second Factor", "orlith-demo", true};
  }

  void registerRoutes(httplib::Server& server) {
    server.Post("/__standin/replies",
                [this](const auto& request, auto& response) { queueReply(request, response); });
    server.Get("/__standin/requests", [this](const auto&, auto& response) {
      std::lock_guard lock(mutex_);
      response.set_content(requests_.dump(), "application/json");
    });
    // Clears scripted replies, the request log, sessions and both kinds of hand-off token. It
    // keeps accounts (verified sign-ups included), pending sign-ups, two-factor tokens and the
    // page-renewal switch.
    server.Post("/__standin/reset", [this](const auto&, auto& response) {
      std::lock_guard lock(mutex_);
      scripted_.clear();
      requests_ = Json::array();
      sessions_.clear();
      handoffs_.clear();
      rawHandoffs_.clear();
      response.status = 204;
    });
    server.Post("/__standin/handoff", [this](const auto& request, auto& response) {
      mintToken(request, response, handoffs_);
    });
    // A callback's two-factor challenge for any account, as another program's link would carry.
    server.Post("/__standin/pending", [this](const auto& request, auto& response) {
      mintToken(request, response, pendingTwoFactor_);
    });
    // A hand-off whose account name is given as hex bytes, any bytes: its consume reply carries
    // them as they are (not always JSON then) and sets the session cookie in the jar too.
    server.Post("/__standin/handoff-bytes", [this](const auto& request, auto& response) {
      // A non-object body gives an empty hex string and so an empty name, which this route
      // accepts. Decoding takes two hex digits at a time, so "41ff" gives bytes 0x41 and 0xFF. An
      // odd trailing digit is dropped.
      Json body = Json::parse(request.body, nullptr, false);
      std::lock_guard lock(mutex_);
      const std::string hex = body.is_object() ? text(body, "emailHex") : std::string();
      std::string email;
      for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        email += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
      std::string token = randomToken();
      rawHandoffs_[token] = email;
      reply(response, 200, {{"token", token}});
    });
    // Drops every session, so later requests that carry old cookies are treated as signed out.
    server.Post("/__standin/expire-sessions", [this](const auto&, auto& response) {
      std::lock_guard lock(mutex_);
      sessions_.clear();
      response.status = 204;
    });
    // Accepts only {"renew": true} or {"renew": false}. Anything else answers 400 and leaves the
    // setting unchanged.
    server.Post("/__standin/page-renewal", [this](const auto& request, auto& response) {
      Json body = Json::parse(request.body, nullptr, false);
      if (!body.is_object() || !body.contains("renew") || !body["renew"].is_boolean()) {
        response.status = 400;
        return;
      }
      std::lock_guard lock(mutex_);
      renewOnPages_ = body["renew"].get<bool>();
      response.status = 204;
    });

    // These routes go through route, so each is logged and can be overridden by a scripted reply.
    // The /__standin routes above are neither logged nor scripted.
    route(server, "POST", "/api/auth/login", &AccountService::login);
    route(server, "POST", "/api/auth/2fa/challenge", &AccountService::twoFactor);
    route(server, "POST", "/api/auth/signup/request-code", &AccountService::requestCode);
    route(server, "POST", "/api/auth/signup/verify-code", &AccountService::verifyCode);
    route(server, "POST", "/api/auth/forgot-password", &AccountService::forgotPassword);
    route(server, "POST", "/api/auth/provider", &AccountService::provider);
    route(server, "POST", "/api/auth/native/consume", &AccountService::consume);
    route(server, "POST", "/api/auth/logout", &AccountService::logout);
    route(server, "GET", "/api/app/bootstrap", &AccountService::bootstrap);
    route(server, "POST", "/api/desktop/events", &AccountService::event);
  }

 public:
  // A sliding session: a page reply sets the cookie of the session it was asked with again.
  void renewOnPage(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    // Off until it is switched on through /__standin/page-renewal. A missing or unknown session
    // cookie sets nothing.
    if (!renewOnPages_)
      return;
    if (auto session = sessionOf(request))
      setSessionCookie(*session, response);
  }

 private:
  using Handler = void (AccountService::*)(const httplib::Request&, httplib::Response&,
                                           const Json&);

  // Under the lock, the wrapper logs the request and pops the oldest reply queued under "METHOD
  // path", such as "POST /api/auth/login". It releases the lock before playing that reply, so a
  // delayed reply does not hold other requests back. Without a scripted reply, the body is parsed
  // leniently, a non-object becoming {}, and the handler runs with the lock taken again.
  void route(httplib::Server& server, const std::string& method, const std::string& path,
             Handler handler) {
    auto wrapped = [this, method, path, handler](const httplib::Request& request,
                                                 httplib::Response& response) {
      std::optional<ScriptedReply> scripted;
      {
        std::lock_guard lock(mutex_);
        record(request);
        auto& queue = scripted_[method + " " + path];
        if (!queue.empty()) {
          scripted = std::move(queue.front());
          queue.pop_front();
        }
      }
      if (scripted) {
        play(*scripted, response);
        return;
      }
      Json body = Json::parse(request.body, nullptr, false);
      if (!body.is_object())
        body = Json::object();
      std::lock_guard lock(mutex_);
      (this->*handler)(request, response, body);
    };
    // Any method other than "GET" is registered as POST.
    if (method == "GET") {
      server.Get(path, wrapped);
    } else {
      server.Post(path, wrapped);
    }
  }

  // Appends the method, the path, the headers as [name, value] pairs and the raw body to
  // requests_, which /__standin/requests returns.
  void record(const httplib::Request& request) {
    Json headers = Json::array();
    for (const auto& [name, value] : request.headers) {
      // The server adds these itself; they are not what the client sent.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
          name == "LOCAL_PORT") {
        continue;
      }
      headers.push_back(Json::array({name, value}));
    }
    requests_.push_back({{"method", request.method},
                         {"path", request.path},
                         {"headers", headers},
                         {"body", request.body}});
  }

  static void play(const ScriptedReply& reply, httplib::Response& response) {
    if (reply.delayMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
      response.set_header(name, value);
    for (const auto& cookie : reply.setCookies)
      response.headers.emplace("Set-Cookie", cookie);
    // A Content-Type among the scripted headers is kept. Otherwise the body is sent as
    // application/json.
    const auto type = response.get_header_value("Content-Type");
    response.set_content(reply.body, type.empty() ? "application/json" : type);
  }

  // Requires a JSON object with "path". The method defaults to POST and the status to 200. A
  // wrongly typed field makes a JSON accessor throw, which answers 400 and queues nothing. Replies
  // queued under one key are played first in, first out.
  void queueReply(const httplib::Request& request, httplib::Response& response) {
    Json json = Json::parse(request.body, nullptr, false);
    if (!json.is_object() || !json.contains("path")) {
      response.status = 400;
      return;
    }
    ScriptedReply reply;
    try {
      reply.status = json.value("status", 200);
      reply.body = json.value("body", std::string());
      reply.delayMs = json.value("delayMs", 0);
      // Headers as an object {name: value} or, to repeat a name, as [[name, value], ...].
      const Json headers = json.value("headers", Json::array());
      if (headers.is_object()) {
        for (const auto& [name, value] : headers.items()) {
          reply.headers.emplace_back(name, value.get<std::string>());
        }
      } else {
        for (const auto& header : headers) {
          reply.headers.emplace_back(header.at(0).get<std::string>(),
                                     header.at(1).get<std::string>());
        }
      }
      for (const auto& cookie : json.value("setCookies", Json::array())) {
        reply.setCookies.push_back(cookie.get<std::string>());
      }
    } catch (const Json::exception&) {
      response.status = 400;
      return;
    }
    std::lock_guard lock(mutex_);
    scripted_[json.value("method", std::string("POST")) + " " + json["path"].get<std::string>()]
        .push_back(std::move(reply));
    response.status = 204;
  }

  // A new token in `tokens` for the account the request's "email" names.
  void mintToken(const httplib::Request& request, httplib::Response& response,
                 std::map<std::string, std::string>& tokens) {
    // Serves both /__standin/handoff and /__standin/pending, which differ only in the map that
    // receives the token. A missing or empty e-mail answers 400. The e-mail need not name a known
    // account.
    Json body = Json::parse(request.body, nullptr, false);
    std::lock_guard lock(mutex_);
    const std::string email = body.is_object() ? text(body, "email") : std::string();
    if (email.empty()) {
      response.status = 400;
      return;
    }
    std::string token = randomToken();
    tokens[token] = email;
    reply(response, 200, {{"token", token}});
  }

  // Builds 32 characters from a 36-character alphabet. sizeof counts the terminating null, hence
  // the minus 2 for the last index, 35. It draws from random_, so callers hold the mutex.
  std::string randomToken() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> pick(0, sizeof(kAlphabet) - 2);
    std::string token;
    for (int i = 0; i < 32; ++i)
      token += kAlphabet[pick(random_)];
    return token;
  }

  // Returns an empty string for a missing key or a non-string value, so handlers treat a wrongly
  // typed field like an absent one.
  static std::string text(const Json& body, const char* key) {
    auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
  }

  static void reply(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
  }

  // Max-Age 2592000 seconds is 30 days (2592000 / 86400). Each call adds a fresh Set-Cookie
  // header, so the expiry restarts.
  static void setSessionCookie(const std::string& value, httplib::Response& response) {
    response.headers.emplace("Set-Cookie", std::string(kSessionCookie) + "=" + value +
                                               "; Path=/; Max-Age=2592000; Secure; HttpOnly; "
                                               "SameSite=Lax");
  }

  // Records the session for the e-mail and sets its cookie on the response. It returns the new
  // value for replies that also put it in the body.
  std::string startSession(const std::string& email, httplib::Response& response) {
    std::string value = randomToken();
    sessions_[value] = email;
    setSessionCookie(value, response);
    return value;
  }

  // Splits the Cookie header on ';', trims leading spaces and returns the first orlith_session
  // value that names a live session. For example, "a=1; orlith_session=xyz" gives "xyz" when
  // sessions_ holds it. An unknown value is skipped, so a later pair can still match.
  std::optional<std::string> sessionOf(const httplib::Request& request) {
    const std::string cookies = request.get_header_value("Cookie");
    const std::string prefix = std::string(kSessionCookie) + "=";
    size_t start = 0;
    while (start < cookies.size()) {
      size_t end = cookies.find(';', start);
      std::string pair = cookies.substr(start, end == std::string::npos ? end : end - start);
      while (!pair.empty() && pair.front() == ' ')
        pair.erase(0, 1);
      if (pair.rfind(prefix, 0) == 0) {
        auto found = sessions_.find(pair.substr(prefix.size()));
        if (found != sessions_.end())
          return found->first;
      }
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
    return std::nullopt;
  }

  // An unknown e-mail and a wrong password get the same 401. A two-factor account gets a pending
  // token and no cookie yet.
  void login(const httplib::Request&, httplib::Response& response, const Json& body) {
    auto account = accounts_.find(text(body, "email"));
    if (account == accounts_.end() || account->second.password != text(body, "password")) {
      reply(response, 401, {{"error", "Incorrect e-mail or password."}});
      return;
    }
    if (account->second.twoFactor) {
      std::string pending = randomToken();
      pendingTwoFactor_[pending] = account->first;
      reply(response, 200, {{"requiresTwoFactor", true}, {"pendingToken", pending}});
      return;
    }
    startSession(account->first, response);
    reply(response, 200, {{"requiresTwoFactor", false}});
  }

  void twoFactor(const httplib::Request&, httplib::Response& response, const Json& body) {
    // A pending token works once: it is erased on any attempt. A wrong code issues a replacement
    // token in the 401 reply for the next try.
    auto pending = pendingTwoFactor_.find(text(body, "pendingToken"));
    if (pending == pendingTwoFactor_.end()) {
      reply(response, 401, {{"error", "That sign-in attempt expired."}, {"expired", true}});
      return;
    }
    std::string email = pending->second;
    pendingTwoFactor_.erase(pending);
    if (text(body, "code") != kVerificationCode) {
      std::string next = randomToken();
      pendingTwoFactor_[next] = email;
      reply(response, 401,
            {{"error", "That code didn't work. Please try again."}, {"pendingToken", next}});
      return;
    }
    startSession(email, response);
    reply(response, 200, {{"ok", true}});
  }

  // Stores the sign-up under a new challenge id, which only verifyCode removes. The ten-minute
  // expiry appears only in the reply.
  void requestCode(const httplib::Request&, httplib::Response& response, const Json& body) {
    std::string email = text(body, "email");
    if (email.empty() || text(body, "password").empty()) {
      reply(response, 400, {{"error", "Please enter your e-mail and a password."}});
      return;
    }
    std::string challenge = randomToken();
    signups_[challenge] = {email, Account{text(body, "name"), text(body, "password"), false}};
    reply(response, 200, {{"ok", true}, {"challengeId", challenge}, {"expiresInMinutes", 10}});
  }

  // The account and its session are made before the entry is erased, because signup still points
  // into signups_ while they are read. Verifying replaces any existing account with that e-mail.
  void verifyCode(const httplib::Request&, httplib::Response& response, const Json& body) {
    auto signup = signups_.find(text(body, "challengeId"));
    if (signup == signups_.end() || text(body, "code") != kVerificationCode) {
      reply(response, 400, {{"error", "That code didn't work. Please try again."}});
      return;
    }
    accounts_[signup->second.first] = signup->second.second;
    startSession(signup->second.first, response);
    signups_.erase(signup);
    reply(response, 200, {{"ok", true}});
  }

  void forgotPassword(const httplib::Request&, httplib::Response& response, const Json&) {
    reply(response, 200, {{"ok", true}, {"message", "Check your inbox for a reset link."}});
  }

  // Only "google" and "github" are known. The reply names the provider's authorization page, and
  // nothing else happens.
  void provider(const httplib::Request&, httplib::Response& response, const Json& body) {
    std::string provider = text(body, "provider");
    if (provider == "google") {
      reply(response, 200,
            {{"ok", true}, {"redirectTo", "https://accounts.google.com/o/oauth2/v2/auth"}});
    } else if (provider == "github") {
      reply(response, 200, {{"ok", true}, {"redirectTo", "https://github.com/login/oauth"}});
    } else {
      reply(response, 400, {{"error", "Unknown provider."}});
    }
  }

  void consume(const httplib::Request&, httplib::Response& response, const Json& body) {
    // Raw hand-offs are tried first. Their reply is built by hand and escapes only quote,
    // backslash and newline, so all other bytes reach the body unchanged. Unlike a plain hand-off,
    // this reply also sets the session cookie.
    if (auto raw = rawHandoffs_.find(text(body, "token")); raw != rawHandoffs_.end()) {
      const std::string email = raw->second;
      rawHandoffs_.erase(raw);
      const std::string value = startSession(email, response);
      std::string escaped;
      for (char c : email) {
        if (c == '"' || c == '\\')
          escaped += '\\';
        if (c == '\n') {
          escaped += "\\n";
          continue;
        }
        escaped += c;
      }
      response.status = 200;
      response.set_content(R"({"ok": true, "email": ")" + escaped + R"(", "cookie": {"name": ")" +
                               kSessionCookie + R"(", "value": ")" + value +
                               R"(", "secure": true, "path": "/"}})",
                           "application/json");
      return;
    }
    // A plain hand-off token works once. Its session value goes only in the JSON body, with no
    // Set-Cookie header.
    auto handoff = handoffs_.find(text(body, "token"));
    if (handoff == handoffs_.end()) {
      reply(response, 400, {{"error", "That sign-in link is no longer valid."}});
      return;
    }
    const std::string email = handoff->second;
    handoffs_.erase(handoff);
    std::string value = randomToken();
    sessions_[value] = email;
    reply(response, 200,
          {{"ok", true},
           {"email", email},
           {"cookie",
            {{"name", kSessionCookie}, {"value", value}, {"secure", true}, {"path", "/"}}}});
  }

  // Ends any session the cookie names and always sends an expired cookie, so logout answers 200
  // even when signed out.
  void logout(const httplib::Request& request, httplib::Response& response, const Json&) {
    if (auto session = sessionOf(request))
      sessions_.erase(*session);
    response.headers.emplace("Set-Cookie",
                             std::string(kSessionCookie) + "=; Path=/; Max-Age=0; Secure");
    reply(response, 200, {{"ok", true}});
  }

  // Requires a live session. The reply gives the e-mail the session was started for.
  void bootstrap(const httplib::Request& request, httplib::Response& response, const Json&) {
    auto session = sessionOf(request);
    if (!session) {
      reply(response, 401, {{"error", "Not signed in."}});
      return;
    }
    // A session in use is kept alive: the cookie comes back with a fresh expiry.
    setSessionCookie(*session, response);
    reply(response, 200, {{"user", {{"email", sessions_[*session]}}}});
  }

  // Answers 204 to any event. The request still appears in the log through route.
  void event(const httplib::Request&, httplib::Response& response, const Json&) {
    response.status = 204;
  }

  std::mutex mutex_;
  std::map<std::string, std::deque<ScriptedReply>> scripted_;
  Json requests_ = Json::array();
  std::map<std::string, Account> accounts_;
  std::map<std::string, std::string> sessions_;
  std::map<std::string, std::string> pendingTwoFactor_;
  std::map<std::string, std::pair<std::string, Account>> signups_;
  std::map<std::string, std::string> handoffs_;     // token to e-mail
  std::map<std::string, std::string> rawHandoffs_;  // token to e-mail bytes
  // Seeded once from std::random_device.
  std::mt19937_64 random_{std::random_device{}()};
  bool renewOnPages_ = false;
};

// Creates one service per process on first use, so the routes and page renewal share its state.
AccountService& accountService() {
  static AccountService service;
  return service;
}

}  // namespace

// Registers both the /__standin control routes and the account API on server.
void registerAccountApi(httplib::Server& server) {
  accountService().registerRoutes(server);
}

// Page handlers call this so that, when renewal is on, their replies refresh the session cookie.
void renewSessionOnPage(const httplib::Request& request, httplib::Response& response) {
  accountService().renewOnPage(request, response);
}

}  // namespace orlith::standin
