// The document library's console variables, registered before main and read through these handles.
#pragma once

#include <appframework/convar.h>

struct MapDocConVar_t
{
	const char* m_pName;
	int16 m_nType;
	// The default in the type's in-memory form (bool, int32 or float32).
	union
	{
		bool m_bBool;
		int32 m_nInt;
		float32 m_flFloat;
	} m_Default;
	uint64 m_nFlags;
	const char* m_pHelp;
	ConVarHandle* m_pHandle;
	// Run by the store when the variable's value is set; null for all but one.
	FnConVarChangeCallback_t m_pfnChanged;
};

// The 32 variables in registration order.
const MapDocConVar_t* GetMapDocConVars(int* count);

extern ConVarHandle dravik_draw_bounds;
extern ConVarHandle dravik_world_trace_multisample;
extern ConVarHandle dravik_world_trace_pack_rays;
extern ConVarHandle dravik_draw_dirty_bounds;
extern ConVarHandle dravik_orra_path_width;
extern ConVarHandle dravik_vis_opacity;
extern ConVarHandle dravik_parallel_terrain_update;
extern ConVarHandle dravik_raytrace_debug_draw;
extern ConVarHandle dravik_show_light_truncation_error;
// Edge loops trimmed to a selection cut away the gap with the most edges (true) or the longest one (false).
extern ConVarHandle dravik_use_minimum_element_count_for_loop;
// A selected model shows its skeleton; models show their ray-trace triangles.
extern ConVarHandle dravik_draw_model_skeleton;
extern ConVarHandle dravik_draw_model_raytrace_data;
// Acoustic probes show their sphere helper even while unselected.
extern ConVarHandle snd_calderaudio_dravik_probes_always_render;

// Reads of the value (slot -1); before registration they read zero.
bool ReadMapDocConVarBool(const ConVarHandle& handle);
int32 ReadMapDocConVarInt(const ConVarHandle& handle);
float32 ReadMapDocConVarFloat(const ConVarHandle& handle);
