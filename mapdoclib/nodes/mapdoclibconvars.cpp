/*
 * Keeps the document library's console variables in one table and registers them during static
 * initialisation. Each row ties a name, type, default, flags and help text to the address of a
 * handle defined above the table, and registration is given that address. Callers then read values
 * by passing a handle to one of the three ReadMapDocConVar functions, which share a template that
 * copies raw bytes from the handle's storage. The ray-trace debug variable also has a handler that
 * passes its new value on to the debug drawings. A new variable needs both a handle and a row.
 */
#include <mapdoclib/nodes/mapdoclibconvars.h>

#include <mapdoclib/entities/debugdrawraytrace.h>

#include <cstring>


// Handles marked static can be named only in this file, though GetMapDocConVars still gives out
// their addresses through m_pHandle. All handles stand above s_bRegistered because objects in one
// file are initialised in order of definition: a handle defined below it, if its constructor runs
// at start-up, would be constructed after registration had already used it.
static ConVarHandle dravik_gridnav_always_update;
static ConVarHandle dravik_gridnav_preview_radius;
static ConVarHandle dravik_gridnav_show_creature_blocking;
static ConVarHandle dravik_gridnav_show_hero_blocking;
static ConVarHandle dravik_gridnav_show_impassable;
static ConVarHandle dravik_gridnav_show_obstructions;
static ConVarHandle dravik_gridnav_show_ward_blocking;
// Without static the handle has external linkage, so another file can declare it and pass it to
// the matching ReadMapDocConVar function.
ConVarHandle dravik_draw_bounds;
ConVarHandle dravik_world_trace_multisample;
ConVarHandle dravik_world_trace_pack_rays;
ConVarHandle dravik_draw_dirty_bounds;
static ConVarHandle dravik_orra_path_falloff;
static ConVarHandle dravik_orra_path_fixup;
static ConVarHandle dravik_orra_path_opacity;
static ConVarHandle dravik_orra_path_sharpness;
static ConVarHandle dravik_orra_path_use_material_settings;
ConVarHandle dravik_orra_path_width;
static ConVarHandle dravik_render_model_bounding_spheres;
ConVarHandle dravik_show_light_truncation_error;
static ConVarHandle dravik_face_debug_info;
// The only variable here whose row names a change handler.
ConVarHandle dravik_raytrace_debug_draw;
static ConVarHandle dravik_bevel_leave_edges;
ConVarHandle dravik_use_minimum_element_count_for_loop;
static ConVarHandle dravik_isosurface_subtract;
static ConVarHandle dravik_tile_border_size;
ConVarHandle dravik_draw_model_raytrace_data;
ConVarHandle dravik_draw_model_skeleton;
ConVarHandle dravik_parallel_terrain_update;
ConVarHandle dravik_vis_opacity;
ConVarHandle snd_calderaudio_dravik_probes_always_render;
static ConVarHandle dravik_overlay_draw_projection_triangles;
static ConVarHandle dravik_draw_overlay_triangles_in_box;

// Every ray-trace debug drawing follows the variable: shown while it is not 0, and drawn again.
static void OnRayTraceDebugDrawChanged(int32 /*id*/, ConVarData* /*data*/)
{
	// Both arguments are ignored and the value is read back through the handle, so the variable's
	// row must keep this handle together with the Int32 type that ReadMapDocConVarInt copies.
	CDebugDrawRayTracingEnvironment::OnConVarChanged(ReadMapDocConVarInt(dravik_raytrace_debug_draw));
}

// clang-format off
static MapDocConVar_t s_ConVars[] = {
	{"dravik_gridnav_always_update", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_gridnav_always_update, nullptr},
	{"dravik_gridnav_preview_radius", EConVarType_Int32, {.m_nInt = 15}, 0, nullptr, &dravik_gridnav_preview_radius, nullptr},
	{"dravik_gridnav_show_creature_blocking", EConVarType_Bool, {.m_bBool = true}, 0, nullptr, &dravik_gridnav_show_creature_blocking, nullptr},
	{"dravik_gridnav_show_hero_blocking", EConVarType_Bool, {.m_bBool = true}, 0, nullptr, &dravik_gridnav_show_hero_blocking, nullptr},
	{"dravik_gridnav_show_impassable", EConVarType_Bool, {.m_bBool = true}, 0, nullptr, &dravik_gridnav_show_impassable, nullptr},
	{"dravik_gridnav_show_obstructions", EConVarType_Bool, {.m_bBool = true}, 0, nullptr, &dravik_gridnav_show_obstructions, nullptr},
	{"dravik_gridnav_show_ward_blocking", EConVarType_Bool, {.m_bBool = true}, 0, nullptr, &dravik_gridnav_show_ward_blocking, nullptr},
	{"dravik_draw_bounds", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_draw_bounds, nullptr},
	{"dravik_world_trace_multisample", EConVarType_Bool, {.m_bBool = true}, 0, nullptr, &dravik_world_trace_multisample, nullptr},
	{"dravik_world_trace_pack_rays", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_world_trace_pack_rays, nullptr},
	{"dravik_draw_dirty_bounds", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_draw_dirty_bounds, nullptr},
	{"dravik_orra_path_falloff", EConVarType_Float32, {.m_flFloat = 1.0f}, 0, nullptr, &dravik_orra_path_falloff, nullptr},
	{"dravik_orra_path_fixup", EConVarType_Bool, {.m_bBool = true}, 0, nullptr, &dravik_orra_path_fixup, nullptr},
	{"dravik_orra_path_opacity", EConVarType_Float32, {.m_flFloat = 0.0f}, 0, nullptr, &dravik_orra_path_opacity, nullptr},
	{"dravik_orra_path_sharpness", EConVarType_Float32, {.m_flFloat = 0.5f}, 0, nullptr, &dravik_orra_path_sharpness, nullptr},
	{"dravik_orra_path_use_material_settings", EConVarType_Bool, {.m_bBool = true}, 0, nullptr, &dravik_orra_path_use_material_settings, nullptr},
	{"dravik_orra_path_width", EConVarType_Float32, {.m_flFloat = 150.0f}, 0, nullptr, &dravik_orra_path_width, nullptr},
	{"dravik_render_model_bounding_spheres", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_render_model_bounding_spheres, nullptr},
	{"dravik_show_light_truncation_error", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_show_light_truncation_error, nullptr},
	{"dravik_face_debug_info", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_face_debug_info, nullptr},
	{"dravik_raytrace_debug_draw", EConVarType_Int32, {.m_nInt = 0}, 0, "Draw ray tracing environment debug visualization in Dravik", &dravik_raytrace_debug_draw, OnRayTraceDebugDrawChanged},
	{"dravik_bevel_leave_edges", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_bevel_leave_edges, nullptr},
	{"dravik_use_minimum_element_count_for_loop", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_use_minimum_element_count_for_loop, nullptr},
	{"dravik_isosurface_subtract", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_isosurface_subtract, nullptr},
	{"dravik_tile_border_size", EConVarType_Float32, {.m_flFloat = 16.0f}, 0, nullptr, &dravik_tile_border_size, nullptr},
	{"dravik_draw_model_raytrace_data", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_draw_model_raytrace_data, nullptr},
	{"dravik_draw_model_skeleton", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_draw_model_skeleton, nullptr},
	{"dravik_parallel_terrain_update", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_parallel_terrain_update, nullptr},
	{"dravik_vis_opacity", EConVarType_Int32, {.m_nInt = 32}, 0, nullptr, &dravik_vis_opacity, nullptr},
	{"snd_calderaudio_dravik_probes_always_render", EConVarType_Bool, {.m_bBool = true}, 0x80, "Render Calder Audio Probes even when probes are unselected.", &snd_calderaudio_dravik_probes_always_render, nullptr},
	{"dravik_overlay_draw_projection_triangles", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_overlay_draw_projection_triangles, nullptr},
	{"dravik_draw_overlay_triangles_in_box", EConVarType_Bool, {.m_bBool = false}, 0, nullptr, &dravik_draw_overlay_triangles_in_box, nullptr},
};
// clang-format on

namespace
{
ConVarSetup_t MakeSetup(const MapDocConVar_t& var)
{
	ConVarSetup_t setup;
	setup.m_eType = var.m_nType;
	// Set for every row, since a default of false or 0, as in dravik_raytrace_debug_draw, is still
	// a default.
	setup.m_bHasDefault = true;
	// The bytes of m_Default are copied as they lie, whichever member the row filled, and m_eType
	// says how to read them: the float 150 for dravik_orra_path_width, the integer 32 for
	// dravik_vis_opacity.
	std::memcpy(setup.m_DefaultValue, &var.m_Default, sizeof(var.m_Default));
	// The function pointer travels as a 64-bit integer in the first handler slot; a row without a
	// handler puts 0 there.
	setup.m_Handlers[0] = reinterpret_cast<uint64>(var.m_pfnChanged);
	return setup;
}

// The flag's value carries nothing; initialising it is what makes the loop run without a call from
// elsewhere. Static initialisers in other files have no fixed order against this one, so they
// can't count on the variables being registered.
const bool s_bRegistered = [] {
	for (MapDocConVar_t& var : s_ConVars)
		RegisterConVar(var.m_pHandle, var.m_pName, var.m_nFlags, var.m_pHelp, MakeSetup(var));
	return true;
}();

// T must have the size and meaning of the type in the variable's row, because sizeof(T) bytes are
// copied without looking at that type. Reading a Bool row as int32 would take in three bytes
// beyond the flag.
template <typename T>
T Read(const ConVarHandle& handle)
{
	// A handle that yields no value pointer gives false or zero, not the default from the table:
	// dravik_orra_path_width would read as 0, not 150.
	T out{};
	if (const void* value = handle.GetValuePtr(-1))
		std::memcpy(&out, value, sizeof(T));
	return out;
}
} // namespace

// The count, 32 as the table stands, comes from the array's size and so follows added rows. The
// count pointer is written unconditionally and must not be null. The returned table is the live
// static one, so the caller must not free it.
const MapDocConVar_t* GetMapDocConVars(int* count)
{
	*count = static_cast<int>(sizeof(s_ConVars) / sizeof(s_ConVars[0]));
	return s_ConVars;
}

// For handles whose row says EConVarType_Bool.
bool ReadMapDocConVarBool(const ConVarHandle& handle)
{
	return Read<bool>(handle);
}

// For EConVarType_Int32 rows, such as dravik_gridnav_preview_radius.
int32 ReadMapDocConVarInt(const ConVarHandle& handle)
{
	return Read<int32>(handle);
}

// For EConVarType_Float32 rows, such as dravik_tile_border_size.
float32 ReadMapDocConVarFloat(const ConVarHandle& handle)
{
	return Read<float32>(handle);
}
