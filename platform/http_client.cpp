/*
 * Runs HTTP requests side by side on one libcurl multi handle, driven by polling. Send turns a
 * request into a Transfer and attaches its easy handle; Poll lets curl move data, takes finished
 * transfers out of the map and then runs their completions. A request that cannot start is kept as
 * a transfer too, so its completion also comes from Poll and not from inside Send. Nothing here
 * drives transfers between calls of Poll; WaitForActivity only sleeps until there may be something
 * to do.
 */
#include "platform/http_client.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace platform {

namespace {

// libcurl's global set-up has to come before its other calls and belongs to the process, so
// several clients share this one run of it.
void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            spdlog::error("HTTP: libcurl could not be initialised");
    });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

}  // namespace

// One request from Send until its completion has run. Curl holds raw pointers to this struct and
// its error buffer, so it lives behind a unique_ptr and keeps its address when the map changes or
// Poll moves it out.
struct HttpClient::Transfer {
    std::uint64_t id = 0;
    // Must stay unchanged while the transfer runs: CURLOPT_POSTFIELDS keeps a pointer to the body
    // and makes no copy.
    HttpRequest request;
    HttpCompletion done;
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    HttpResponse response;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool attached = false;  // added to the multi handle
    // Set when the transfer never reached the multi handle. Curl will report nothing about it, so
    // Poll looks for this flag itself.
    bool failedToStart = false;

    // Curl's write callback, called once for each piece of the answer that arrives; the return
    // value tells curl how many bytes were taken.
    static size_t Collect(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        size_t bytes = size * count;
        std::string& body = transfer->response.body;
        // The inner min keeps the unsigned subtraction from wrapping below zero. With a cap of
        // 100, a body of 90 and 20 bytes offered, room is 10: ten bytes are kept and 10 is
        // returned, which curl treats as a write error. An answer of exactly 100 bytes is not
        // marked truncated.
        size_t room = kMaxResponseBytes - std::min(kMaxResponseBytes, body.size());
        body.append(data, std::min(bytes, room));
        if (bytes > room) {
            // An answer past the cap is not read on: an endless one would hold the transfer for
            // its whole time-out. Taking less than was offered makes curl end the transfer.
            transfer->response.truncated = true;
            return room;
        }
        return bytes;
    }
};

struct HttpClient::Impl {
    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;
    std::uint64_t nextId = 0;

    // Configures the easy handle; false (with the reason in the response) when it cannot be.
    static bool Configure(Transfer& transfer) {
        CURL* easy = transfer.easy.get();
        const HttpRequest& request = transfer.request;
        if (request.method != "POST" && request.method != "GET") {
            transfer.response.error = "unsupported HTTP method '" + request.method + "'";
            return false;
        }
        // One failed option is enough to fail the request, but the remaining ones are still
        // applied; the result is looked at once, at the end.
        bool ok = true;
        // Redirects are not followed, so a 3xx answer reaches the completion with its own status.
        auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
        set(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()));
        set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
        set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
        set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
        set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
        set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
        set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(request.connectTimeout.count())));
        set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count())));
        set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes));
        set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds));
        // An empty string turns off the proxies that curl would otherwise take from the environment.
        set(curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy.c_str()));
        set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer));
        set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::Collect));
        set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
        set(curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer));
        if (request.method == "POST") {
            set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
            // A known size makes curl send Content-Length and the body as it is, never chunked.
            set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(request.body.size())));
            set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()));
        } else {
            set(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
        }

        // Owned by hand until transfer.headers takes it over below, so a return before that point
        // has to free it.
        curl_slist* list = nullptr;
        auto append = [&list, &ok](const std::string& line) {
            // On failure curl_slist_append returns null and leaves the old list intact. Assigning
            // the result straight to list would lose the only pointer to it.
            curl_slist* grown = curl_slist_append(list, line.c_str());
            if (!grown) {
                ok = false;
                return;
            }
            list = grown;
        };
        for (const auto& [name, value] : request.headers) {
            // A line break inside a header would let a value start a header of its own.
            if (name.find_first_of("\r\n:") != std::string::npos ||
                value.find_first_of("\r\n") != std::string::npos) {
                curl_slist_free_all(list);
                transfer.response.error = "header '" + name + "' holds a line break or colon";
                return false;
            }
            append(name + ": " + value);
        }
        // Without these, curl would wait for a "100 Continue" before larger bodies.
        append("Expect:");
        // Curl does not copy the list, so the transfer keeps it for as long as the easy handle may
        // use it.
        transfer.headers.reset(list);
        set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list));
        if (!ok)
            transfer.response.error = "the request could not be set up";
        return ok;
    }

    // Takes the easy handle off the multi handle, which libcurl requires before the easy handle is
    // cleaned up. The flag makes a second call harmless and skips transfers that were never added.
    void Detach(Transfer& transfer) {
        if (transfer.attached) {
            curl_multi_remove_handle(multi.get(), transfer.easy.get());
            transfer.attached = false;
        }
    }
};

HttpClient::HttpClient() : m_impl(std::make_unique<Impl>()) {
    EnsureCurlInitialised();
    m_impl->multi.reset(curl_multi_init());
    if (!m_impl->multi)
        spdlog::error("HTTP: no multi handle; every request will fail");
}

// Requests still under way end without their completions being called. The handles are detached
// and freed while the multi handle still exists.
HttpClient::~HttpClient() {
    for (auto& [id, transfer] : m_impl->transfers) m_impl->Detach(*transfer);
    m_impl->transfers.clear();
}

HttpRequestId HttpClient::Send(HttpRequest request, HttpCompletion done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = ++m_impl->nextId;
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    transfer->easy.reset(curl_easy_init());
    if (!m_impl->multi || !transfer->easy) {
        transfer->response.error = "no HTTP handle could be made";
        transfer->failedToStart = true;
    } else if (!Impl::Configure(*transfer)) {
        transfer->failedToStart = true;
    } else if (curl_multi_add_handle(m_impl->multi.get(), transfer->easy.get()) != CURLM_OK) {
        transfer->response.error = "the request could not be started";
        transfer->failedToStart = true;
    } else {
        transfer->attached = true;
    }
    // Taken before the move below empties the pointer. The caller gets an id even for a request
    // that failed to start.
    HttpRequestId id{transfer->id};
    m_impl->transfers.emplace(transfer->id, std::move(transfer));
    return id;
}

// Drops the request without calling its completion. An unknown id does nothing, and neither does
// that of a transfer Poll has already taken out of the map.
void HttpClient::Cancel(HttpRequestId id) {
    auto found = m_impl->transfers.find(id.value);
    if (found == m_impl->transfers.end())
        return;
    m_impl->Detach(*found->second);
    m_impl->transfers.erase(found);
}

void HttpClient::Poll() {
    // Owns the transfers once they have left the map, so that each response stays alive while its
    // completion reads it.
    std::vector<std::unique_ptr<Transfer>> finished;
    for (auto it = m_impl->transfers.begin(); it != m_impl->transfers.end();) {
        if (it->second->failedToStart) {
            finished.push_back(std::move(it->second));
            it = m_impl->transfers.erase(it);
        } else {
            ++it;
        }
    }
    if (m_impl->multi) {
        int running = 0;
        // Does not block: it does the work that is ready now and returns.
        curl_multi_perform(m_impl->multi.get(), &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_impl->multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
            // Copied now because Detach below removes the handle, after which the message may no
            // longer be read.
            CURLcode result = message->data.result;
            if (!transfer)
                continue;
            // A transfer stopped at the answer's cap was answered: the status is in.
            if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer->response.truncated)) {
                // Delivered means that an answer came, whatever its status: a 404 is delivered
                // with status 404, while a refused connection is not delivered and has an error
                // text instead.
                transfer->response.delivered = true;
                curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &transfer->response.status);
            } else {
                transfer->response.delivered = false;
                transfer->response.error =
                    transfer->errorBuffer[0] != '\0' ? transfer->errorBuffer : curl_easy_strerror(result);
            }
            m_impl->Detach(*transfer);
            // Found because Cancel detaches a transfer before erasing it, so curl reports only
            // those still in the map.
            auto found = m_impl->transfers.find(transfer->id);
            finished.push_back(std::move(found->second));
            m_impl->transfers.erase(found);
        }
    }
    // Completions run after the bookkeeping, so that they may send new requests.
    for (auto& transfer : finished) {
        if (transfer->done)
            transfer->done(transfer->response);
    }
}

// Moves no data itself, so Poll has to follow. With no transfers it returns at once, where
// curl_multi_poll would sleep for the whole time-out.
void HttpClient::WaitForActivity(std::chrono::milliseconds timeout) {
    if (!m_impl->multi || m_impl->transfers.empty())
        return;
    int events = 0;
    curl_multi_poll(m_impl->multi.get(), nullptr, 0, static_cast<int>(timeout.count()), &events);
}

// Includes requests that failed to start, until Poll has collected them.
std::size_t HttpClient::InFlight() const {
    return m_impl->transfers.size();
}

}  // namespace platform
