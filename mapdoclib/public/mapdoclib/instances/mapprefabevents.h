// The document event that prefabs post when what the map compiles into changes (a target map path, loading at run
// time, a prefab entering or leaving a world).
#pragma once

#include <toolutils2/tooleventdispatcher.h>

struct EventMapTopologyChanged_t
{
	DECLARE_TOOL_EVENT(EventMapTopologyChanged_t)
};
