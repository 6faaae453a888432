#include "tests/support/session_manager.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace chronomap::testing_support {

struct SessionManager::State {
    int listener_count = 0;
    IceListenObj* listeners = nullptr;
    int local_listener = -1;
    SmsConn client = nullptr;
    std::vector<IceConn> connections;
    bool registered = false;
    int saves_answered = 0;
    bool last_save_succeeded = false;
};

namespace {

SessionManager::State* current = nullptr;  // libSM's initialisation is once per process

Bool any_local_host(char*) { return True; }

Status register_client(SmsConn conn, SmPointer, char* previous_id) {
    std::free(previous_id);
    char* id = SmsGenerateClientID(conn);
    if (id == nullptr) return 0;
    const Status replied = SmsRegisterClientReply(conn, id);
    std::free(id);
    current->registered = true;
    // What every new client is asked first.
    SmsSaveYourself(conn, SmSaveLocal, False, SmInteractStyleNone, False);
    return replied;
}

void interact_request(SmsConn conn, SmPointer, int) { SmsInteract(conn); }
void interact_done(SmsConn, SmPointer, Bool) {}
void save_yourself_request(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void save_yourself_phase2_request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }

void save_yourself_done(SmsConn, SmPointer, Bool success) {
    ++current->saves_answered;
    current->last_save_succeeded = success != False;
}

// Ends a connection and, first, the client on it.
void drop(SessionManager::State& state, IceConn ice) {
    if (state.client != nullptr && SmsGetIceConnection(state.client) == ice) {
        SmsCleanUp(state.client);
        state.client = nullptr;
    }
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    std::erase(state.connections, ice);
}

void close_connection(SmsConn conn, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    drop(*current, SmsGetIceConnection(conn));
}

void set_properties(SmsConn, SmPointer, int count, SmProp** properties) {
    for (int i = 0; i < count; ++i) SmFreeProperty(properties[i]);
    std::free(properties);
}

void delete_properties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}

void get_properties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

Status new_client(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks,
                  char**) {
    current->client = conn;
    *callbacks = {};
    callbacks->register_client.callback = register_client;
    callbacks->interact_request.callback = interact_request;
    callbacks->interact_done.callback = interact_done;
    callbacks->save_yourself_request.callback = save_yourself_request;
    callbacks->save_yourself_phase2_request.callback = save_yourself_phase2_request;
    callbacks->save_yourself_done.callback = save_yourself_done;
    callbacks->close_connection.callback = close_connection;
    callbacks->set_properties.callback = set_properties;
    callbacks->delete_properties.callback = delete_properties;
    callbacks->get_properties.callback = get_properties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask |
            SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

}  // namespace

SessionManager::SessionManager() = default;

SessionManager::~SessionManager() {
    if (state_ == nullptr) return;
    while (!state_->connections.empty()) drop(*state_, state_->connections.back());
    if (state_->listeners != nullptr) IceFreeListenObjs(state_->listener_count, state_->listeners);
    if (current == state_.get()) current = nullptr;
}

bool SessionManager::start() {
    static bool initialised = false;
    char error[256] = {};
    if (!initialised) {
        initialised = SmsInitialize("chronomap-tests", "1", new_client, nullptr, any_local_host,
                                    sizeof error, error) != 0;
        if (!initialised) return false;
    }
    if (current != nullptr) return false;
    state_ = std::make_unique<State>();
    current = state_.get();
    if (IceListenForConnections(&state_->listener_count, &state_->listeners, sizeof error,
                                error) == 0)
        return false;
    for (int i = 0; i < state_->listener_count; ++i) {
        IceSetHostBasedAuthProc(state_->listeners[i], any_local_host);
        char* id = IceGetListenConnectionString(state_->listeners[i]);
        if (id == nullptr) continue;
        const std::string network_id(id);
        std::free(id);
        if (state_->local_listener < 0 && network_id.rfind("local/", 0) == 0) {
            state_->local_listener = i;
            address_ = network_id;
        }
    }
    return state_->local_listener >= 0;
}

void SessionManager::pump_once(int timeout_ms) {
    std::vector<pollfd> watched;
    IceListenObj listener = state_->listeners[state_->local_listener];
    watched.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
    for (IceConn ice : state_->connections) watched.push_back({IceConnectionNumber(ice), POLLIN, 0});
    if (::poll(watched.data(), watched.size(), timeout_ms) <= 0) return;
    // The ones polled: handling a message may close its connection.
    const std::vector<IceConn> connections = state_->connections;
    if (watched[0].revents != 0) {
        IceAcceptStatus accepted;
        if (IceConn ice = IceAcceptConnection(listener, &accepted); ice != nullptr)
            state_->connections.push_back(ice);
    }
    for (std::size_t i = 0; i < connections.size(); ++i) {
        if (watched[i + 1].revents == 0) continue;
        // A connection the client closed is gone by now.
        if (std::find(state_->connections.begin(), state_->connections.end(), connections[i]) ==
            state_->connections.end())
            continue;
        if (IceProcessMessages(connections[i], nullptr, nullptr) == IceProcessMessagesIOError)
            drop(*state_, connections[i]);
    }
}

template <typename Done>
bool SessionManager::pump(Done done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return done();
        pump_once(static_cast<int>(left.count()));
    }
    return true;
}

bool SessionManager::await_client(std::chrono::milliseconds limit) {
    if (state_ == nullptr) return false;
    return pump([this] { return state_->registered && state_->saves_answered >= 1; }, limit);
}

std::optional<bool> SessionManager::save_for_logout(std::chrono::milliseconds limit) {
    if (state_ == nullptr || state_->client == nullptr) return std::nullopt;
    const int before = state_->saves_answered;
    SmsSaveYourself(state_->client, SmSaveBoth, True, SmInteractStyleNone, False);
    if (!pump([&] { return state_->saves_answered > before || state_->client == nullptr; },
              limit) ||
        state_->saves_answered == before)
        return std::nullopt;
    return state_->last_save_succeeded;
}

void SessionManager::tell_to_die() {
    if (state_ != nullptr && state_->client != nullptr) SmsDie(state_->client);
}

}  // namespace chronomap::testing_support
