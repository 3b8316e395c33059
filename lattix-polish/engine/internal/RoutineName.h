// The routine-name stack entry of an engine operation, popped on every exit path.
#pragma once

#include "messages/Messages.h"

namespace polish {
namespace internal {

class RoutineName {
public:
    explicit RoutineName(const char* name) { routine_stack_push(name); }
    ~RoutineName() { routine_stack_pop(); }
    RoutineName(const RoutineName&) = delete;
    RoutineName& operator=(const RoutineName&) = delete;
};

}  // namespace internal
}  // namespace polish
