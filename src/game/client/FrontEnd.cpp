/*
 * Holds the process's one set of front-end hooks, made on first use.
 */
#include "game/client/FrontEnd.h"

FrontEndHooks& FrontEnd() {
    static FrontEndHooks hooks;
    return hooks;
}
