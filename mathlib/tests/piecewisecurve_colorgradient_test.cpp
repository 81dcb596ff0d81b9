#include <mathlib/colorgradient.h>
#include <mathlib/piecewisecurve.h>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/utlstring.h>

namespace
{
CPiecewiseCurve MakeCurve(std::initializer_list<PiecewiseCurvePoint_t> points, int32 in, int32 out)
{
	CPiecewiseCurve c;
	for (const PiecewiseCurvePoint_t& p : points)
	{
		c.m_spline.AddToTail(p);
		c.m_tangents.AddToTail(PiecewiseCurveTangents_t{in, out});
	}
	c.m_vDomainMins = {0.0f, -100.0f};
	c.m_vDomainMaxs = {1.0f, 100.0f};
	c.ComputeSlopes();
	return c;
}

// Through the text encoding and back, so the round trip covers what reaches a file.
KeyValues3 ThroughText(const KeyValues3& value)
{
	CUtlString text, error;
	EXPECT_TRUE(SaveKV3Text_NoHeader(&value, &error, &text)) << error.Get();
	KeyValues3 back;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&back, &error, text.Get())) << error.Get() << "\n" << text.Get();
	return back;
}
} // namespace

TEST(PiecewiseCurve, EmptyAndSinglePointCurvesClampTheInput)
{
	CPiecewiseCurve empty;
	EXPECT_EQ(empty.Evaluate(5.0f), 0.0f); // default domain is (0, 0)
	empty.m_vDomainMins = {0, -1};
	empty.m_vDomainMaxs = {0, 2};
	EXPECT_EQ(empty.Evaluate(1.5f), 1.5f);
	EXPECT_EQ(empty.Evaluate(7.0f), 2.0f);
	EXPECT_EQ(empty.Evaluate(-7.0f), -1.0f);
	empty.m_vDomainMins = {0, 3};
	empty.m_vDomainMaxs = {0, 1};
	EXPECT_EQ(empty.Evaluate(2.0f), 1.0f); // inverted range: the maximum wins
}

TEST(PiecewiseCurve, SlopesFromTangentModes)
{
	// (0,0) (1,1) linear: straight line, outer slopes 0.
	CPiecewiseCurve line = MakeCurve({{0, 0}, {1, 1}}, CURVE_TANGENT_LINEAR, CURVE_TANGENT_LINEAR);
	EXPECT_EQ(line.m_spline[0].m_flSlopeIncoming, 0.0f);
	EXPECT_EQ(line.m_spline[0].m_flSlopeOutgoing, 1.0f);
	EXPECT_EQ(line.m_spline[1].m_flSlopeIncoming, 1.0f);
	EXPECT_EQ(line.m_spline[1].m_flSlopeOutgoing, 0.0f);
	for (float x : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
		EXPECT_FLOAT_EQ(line.Evaluate(x), x);
	EXPECT_EQ(line.Evaluate(-3.0f), 0.0f); // held outside the keys
	EXPECT_EQ(line.Evaluate(3.0f), 1.0f);

	// Spline: (0,0) (1,2) (3,0): centred slope at the middle (0-0)/(3-0) = 0, ends take their segment.
	CPiecewiseCurve spline = MakeCurve({{0, 0}, {1, 2}, {3, 0}}, CURVE_TANGENT_SPLINE, CURVE_TANGENT_SPLINE);
	EXPECT_EQ(spline.m_spline[0].m_flSlopeOutgoing, 2.0f);
	EXPECT_EQ(spline.m_spline[1].m_flSlopeIncoming, 0.0f);
	EXPECT_EQ(spline.m_spline[2].m_flSlopeIncoming, -1.0f);
	EXPECT_EQ(spline.Evaluate(1.0f), 2.0f); // exactly on an interior key
	// Segment 0..1, t = 0.5, m0 = 2, m1 = 0, dx = 1, dy = 2:
	// y = 0.5*(2 + 0.5*(6 - 4 + 0.5*(2 - 4))) = 0.5*(2 + 0.5*1) = 1.25
	EXPECT_FLOAT_EQ(spline.Evaluate(0.5f), 1.25f);

	// Sine on a rising segment of width 2: out = 1.60305 / 2, in = -0.0413377 / 2.
	CPiecewiseCurve sine = MakeCurve({{0, 0}, {2, 1}}, CURVE_TANGENT_SINE, CURVE_TANGENT_SINE);
	EXPECT_FLOAT_EQ(sine.m_spline[0].m_flSlopeOutgoing, 1.60305f / 2.0f);
	EXPECT_FLOAT_EQ(sine.m_spline[1].m_flSlopeIncoming, -0.0413377f / 2.0f);
	// First point has no left segment: dxL = 0, dyL = 0 gives -1.60305 itself.
	EXPECT_FLOAT_EQ(sine.m_spline[0].m_flSlopeIncoming, -1.60305f);
	EXPECT_FLOAT_EQ(sine.m_spline[1].m_flSlopeOutgoing, 0.0413377f);

	// Free keeps, Mirror copies in step order.
	CPiecewiseCurve c;
	c.m_spline.AddToTail({0, 0, 5.0f, 7.0f});
	c.m_spline.AddToTail({1, 1, 3.0f, 4.0f});
	c.m_tangents.AddToTail({CURVE_TANGENT_MIRROR, CURVE_TANGENT_FREE});
	c.m_tangents.AddToTail({CURVE_TANGENT_FREE, CURVE_TANGENT_MIRROR});
	c.ComputeSlopes();
	EXPECT_EQ(c.m_spline[0].m_flSlopeIncoming, 7.0f);
	EXPECT_EQ(c.m_spline[0].m_flSlopeOutgoing, 7.0f);
	EXPECT_EQ(c.m_spline[1].m_flSlopeIncoming, 3.0f);
	EXPECT_EQ(c.m_spline[1].m_flSlopeOutgoing, 3.0f);
	c.m_tangents[0] = {CURVE_TANGENT_MIRROR, CURVE_TANGENT_MIRROR};
	c.ComputeSlopes();
	EXPECT_EQ(c.m_spline[0].m_flSlopeIncoming, 0.0f);
	EXPECT_EQ(c.m_spline[0].m_flSlopeOutgoing, 0.0f);
}

TEST(PiecewiseCurve, NormalizeStaircaseAndTruncate)
{
	CPiecewiseCurve c;
	for (int i = 0; i < 3; ++i)
		c.m_spline.AddToTail({5.0f, float(i)});
	c.m_tangents.AddToTail({});
	c.m_tangents.AddToTail({});
	c.m_tangents.AddToTail({});
	c.NormalizePoints();
	EXPECT_EQ(c.m_spline[1].x, 5.0f + 0.0001f);
	EXPECT_EQ(c.m_spline[2].x, (5.0f + 0.0001f) + 0.0001f);
	c.m_tangents.RemoveMultipleFromTail(1);
	c.NormalizePoints();
	EXPECT_EQ(c.m_spline.Count(), 2);
	EXPECT_EQ(c.m_tangents.Count(), 2);
}

// Far from the origin a step of 0.0001 rounds away; equal keys there must still end up apart, or the slopes divide
// by a zero width and the curve answers NaN at its own keys.
TEST(PiecewiseCurve, EqualKeysFarFromTheOriginStayApart)
{
	struct Case
	{
		float x;
		int32 mode;
	};
	const Case cases[] = {
	    {3000.0f, CURVE_TANGENT_LINEAR},   {3000.0f, CURVE_TANGENT_SPLINE}, {-5000.0f, CURVE_TANGENT_LINEAR},
	    {100000.0f, CURVE_TANGENT_SPLINE}, {2048.0f, CURVE_TANGENT_MIRROR},
	};
	for (const Case& k : cases)
	{
		SCOPED_TRACE(testing::Message() << "keys at " << k.x << ", mode " << k.mode);
		// Two equal keys, then two equal keys ten units on.
		CPiecewiseCurve c =
		    MakeCurve({{k.x, 0.0f}, {k.x, 1.0f}, {k.x + 10.0f, 2.0f}, {k.x + 10.0f, 3.0f}}, k.mode, k.mode);
		ASSERT_EQ(c.m_spline.Count(), 4);
		for (int i = 1; i < 4; ++i)
			EXPECT_LT(c.m_spline[i - 1].x, c.m_spline[i].x) << "key " << i;
		for (const PiecewiseCurvePoint_t& p : c.m_spline)
		{
			EXPECT_TRUE(std::isfinite(p.m_flSlopeIncoming));
			EXPECT_TRUE(std::isfinite(p.m_flSlopeOutgoing));
		}
		EXPECT_EQ(c.Evaluate(k.x), 0.0f); // the first key: its segment starts there
		EXPECT_NEAR(c.Evaluate(c.m_spline[1].x), 1.0f, 1e-5f);
		EXPECT_NEAR(c.Evaluate(c.m_spline[3].x), 3.0f, 1e-5f);
		const float mid = c.Evaluate(k.x + 5.0f);
		EXPECT_GT(mid, 1.0f);
		EXPECT_LT(mid, 2.0f);
	}

	// Near the origin the staircase keeps its 0.0001 steps.
	CPiecewiseCurve near = MakeCurve({{1500.0f, 0.0f}, {1500.0f, 1.0f}}, CURVE_TANGENT_LINEAR, CURVE_TANGENT_LINEAR);
	EXPECT_EQ(near.m_spline[1].x, 1500.0f + 0.0001f);
}

// A key whose input is no number or infinite (a damaged file) has no place on the curve: kept, it made every
// slope beside it and every segment width NaN, and with Spline modes the whole curve answered NaN. It is dropped
// with its tangent modes, and the curve is the one its other keys make.
TEST(PiecewiseCurve, KeysWithoutAFiniteInputAreDropped)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case
	{
		float x[4];
		int broken; // index of the damaged key
	};
	const Case cases[] = {
	    {{0.0f, nan, 1.0f, 2.0f}, 1}, {{nan, 0.0f, 1.0f, 2.0f}, 0}, {{0.0f, 1.0f, 2.0f, nan}, 3},
	    {{0.0f, inf, 1.0f, 2.0f}, 1}, {{-inf, 0.0f, 1.0f, 2.0f}, 0}, {{0.0f, 1.0f, -inf, 2.0f}, 2},
	};
	for (const int32 mode : {CURVE_TANGENT_SPLINE, CURVE_TANGENT_LINEAR, CURVE_TANGENT_SINE})
	{
		for (const Case& k : cases)
		{
			SCOPED_TRACE(testing::Message() << "mode " << mode << ", damaged key " << k.broken << " at " << k.x[k.broken]);
			CPiecewiseCurve damaged, clean;
			for (int i = 0; i < 4; ++i)
			{
				const PiecewiseCurvePoint_t p{k.x[i], float(i * i)};
				const PiecewiseCurveTangents_t t{mode, i == 2 ? CURVE_TANGENT_FREE : mode};
				damaged.m_spline.AddToTail(p);
				damaged.m_tangents.AddToTail(t);
				if (i != k.broken)
				{
					clean.m_spline.AddToTail(p);
					clean.m_tangents.AddToTail(t);
				}
			}
			for (CPiecewiseCurve* c : {&damaged, &clean})
			{
				c->m_vDomainMins = {0.0f, -100.0f};
				c->m_vDomainMaxs = {2.0f, 100.0f};
				c->ComputeSlopes();
			}
			ASSERT_EQ(damaged.m_spline.Count(), 3);
			ASSERT_EQ(damaged.m_tangents.Count(), 3);
			for (int i = 0; i < 3; ++i)
			{
				EXPECT_EQ(damaged.m_spline[i].x, clean.m_spline[i].x) << "key " << i;
				EXPECT_EQ(damaged.m_spline[i].y, clean.m_spline[i].y) << "key " << i;
				EXPECT_EQ(damaged.m_tangents[i].m_nOutgoingTangent, clean.m_tangents[i].m_nOutgoingTangent);
			}
			for (float x = -1.0f; x <= 3.0f; x += 0.125f)
			{
				const float y = damaged.Evaluate(x);
				EXPECT_TRUE(std::isfinite(y)) << "at " << x;
				EXPECT_EQ(y, clean.Evaluate(x)) << "at " << x;
			}
		}
	}

	// The same through a file: a key stored as nan loads without it.
	KeyValues3 file;
	CUtlString err;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&file, &err,
		"{ m_spline = [ { x = 0.0 y = 0.0 }, { x = nan y = 7.0 }, { x = 1.0 y = 1.0 } ] "
		"m_tangents = [ { m_nIncomingTangent = \"CURVE_TANGENT_SPLINE\" m_nOutgoingTangent = \"CURVE_TANGENT_SPLINE\" }, "
		"{ m_nIncomingTangent = \"CURVE_TANGENT_SPLINE\" m_nOutgoingTangent = \"CURVE_TANGENT_SPLINE\" }, "
		"{ m_nIncomingTangent = \"CURVE_TANGENT_SPLINE\" m_nOutgoingTangent = \"CURVE_TANGENT_SPLINE\" } ] "
		"m_vDomainMins = [ 0.0, -10.0 ] m_vDomainMaxs = [ 1.0, 10.0 ] }"))
		<< err.Get();
	CPiecewiseCurve loaded;
	loaded.LoadFromKV3(&file);
	ASSERT_EQ(loaded.m_spline.Count(), 2);
	EXPECT_EQ(loaded.m_spline[1].y, 1.0f);
	EXPECT_FLOAT_EQ(loaded.Evaluate(0.5f), 0.5f);
}

TEST(PiecewiseCurve, KV3RoundTripAndTangentNames)
{
	CPiecewiseCurve c = MakeCurve({{0, 1}, {0.5f, 3}, {2, -1}}, CURVE_TANGENT_SPLINE, CURVE_TANGENT_LINEAR);
	c.m_tangents[1].m_nOutgoingTangent = 7; // unknown mode: saved as a number, slopes kept
	c.m_spline[1].m_flSlopeOutgoing = 9.5f;
	KeyValues3 saved;
	c.SaveToKV3(&saved);
	EXPECT_STREQ(saved.FindMemberNoHint("m_tangents")->GetArrayElement(0)->GetMemberString("m_nIncomingTangent"),
		"CURVE_TANGENT_SPLINE");
	EXPECT_EQ(saved.FindMemberNoHint("m_tangents")->GetArrayElement(1)->GetMemberInt("m_nOutgoingTangent"), 7);

	KeyValues3 text = ThroughText(saved);
	CPiecewiseCurve back;
	back.LoadFromKV3(&text);
	ASSERT_EQ(back.m_spline.Count(), 3);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(back.m_spline[i].x, c.m_spline[i].x);
		EXPECT_EQ(back.m_spline[i].y, c.m_spline[i].y);
		EXPECT_EQ(back.m_spline[i].m_flSlopeIncoming, c.m_spline[i].m_flSlopeIncoming);
		EXPECT_EQ(back.m_spline[i].m_flSlopeOutgoing, c.m_spline[i].m_flSlopeOutgoing);
		EXPECT_EQ(back.m_tangents[i].m_nIncomingTangent, c.m_tangents[i].m_nIncomingTangent);
		EXPECT_EQ(back.m_tangents[i].m_nOutgoingTangent, c.m_tangents[i].m_nOutgoingTangent);
	}
	EXPECT_EQ(back.m_vDomainMins.y, -100.0f);
	EXPECT_EQ(back.m_vDomainMaxs.x, 1.0f);
	EXPECT_EQ(back.Evaluate(1.0f), c.Evaluate(1.0f));

	// Names are case-blind; unknown names read as Spline; missing members read as empty/zero.
	KeyValues3 hand;
	CUtlString err;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&hand, &err,
		"{ m_spline = [ { x = 0.0 y = 0.0 }, { x = 1.0 y = 4.0 m_flSlopeIncoming = 2.0 } ] "
		"m_tangents = [ { m_nIncomingTangent = \"curve_tangent_free\" m_nOutgoingTangent = \"bogus\" }, "
		"{ m_nIncomingTangent = \"CURVE_TANGENT_FREE\" m_nOutgoingTangent = 3 } ] }"))
		<< err.Get();
	CPiecewiseCurve h;
	h.LoadFromKV3(&hand);
	EXPECT_EQ(h.m_tangents[0].m_nIncomingTangent, CURVE_TANGENT_FREE);
	EXPECT_EQ(h.m_tangents[0].m_nOutgoingTangent, CURVE_TANGENT_SPLINE);
	EXPECT_EQ(h.m_tangents[1].m_nOutgoingTangent, CURVE_TANGENT_MIRROR);
	EXPECT_EQ(h.m_spline[1].m_flSlopeIncoming, 2.0f);
	EXPECT_EQ(h.m_spline[1].m_flSlopeOutgoing, 2.0f); // mirror of the free incoming slope
	EXPECT_EQ(h.m_vDomainMaxs.y, 0.0f);

	CPiecewiseCurve none;
	none.LoadFromKV3(nullptr);
	EXPECT_EQ(none.m_spline.Count(), 0);
}

TEST(ColorGradient, EvaluateAndStops)
{
	CColorGradient empty;
	EXPECT_EQ(empty.Evaluate(0.5f), Color(255, 255, 255, 255));
	EXPECT_EQ(empty.GetStopColor(0), Color(255, 255, 255, 255));

	CColorGradient g;
	g.m_Stops.AddToTail({0.0f, Color(0, 0, 0, 255)});
	g.m_Stops.AddToTail({1.0f, Color(255, 255, 255, 255)});
	EXPECT_EQ(g.Evaluate(0.5f), Color(127, 127, 127, 255)); // 127.5 truncates
	EXPECT_EQ(g.Evaluate(-1.0f), Color(0, 0, 0, 255));
	EXPECT_EQ(g.Evaluate(2.0f), Color(255, 255, 255, 255));
	EXPECT_EQ(g.GetStopColor(-1), Color(255, 255, 255, 255));
	EXPECT_EQ(g.GetStopColor(2), Color(255, 255, 255, 255));

	CColorGradient three;
	three.m_Stops.AddToTail({0.0f, Color(200, 0, 10, 0)});
	three.m_Stops.AddToTail({0.5f, Color(100, 50, 20, 100)});
	three.m_Stops.AddToTail({0.500001f, Color(0, 0, 0, 0)});
	three.m_Stops.AddToTail({1.0f, Color(0, 250, 30, 200)});
	EXPECT_EQ(three.Evaluate(0.5f), Color(100, 50, 20, 100));	 // exact hit
	EXPECT_EQ(three.Evaluate(0.25f), Color(150, 25, 15, 50));	 // halfway, each channel
	EXPECT_EQ(three.Evaluate(0.5000005f), Color(100, 50, 20, 100)); // stops closer than 0.00001: no blend

	CColorGradient one;
	one.m_Stops.AddToTail({0.3f, Color(1, 2, 3, 4)});
	for (float x : {0.0f, 0.3f, 1.0f})
		EXPECT_EQ(one.Evaluate(x), Color(1, 2, 3, 4));
}

// A position that is no number (a broken input upstream) compares neither below nor above any stop, so the search
// stops at the stop it looks at first; that stop's colour is the answer, not a conversion of NaN to a byte.
TEST(ColorGradient, PositionThatIsNoNumberGivesTheStopTheSearchStopsAt)
{
	const Color colors[] = {Color(10, 20, 30, 255), Color(40, 50, 60, 200), Color(70, 80, 90, 128),
	                        Color(100, 110, 120, 64)};
	struct Case
	{
		int stops;
		int expected; // the first middle the search looks at: (0 + stops - 1) / 2
	};
	const Case cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}};
	for (const Case& c : cases)
	{
		CColorGradient g;
		for (int i = 0; i < c.stops; ++i)
			g.m_Stops.AddToTail({c.stops == 1 ? 0.5f : float(i) / float(c.stops - 1), colors[i]});
		EXPECT_EQ(g.Evaluate(std::nanf("")), colors[c.expected]) << c.stops << " stops";
		// Infinities are ordinary positions beyond the ends.
		EXPECT_EQ(g.Evaluate(std::numeric_limits<float>::infinity()), colors[c.stops - 1]);
		EXPECT_EQ(g.Evaluate(-std::numeric_limits<float>::infinity()), colors[0]);
	}
}

TEST(ColorGradient, KV3LoadClampsSortsAndRoundTrips)
{
	KeyValues3 hand;
	CUtlString err;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&hand, &err,
		"{ m_Stops = [ { m_flPosition = -0.5 m_Color = [ 10, 20, 30, 40 ] }, { m_flPosition = 2.0 }, "
		"{ m_flPosition = 0.25 m_Color = [ 1, 2, 3, 4 ] } ] }"))
		<< err.Get();
	CColorGradient g;
	g.LoadFromKV3(&hand);
	ASSERT_EQ(g.m_Stops.Count(), 3);
	EXPECT_EQ(g.m_Stops[0].m_flPosition, 0.0f);
	EXPECT_EQ(g.m_Stops[1].m_flPosition, 0.25f);
	EXPECT_EQ(g.m_Stops[2].m_flPosition, 1.0f);
	EXPECT_EQ(g.m_Stops[0].m_Color, Color(10, 20, 30, 40));
	EXPECT_EQ(g.m_Stops[2].m_Color, Color(0, 0, 0, 255)); // no colour: opaque black

	KeyValues3 saved;
	g.SaveToKV3(&saved);
	KeyValues3 text = ThroughText(saved);
	CColorGradient back;
	back.LoadFromKV3(&text);
	ASSERT_EQ(back.m_Stops.Count(), 3);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(back.m_Stops[i].m_flPosition, g.m_Stops[i].m_flPosition);
		EXPECT_EQ(back.m_Stops[i].m_Color, g.m_Stops[i].m_Color);
	}
}
