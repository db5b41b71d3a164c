#include "tools/tarnhost/serve/TelnetAnswers.h"

#include <cstddef>
#include <libtelnet.h>

#include <algorithm>

namespace tarn {

void TelnetAnswers::answer(unsigned char verb, unsigned char option) {
    // DO or DONT answers our WILL; WILL or WONT answers our DO.
    const unsigned char ours = verb == TELNET_DO || verb == TELNET_DONT ? TELNET_WILL : TELNET_DO;
    awaited_.erase(std::remove_if(awaited_.begin(), awaited_.end(),
                                  [&](const Request& r) { return r.command == ours && r.option == option; }),
                   awaited_.end());
}

void TelnetAnswers::scan(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        switch (state_) {
            case State::Data: state_ = b == TELNET_IAC ? State::Iac : State::Data; break;
            case State::Iac:
                if (b == TELNET_WILL || b == TELNET_WONT || b == TELNET_DO || b == TELNET_DONT) {
                    verb_ = b;
                    state_ = State::Verb;
                } else {
                    state_ = b == TELNET_SB ? State::Subnegotiation : State::Data;
                }
                break;
            case State::Verb:
                answer(verb_, b);
                state_ = State::Data;
                break;
            case State::Subnegotiation: state_ = b == TELNET_IAC ? State::SubnegotiationIac : State::Subnegotiation; break;
            case State::SubnegotiationIac: state_ = b == TELNET_SE ? State::Data : State::Subnegotiation; break;
        }
    }
}

}  // namespace tarn
