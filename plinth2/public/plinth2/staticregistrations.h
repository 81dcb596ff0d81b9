// What the light-mapping, hull-building, model-activity and particle-binding units register before main: their
// logging channels and console variables, and the start-up tables they fill.
#pragma once

#include <appframework/convar.h>
#include <plinth0/logging.h>
#include <plinth0/platform.h>

class CUniformRandomStreamImpl;

LoggingChannelID_t GetLightMapperChannel();
LoggingChannelID_t GetDualHullChannel();

// The hull builder's variables and the particle unit's reference, queued until the variable store connects.
ConVarHandle& GetHullEdgeMergeTanConVar();
ConVarHandle& GetHullFaceIslandMergeDispConVar();
ConVarHandle& GetHullFaceIslandMergeTanConVar();
ConVarHandle& GetHullVersionConVar();
ConVarHandle& GetParticleMaxDetailLevelConVar();

// Entry i = i / 255.
const float32* GetByteToUnitTable();
// What the bit-expansion table builder returned at start-up (its low byte).
uint8 GetStartupBitExpandResult();
// ECX of processor-information leaf 1.
uint32 GetStartupProcessorFeatures();

// Per-thread lagged-Fibonacci tables (lags 24 and 55) over x0 = 0x12345678, x(k+1) = (x(k) + 1) * 0xBB40E62D,
// each value (x(k) >> 16) / 65536: Width consecutive values per entry.
template <int Width> struct ThreadRandomTable_t
{
	static constexpr int kEntries = 55;
	float32 m_Entries[kEntries][Width];
	int32 m_nCursorA; // entry 24, counted from 1
	int32 m_nCursorB; // entry 55, counted from 1
};
const ThreadRandomTable_t<1>& GetThreadRandomTable1();
const ThreadRandomTable_t<4>& GetThreadRandomTable4();
const ThreadRandomTable_t<8>& GetThreadRandomTable8();
// The fourth per-thread generator: the math library's stream seeded with 0x12345678.
CUniformRandomStreamImpl& GetThreadRandomStream();
