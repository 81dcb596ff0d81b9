/*
 * Connects the particle system to the console: it registers references to the convars that steer
 * simulation, one convar of its own and two commands that list particles. Registration happens
 * while the static objects are initialised, from top to bottom. Afterwards
 * ReadParticleConVarSettings copies the current values into a plain struct, and the commands print
 * from whichever collection system was last set as the dump target.
 */
#include <particleslib/particlesconvars.h>

#include <appframework/convar.h>
#include <particleslib/newparticleeffect.h>
#include <particleslib/particlemgr.h>
#include <particleslib/particlenamedvalues.h>
#include <plinth0/convartypes.h>

#include <cstring>

namespace
{
// Start-up order: the channel, twelve references, the effect lock, cl_aggregate_particles, the two commands,
// cl_particle_batch_mode, particle_debug_creation_filter.
const LoggingChannelID_t s_Channel = ParticlesLibChannel();

struct Reference_t
{
	const char* m_pszName;
	int16 m_nType;
	ConVarHandle m_Handle;
};

Reference_t s_References[] = {
	{"cl_particle_fallback_base", EConVarType_Int32, {}},
	{"cl_particle_fallback_multiplier", EConVarType_Float32, {}},
	{"cl_particle_max_count", EConVarType_Int32, {}},
	{"cl_particle_retire_cost", EConVarType_Float32, {}},
	{"cl_particle_sim_fallback_base_multiplier", EConVarType_Float32, {}},
	{"cl_particle_sim_fallback_threshold_ms", EConVarType_Float32, {}},
	{"cl_particle_simulate", EConVarType_Bool, {}},
	{"r_freezeparticles", EConVarType_Bool, {}},
	{"r_limit_particle_job_duration", EConVarType_Bool, {}},
	{"r_particle_timescale", EConVarType_Float32, {}},
	{"r_threaded_particle_creation", EConVarType_Bool, {}},
	{"r_threaded_particles", EConVarType_Bool, {}},
	{"cl_aggregate_particles", EConVarType_Bool, {}},
	{"cl_particle_batch_mode", EConVarType_Int32, {}},
};
// Indexes into s_References, so both lists must keep the same order: R_TIMESCALE is 9, and entry 9
// is r_particle_timescale. A new entry in the middle also shifts the ranges given to
// RegisterReferences.
enum : int
{
	R_FALLBACK_BASE,
	R_FALLBACK_MULT,
	R_MAX_COUNT,
	R_RETIRE_COST,
	R_SIM_FALLBACK_BASE_MULT,
	R_SIM_FALLBACK_THRESHOLD,
	R_SIMULATE,
	R_FREEZE,
	R_LIMIT_JOB_DURATION,
	R_TIMESCALE,
	R_THREADED_CREATION,
	R_THREADED,
	R_AGGREGATE,
	R_BATCH_MODE,
};

// Both ends are included, so 0 to 11 registers twelve. The result is always true and exists so
// that a static bool can run the call during initialisation.
bool RegisterReferences(int first, int last)
{
	for (int i = first; i <= last; ++i)
		RegisterConVarReference(&s_References[i].m_Handle, s_References[i].m_pszName, s_References[i].m_nType);
	return true;
}

template <class T>
T Read(int index)
{
	// Without a value the result is zero or false. The copy takes sizeof(T) bytes unchecked, so T
	// must match the type given in s_References.
	const void* value = s_References[index].m_Handle.GetValuePtr(0);
	T out{};
	if (value)
		std::memcpy(&out, value, sizeof(T));
	return out;
}

// Not owned. It is null until SetParticleDumpTarget is called, and the commands then print
// nothing; it must be cleared before the system it points to is destroyed.
IParticleCollectionSystem* s_pDumpTarget = nullptr;

void DumpList(int argc, const char* const* argv)
{
	ParticlesDumpList(s_pDumpTarget, argc, argv);
}
void DumpSimList(int argc, const char* const* argv)
{
	ParticlesDumpSimList(s_pDumpTarget, argc, argv);
}

ConCommandHandle s_DumpListHandle;
ConCommandHandle s_DumpSimListHandle;
ConVarHandle s_DebugCreationFilter;

ConCommandCallbackInfo_t Callback(ParticleCommandFn_t fn)
{
	ConCommandCallbackInfo_t info;
	info.m_pCallback = reinterpret_cast<void*>(fn);
	return info;
}

// Statics in one source file are initialised in the order they are declared, so moving any of
// these declarations changes the start-up order.
const bool s_bFirstReferences = RegisterReferences(R_FALLBACK_BASE, R_THREADED);
// The lock is a function-local static, so code that runs earlier and asks for it still gets a
// constructed mutex.
std::recursive_mutex& s_EffectLock = GetParticleEffectLock();
const bool s_bAggregate = RegisterReferences(R_AGGREGATE, R_AGGREGATE);
const bool s_bCommands = [] {
	RegisterConCommand(&s_DumpListHandle, "cl_particles_dumplist", Callback(&DumpList),
		"Dump all new particles, optional name substring.", 1, {});
	RegisterConCommand(&s_DumpSimListHandle, "cl_particles_dumpsimlist", Callback(&DumpSimList),
		"Dump all simulating particles, optional name substring.", 1, {});
	return true;
}();
const bool s_bBatchMode = RegisterReferences(R_BATCH_MODE, R_BATCH_MODE);
const bool s_bFilter = [] {
	ConVarSetup_t setup;
	setup.m_eType = EConVarType_String;
	RegisterConVar(&s_DebugCreationFilter, "particle_debug_creation_filter", 0x2010, nullptr, setup);
	return true;
}();

void Dump(IParticleCollectionSystem* collections, int argc, const char* const* argv, int list)
{
	// argc includes the command name, so one argument makes it 2 and argv[1] the filter. With no
	// argument, or more than one, the filter is null.
	if (collections)
		collections->DumpParticleList(argc == 2 ? argv[1] : nullptr, list);
}
} // namespace

std::recursive_mutex& GetParticleEffectLock()
{
	static std::recursive_mutex s_Lock;
	return s_Lock;
}

void ParticlesDumpList(IParticleCollectionSystem* collections, int argc, const char* const* argv)
{
	Dump(collections, argc, argv, 0);
}

void ParticlesDumpSimList(IParticleCollectionSystem* collections, int argc, const char* const* argv)
{
	Dump(collections, argc, argv, 1);
}

void SetParticleDumpTarget(IParticleCollectionSystem* collections)
{
	s_pDumpTarget = collections;
}

ParticleSettings_t ReadParticleConVarSettings()
{
	// Each field read below is overwritten, so a convar without a value gives 0 or false, not the
	// struct's initial value.
	ParticleSettings_t s;
	s.m_nFallbackBase = Read<int32>(R_FALLBACK_BASE);
	s.m_flFallbackMultiplier = Read<float32>(R_FALLBACK_MULT);
	s.m_nMaxCount = Read<int32>(R_MAX_COUNT);
	s.m_flRetireCost = Read<float32>(R_RETIRE_COST);
	s.m_flSimFallbackBaseMultiplier = Read<float32>(R_SIM_FALLBACK_BASE_MULT);
	s.m_flSimFallbackThresholdMs = Read<float32>(R_SIM_FALLBACK_THRESHOLD);
	s.m_bSimulate = Read<bool>(R_SIMULATE);
	s.m_bFreeze = Read<bool>(R_FREEZE);
	s.m_bLimitJobDuration = Read<bool>(R_LIMIT_JOB_DURATION);
	s.m_flTimescale = Read<float32>(R_TIMESCALE);
	s.m_bThreadedCreation = Read<bool>(R_THREADED_CREATION);
	s.m_bThreaded = Read<bool>(R_THREADED);
	s.m_bAggregate = Read<bool>(R_AGGREGATE);
	s.m_nBatchMode = Read<int32>(R_BATCH_MODE);
	return s;
}
