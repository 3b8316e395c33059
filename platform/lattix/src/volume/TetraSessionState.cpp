// The option level and size coefficient a session keeps for its callers.
#include "volume/TetraSessionData.h"

extern "C" {

int lattix_tetra_get_option_level(lattix_tetra_session_t* session, unsigned* level) {
    // A null session or level gives -1, with nothing written.
    if (session == nullptr || level == nullptr) return -1;
    *level = session->optionLevel;
    return 0;
}

int lattix_tetra_set_option_level(lattix_tetra_session_t* session, unsigned level) {
    if (session == nullptr) return -1;
    // Held beside the session's state, not in it, so resetResult and a new boundary step leave it
    // as set.
    session->optionLevel = level;
    return 0;
}

int lattix_tetra_get_size_coefficient(lattix_tetra_session_t* session, double* coefficient) {
    if (session == nullptr || coefficient == nullptr) return -1;
    *coefficient = session->sizeCoefficient;
    return 0;
}

int lattix_tetra_set_size_coefficient(lattix_tetra_session_t* session, double coefficient) {
    // The negated comparison refuses NaN too, which coefficient <= 0.0 would let through; a
    // refused call keeps the earlier value.
    if (session == nullptr || !(coefficient > 0.0)) return -1;
    session->sizeCoefficient = coefficient;
    return 0;
}

}  // extern "C"
