/*
 * std::call_once makes concurrent first callers wait for a single start-up.
 */
#include "collision/OdeBridge.h"

#include <mutex>

void InitCollisionLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { dInitODE2(0); });
}
