// The GET over plain sockets against a loopback server that answers, answers
// something else than HTTP, or accepts and never answers.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "net/http.h"

namespace {

// Listens on 127.0.0.1; with an answer, takes one connection, keeps the request's
// head and sends the answer back. Without one, the system accepts the connection
// and nothing ever comes back.
class LoopbackServer {
  public:
    explicit LoopbackServer(const char* answer) : answer_(answer) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof at;
        bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        listen(listener_, 4);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
        port_ = ntohs(at.sin_port);
        if (answer_) thread_ = CreateThread(nullptr, 0, &Serve, this, 0, nullptr);
    }
    ~LoopbackServer() {
        closesocket(listener_); // ends an accept still waiting
        if (thread_) {
            WaitForSingleObject(thread_, 10000);
            CloseHandle(thread_);
        }
        WSACleanup();
    }
    std::string Url(const char* rest) const {
        return "http://127.0.0.1:" + std::to_string(port_) + rest;
    }
    unsigned Port() const { return port_; }
    const std::string& Request() const { return request_; }

  private:
    static DWORD WINAPI Serve(void* arg) {
        LoopbackServer* self = static_cast<LoopbackServer*>(arg);
        SOCKET s = accept(self->listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) return 0;
        char buffer[1024];
        int n;
        while (self->request_.find("\r\n\r\n") == std::string::npos &&
               (n = recv(s, buffer, sizeof buffer, 0)) > 0)
            self->request_.append(buffer, size_t(n));
        send(s, self->answer_, int(strlen(self->answer_)), 0);
        closesocket(s);
        return 0;
    }

    const char* answer_;
    SOCKET listener_;
    unsigned port_ = 0;
    HANDLE thread_ = nullptr;
    std::string request_;
};

TEST(HttpGetOverSockets, AnswersAndTheRequestSent) {
    struct Case {
        const char* rest;
        const char* answer;
        bool ok;
        const char* requestLine;
    };
    const Case cases[] = {
        {"/n?v=1%202#frag", "HTTP/1.0 200 OK\r\n\r\nok", true, "GET /n?v=1%202 HTTP/1.0\r\n"},
        {"", "HTTP/1.1 404 Not Found\r\n\r\n", true, "GET / HTTP/1.0\r\n"}, // any answer counts
        {"?x", "SSH-2.0-server\r\n", false, "GET /?x HTTP/1.0\r\n"},
        {"/", "", false, "GET / HTTP/1.0\r\n"}, // closed without a word
    };
    for (const Case& c : cases) {
        LoopbackServer server(c.answer);
        EXPECT_EQ(vd::HttpGetOverSockets(server.Url(c.rest).c_str(), 5000), c.ok) << c.rest;
        std::string head = c.requestLine;
        head += "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
        EXPECT_EQ(server.Request().compare(0, head.size(), head), 0) << server.Request();
    }
}

TEST(HttpGetOverSockets, GivesUpAtTheTimeOut) {
    LoopbackServer silent(nullptr);
    DWORD started = GetTickCount();
    EXPECT_FALSE(vd::HttpGetOverSockets(silent.Url("/").c_str(), 300));
    EXPECT_LT(GetTickCount() - started, 5000u);
    // Not an http:// address: nothing is sent at all.
    EXPECT_FALSE(vd::HttpGetOverSockets(("https" + silent.Url("/").substr(4)).c_str(), 300));
}

} // namespace
