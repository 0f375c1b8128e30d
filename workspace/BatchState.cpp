/*
 * Hands out the program's one BatchState, created on first use.
 */
#include "workspace/BatchState.h"

BatchState& Batch()
{
    static BatchState state;
    return state;
}
