// What the two boundary-layer programs share: the mesher's last error and the failure line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lattix/message.h"

namespace layer_program {

// The last error the mesher reported.
struct LastError {
    int number = 0;
    std::string text;
};

// Message callback keeping the last error (number without sign, modulo 1000000).
inline int Remember(lattix_message_t* message, void* user) {
    auto* last = static_cast<LastError*>(user);
    int number = 0;
    const char* text = nullptr;
    lattix_message_get_number(message, &number);
    lattix_message_get_description(message, &text);
    if (number < 0) {
        last->number = std::abs(number) % 1000000;
        last->text = text != nullptr ? text : "";
        while (!last->text.empty() && (last->text.back() == '\n' || last->text.back() == '\r'))
            last->text.pop_back();
    }
    return 0;
}

// "ERROR <number>: <text>" on standard output; the exit status of a failed run.
inline int Fail(int number, const std::string& text) {
    std::printf("ERROR %d: %s\n", number, text.c_str());
    std::fflush(stdout);
    return 1;
}

}  // namespace layer_program
