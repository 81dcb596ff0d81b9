// Inert stand-in for the conversion that the entity walk hands over to a stage built later (particle rope paths): it
// answers "nothing", the block keeps its keys. When the stage's own operation exists, the walk calls it instead and the
// stand-in goes.
#pragma once

#include <plinth0/platform.h>

class CZMFtoZMAP;
class KeyValues;
struct ZmfEntityWalkState_t;

namespace ZmfEntityPending
{
// move_rope with the particle rope switch on.
void ConvertMoveRope(CZMFtoZMAP& conv, KeyValues* block);
} // namespace ZmfEntityPending
