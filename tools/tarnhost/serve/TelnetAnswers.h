// Which of the host's option requests the client has answered, read from the
// bytes it sends. libtelnet tells an agreement as an event but a refusal of a
// request (WONT after our DO, DONT after our WILL) as nothing at all, so the
// negotiation could not tell when the last answer was in and waited out its
// whole time. This reads the commands beside libtelnet, which still does the
// protocol: IAC IAC and subnegotiations are skipped, and a command split
// across reads is put together.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {

class TelnetAnswers {
public:
    struct Request {
        unsigned char command;   // TELNET_WILL or TELNET_DO
        unsigned char option;
    };

    void expect(Request request) { awaited_.push_back(request); }
    // Reads what the client sent.
    void scan(const char* bytes, std::size_t size);
    bool allIn() const { return awaited_.empty(); }

private:
    enum class State : std::uint8_t { Data, Iac, Verb, Subnegotiation, SubnegotiationIac };
    void answer(unsigned char verb, unsigned char option);

    std::vector<Request> awaited_;
    State state_ = State::Data;
    unsigned char verb_ = 0;
};

}  // namespace tarn
