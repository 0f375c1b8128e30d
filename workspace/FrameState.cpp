/*
 * Hands out the program's one FrameState, created on first use.
 */
#include "workspace/FrameState.h"

FrameState& Frame()
{
    static FrameState state;
    return state;
}
