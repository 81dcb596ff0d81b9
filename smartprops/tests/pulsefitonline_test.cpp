// The Fit on Line computation of smart-prop graphs: which outflows fill the line, their lengths and positions.
#include <gtest/gtest.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulsefitonline.h>

#include <cmath>
#include <vector>

namespace
{
SmartPropLineOutflow_t Piece(float length, bool allowScale = false, float minLength = 1.0f, float maxLength = 1.0f)
{
	SmartPropLineOutflow_t o;
	o.m_bHasLength = true;
	o.m_flLength = length;
	o.m_bAllowScale = allowScale;
	o.m_flMinLength = minLength;
	o.m_flMaxLength = maxLength;
	return o;
}

SmartPropLineOutflow_t Cap(bool start, bool end)
{
	SmartPropLineOutflow_t o;
	o.m_bHasEndCap = true;
	o.m_bStart = start;
	o.m_bEnd = end;
	return o;
}

struct Fit_t
{
	Fit_t(const std::vector<SmartPropLineOutflow_t>& outflows, int32 pickMode, int32 scaleMode, float lineLength)
		: m_Context(nullptr, nullptr, &m_Parts)
	{
		m_Context.PushElementId(1);
		FitSmartPropLineOutflows(m_Context.GetRandomizer(), outflows.data(), int32(outflows.size()), pickMode, scaleMode,
			lineLength, Vector{0.0f, 0.0f, 0.0f}, Vector{lineLength > 0.0f ? 1.0f : 0.0f, 0.0f, 0.0f}, m_Entries);
	}
	std::vector<int32> Outflows() const
	{
		std::vector<int32> v;
		for (const SmartPropLineEntry_t& e : m_Entries)
			v.push_back(e.m_nOutflow);
		return v;
	}
	CSmartPropPartSet m_Parts;
	CSmartPropEvaluationContext m_Context;
	CUtlVector<SmartPropLineEntry_t> m_Entries;
};
} // namespace

TEST(SmartPropPulseFitOnLine, PiecesOfFortyAndThirty)
{
	{
		Fit_t fit({Piece(40.0f), Piece(30.0f)}, PICK_MODE_LARGEST_FIRST, SCALE_MODE_NONE, 100.0f);
		EXPECT_EQ(fit.Outflows(), (std::vector<int32>{0, 0}));
		ASSERT_EQ(fit.m_Entries.Count(), 2);
		EXPECT_FLOAT_EQ(fit.m_Entries[1].m_vPosition.x, 40.0f);
		EXPECT_FLOAT_EQ(fit.m_Entries[1].m_flPathParameter, 0.4f);
		EXPECT_FLOAT_EQ(fit.m_Entries[1].m_flLinearScale, 1.0f);
	}
	{
		// The 40-piece may range over [30, 60]: the last one grows to fill the line.
		Fit_t fit({Piece(40.0f, true, 30.0f, 60.0f), Piece(30.0f)}, PICK_MODE_LARGEST_FIRST, SCALE_MODE_SCALE_END_TO_FIT, 100.0f);
		ASSERT_EQ(fit.m_Entries.Count(), 2);
		EXPECT_FLOAT_EQ(fit.m_Entries[0].m_flAssignedLength, 40.0f);
		EXPECT_FLOAT_EQ(fit.m_Entries[1].m_flAssignedLength, 60.0f);
		EXPECT_FLOAT_EQ(fit.m_Entries[1].m_flLinearScale, 1.5f);
	}
	{
		// Just over the line but within the tolerance of 100 / 1024.
		Fit_t fit({Piece(100.05f)}, PICK_MODE_LARGEST_FIRST, SCALE_MODE_NONE, 100.0f);
		EXPECT_EQ(fit.Outflows(), (std::vector<int32>{0}));
	}
}

TEST(SmartPropPulseFitOnLine, CapsAndOrder)
{
	{
		// One outflow serves as both caps; the start cap comes first and the end cap last.
		Fit_t fit({Cap(true, true), Piece(25.0f)}, PICK_MODE_LARGEST_FIRST, SCALE_MODE_NONE, 50.0f);
		EXPECT_EQ(fit.Outflows(), (std::vector<int32>{0, 1, 1, 0}));
		EXPECT_EQ(fit.m_Entries[0].m_nKind, 0);
		EXPECT_EQ(fit.m_Entries[3].m_nKind, 1);
	}
	{
		// Every passing outflow in order, overflowing the line, caps ignored.
		std::vector<SmartPropLineOutflow_t> outflows = {Piece(80.0f), Cap(true, false), Piece(80.0f)};
		outflows[2].m_bRequirementsMet = false;
		Fit_t fit(outflows, PICK_MODE_ALL_IN_ORDER, SCALE_MODE_NONE, 100.0f);
		EXPECT_EQ(fit.Outflows(), (std::vector<int32>{0, 1}));
		EXPECT_EQ(fit.m_Entries[1].m_nKind, 2);
	}
	{
		// A middle piece too short to count is never chosen.
		Fit_t fit({Piece(0.0f), Piece(1e-9f)}, PICK_MODE_LARGEST_FIRST, SCALE_MODE_NONE, 10.0f);
		EXPECT_TRUE(fit.m_Entries.IsEmpty());
	}
}

TEST(SmartPropPulseFitOnLine, LengthZeroGivesFiniteLayoutValues)
{
	// A line whose ends meet, and an entry of natural length 0 (a cap without length): path parameter 0 and linear
	// scale 1, never an infinity or NaN.
	Fit_t fit({Cap(true, true), Piece(5.0f)}, PICK_MODE_LARGEST_FIRST, SCALE_MODE_NONE, 0.0f);
	ASSERT_EQ(fit.m_Entries.Count(), 2); // the caps fit within the tolerance, no middle piece
	for (const SmartPropLineEntry_t& e : fit.m_Entries)
	{
		EXPECT_EQ(e.m_flPathParameter, 0.0f);
		EXPECT_EQ(e.m_flLinearScale, 1.0f);
	}
	Fit_t all({Piece(0.0f), Piece(4.0f)}, PICK_MODE_ALL_IN_ORDER, SCALE_MODE_NONE, 0.0f);
	ASSERT_EQ(all.m_Entries.Count(), 2);
	for (const SmartPropLineEntry_t& e : all.m_Entries)
	{
		EXPECT_TRUE(std::isfinite(e.m_flPathParameter));
		EXPECT_TRUE(std::isfinite(e.m_flLinearScale));
	}
	EXPECT_EQ(all.m_Entries[1].m_flPathParameter, 0.0f);
	EXPECT_EQ(all.m_Entries[0].m_flLinearScale, 1.0f);
}

TEST(SmartPropPulseFitOnLine, RandomPicksRepeatForTheSamePath)
{
	Fit_t a({Piece(10.0f), Piece(20.0f), Piece(5.0f)}, PICK_MODE_RANDOM, SCALE_MODE_NONE, 200.0f);
	Fit_t b({Piece(10.0f), Piece(20.0f), Piece(5.0f)}, PICK_MODE_RANDOM, SCALE_MODE_NONE, 200.0f);
	EXPECT_EQ(a.Outflows(), b.Outflows());
	std::vector<int32> seen(3, 0);
	for (int32 o : a.Outflows())
		++seen[size_t(o)];
	EXPECT_GT(seen[0] + seen[1] + seen[2], 7); // at least 200 / 20 pieces
	EXPECT_LT(a.m_Entries.Count(), 1000);
}
