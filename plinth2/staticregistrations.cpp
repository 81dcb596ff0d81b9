/*
 * Builds process-wide values while static objects are being constructed and hands them out through
 * plain getters. Logging channels, console variables, a byte-to-float table, the processor feature
 * word and the activity name table are set up in the order they are defined here. The random
 * tables and the random stream are kept per thread, so their getters answer for the calling
 * thread. A getter for a process-wide value is meaningful once the initialisers of this
 * translation unit have run.
 */
#include <plinth2/staticregistrations.h>

#include <appframework/activitynamesymbols.h>
#include <appframework/bitexpandtables.h>
#include <plinth0/convartypes.h>
#include <plinth0/icvar.h>
#include <plinth0/uniformrandomstream.h>

#include <cpuid.h>
#include <cstring>
#include <vector>

namespace
{
// Handed to the LightMapper registration as a callback; DualHull passes null in its place and gets
// no tag from here.
void AddMapBuilderTag(LoggingChannelID_t channel)
{
	LoggingSystem_AddTagToChannel(channel, "MapBuilder");
}

const LoggingChannelID_t s_LightMapperChannel =
    LoggingSystem_RegisterLoggingChannel("LightMapper", AddMapBuilderTag, 0, 2, Color());
const LoggingChannelID_t s_DualHullChannel =
    LoggingSystem_RegisterLoggingChannel("DualHull", nullptr, 0, 2, Color(0x80, 0xFF, 0x80, 0xFF));

// T must be the C++ type that matches the variable type, because just its raw bytes are stored:
// 0.02f goes in as a four-byte float for Float32. The static_assert rejects a type too large for
// the default buffer.
template <typename T> ConVarSetup_t MakeSetup(EConVarType type, T defaultValue)
{
	ConVarSetup_t setup;
	setup.m_eType = type;
	setup.m_bHasDefault = true;
	static_assert(sizeof(T) <= sizeof(setup.m_DefaultValue));
	std::memcpy(setup.m_DefaultValue, &defaultValue, sizeof(T));
	return setup;
}

constexpr uint64 kHullConVarFlags = 0x2000;

// Registration receives the address of each handle, so the object must stay where it is; it lives
// as one static instance.
struct HullConVars_t
{
	ConVarHandle m_EdgeMergeTan;
	ConVarHandle m_FaceIslandMergeDisp;
	ConVarHandle m_FaceIslandMergeTan;
	ConVarHandle m_Version;
	ConVarHandle m_ParticleMaxDetailLevel;

	HullConVars_t()
	{
		RegisterConVar(&m_EdgeMergeTan, "hullivr_edge_merge_tan", kHullConVarFlags,
		               "Should we try to straighten two faces connected to this edge? (tangent)",
		               MakeSetup(EConVarType_Float32, 0.02f));
		RegisterConVar(&m_FaceIslandMergeDisp, "hullivr_faceisland_merge_disp", kHullConVarFlags,
		               "Should we straighten face island if the displacement is this much? (inches)",
		               MakeSetup(EConVarType_Float32, 0.0f));
		RegisterConVar(&m_FaceIslandMergeTan, "hullivr_faceisland_merge_tan", kHullConVarFlags,
		               "Should we try to straighten an island of faces deviating from their average normal "
		               "(tangent)?",
		               MakeSetup(EConVarType_Float32, 0.04f));
		RegisterConVar(&m_Version, "hullivr_version", kHullConVarFlags, nullptr, MakeSetup(EConVarType_Int32, 3));
		// This refers to a variable by name and type; no flags, help text or default are given for
		// it here.
		RegisterConVarReference(&m_ParticleMaxDetailLevel, "r_particle_max_detail_level", EConVarType_Int32);
	}
};
HullConVars_t s_HullConVars;

struct ByteToUnitTable_t
{
	float32 m_Values[256];
	ByteToUnitTable_t()
	{
		// The division is done in double and then rounded to float32: 0 gives 0.0, 51 gives about
		// 0.2 and 255 gives exactly 1.0.
		for (int i = 0; i < 256; ++i)
			m_Values[i] = float32(double(i) / 255.0);
	}
};
const ByteToUnitTable_t s_ByteToUnit;

const uint8 s_BitExpandResult = uint8(BuildBitExpandTables());

// Returns the ECX word of CPUID leaf 1. An unsupported leaf gives 0, which a caller cannot tell
// from a processor with none of those feature bits.
uint32 ReadProcessorFeatures()
{
	unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
	if (!__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx))
		return 0;
	return ecx;
}
const uint32 s_ProcessorFeatures = ReadProcessorFeatures();

// The activity helpers' name table is made at start-up, before any model is read.
const bool s_ActivitySymbolsReady = (ActivityNameSymbols(), true);
// The activity unit's two lists; only their release at exit matters here.
std::vector<int> s_ActivityWeights;
std::vector<int> s_ActivityModifiers;

template <int Width> ThreadRandomTable_t<Width> MakeThreadRandomTable()
{
	ThreadRandomTable_t<Width> table;
	uint32 x = 0x12345678u;
	for (int entry = 0; entry < table.kEntries; ++entry)
	{
		for (int lane = 0; lane < Width; ++lane)
		{
			// The top 16 bits become a fraction in [0, 1): the first x, 0x12345678, gives 0x1234 =
			// 4660, and 4660 / 65536 is about 0.0711. The step that follows wraps modulo 2^32.
			table.m_Entries[entry][lane] = float32(x >> 16) / 65536.0f;
			x = (x + 1u) * 0xBB40E62Du;
		}
	}
	table.m_nCursorA = 24;
	table.m_nCursorB = 55;
	return table;
}

thread_local const ThreadRandomTable_t<1> t_RandomTable1 = MakeThreadRandomTable<1>();
thread_local const ThreadRandomTable_t<4> t_RandomTable4 = MakeThreadRandomTable<4>();
thread_local const ThreadRandomTable_t<8> t_RandomTable8 = MakeThreadRandomTable<8>();
thread_local CUniformRandomStreamImpl t_RandomStream(0x12345678);
} // namespace

LoggingChannelID_t GetLightMapperChannel()
{
	return s_LightMapperChannel;
}
LoggingChannelID_t GetDualHullChannel()
{
	return s_DualHullChannel;
}
ConVarHandle& GetHullEdgeMergeTanConVar()
{
	return s_HullConVars.m_EdgeMergeTan;
}
ConVarHandle& GetHullFaceIslandMergeDispConVar()
{
	return s_HullConVars.m_FaceIslandMergeDisp;
}
ConVarHandle& GetHullFaceIslandMergeTanConVar()
{
	return s_HullConVars.m_FaceIslandMergeTan;
}
ConVarHandle& GetHullVersionConVar()
{
	return s_HullConVars.m_Version;
}
ConVarHandle& GetParticleMaxDetailLevelConVar()
{
	return s_HullConVars.m_ParticleMaxDetailLevel;
}
const float32* GetByteToUnitTable()
{
	return s_ByteToUnit.m_Values;
}
uint8 GetStartupBitExpandResult()
{
	return s_BitExpandResult;
}
uint32 GetStartupProcessorFeatures()
{
	return s_ProcessorFeatures;
}
const ThreadRandomTable_t<1>& GetThreadRandomTable1()
{
	return t_RandomTable1;
}
const ThreadRandomTable_t<4>& GetThreadRandomTable4()
{
	return t_RandomTable4;
}
const ThreadRandomTable_t<8>& GetThreadRandomTable8()
{
	return t_RandomTable8;
}
// The stream belongs to the calling thread and starts from the same fixed seed in each one; the
// reference must not be used after that thread has ended.
CUniformRandomStreamImpl& GetThreadRandomStream()
{
	return t_RandomStream;
}
