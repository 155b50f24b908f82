#pragma once
// The failure code an action raises, or 0 when it raises none.

#include <functional>

#include "core/failure.hpp"

namespace velkor::test {

inline int failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.number();
    }
    return 0;
}

}  // namespace velkor::test
