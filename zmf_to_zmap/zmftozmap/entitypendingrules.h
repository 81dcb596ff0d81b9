// Inert stand-ins for the conversions that the entity walk hands over to stages built elsewhere or later (lights, fog
// controllers, particle rope paths). Each answers "nothing": the block keeps its keys. When the stage's own operation exists, the walk calls it instead and the
// stand-in goes.
#pragma once

#include <plinth0/platform.h>

class CZMFtoZMAP;
class KeyValues;
struct ZmfEntityWalkState_t;

namespace ZmfEntityPending
{
// light, light_spot, light_directional, light_environment, env_global_light, ent_orra_lightinfo.
void ConvertLightEntity(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t& state, bool hidden);
// env_fog_controller.
void ConvertFogController(CZMFtoZMAP& conv, KeyValues* block);
// move_rope with the particle rope switch on.
void ConvertMoveRope(CZMFtoZMAP& conv, KeyValues* block);
} // namespace ZmfEntityPending
