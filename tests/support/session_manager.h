// A session manager for one client, driven step by step by a test: what a
// desktop does at logout, over libSM. One per process at a time.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace chronomap::testing_support {

class SessionManager {
public:
    SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;
    ~SessionManager();

    // Listens on a local socket; false when that could not be done.
    [[nodiscard]] bool start();
    // The client's SESSION_MANAGER.
    [[nodiscard]] const std::string& address() const { return address_; }

    // A client has registered and answered the save every new client is
    // asked for.
    [[nodiscard]] bool await_client(std::chrono::milliseconds limit = std::chrono::seconds(45));
    // SaveYourself for the end of the session (both kinds of save, shutdown,
    // no interaction); the client's answer: whether it saved, or nullopt when
    // none came.
    [[nodiscard]] std::optional<bool> save_for_logout(
        std::chrono::milliseconds limit = std::chrono::seconds(45));
    // The session ends: the client is to go.
    void tell_to_die();

    struct State;

private:
    // Handles what arrives until done() holds or the limit passes.
    template <typename Done>
    bool pump(Done done, std::chrono::milliseconds limit);
    void pump_once(int timeout_ms);

    std::string address_;
    std::unique_ptr<State> state_;  // libSM's callbacks reach it through a pointer
};

}  // namespace chronomap::testing_support
