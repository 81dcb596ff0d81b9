/*
 * Checks how a CParticleProperty creates effects, keeps its rows and control points, and parts
 * with effects that are replaced, deleted or outlive it. A typical test adds definitions, builds a
 * local holder on the fixture's manager, and compares the holder's rows, the effect's collection
 * state and what the property host recorded. Settings are changed through the fixture while the
 * holder is alive. Removal takes two steps: an effect is marked first and leaves the manager at
 * RemoveMarkedEffects, so a test can still read it in between. Handles and reference counts are
 * also tested on effects that have no holder.
 */
#include "particlemgrfixture.h"
#include "particletesthelpers.h"

#include <logtestsupport/logcapture.h>

#include <string>

namespace
{
class ParticlePropertyTest : public ParticleMgrTest
{
protected:
	CTestPropertyHost m_PropertyHost;
	// Serves only as a distinct address to pass as the owner; its value is not read here.
	int m_Owner = 0;
	const float32 m_vOwnerOrigin[3] = {0.0f, 0.0f, 0.0f};
};

TEST_F(ParticlePropertyTest, UnknownDefinitionGetsTheErrorSystem)
{
	// The fallback needs a definition of its own, so the error system is added while the requested
	// name stays undefined.
	Define(kParticleErrorSystem);
	CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
	CNewParticleEffect* effect = holder.Create("particles/missing.zpcf", PATTACH_ABSORIGIN, 0, nullptr);
	ASSERT_NE(effect, nullptr);
	EXPECT_STREQ(effect->GetDefinitionName(), "particles/error/error.zpcf");
	// The host hears the name that was asked for, not that of the error system which took its
	// place.
	ASSERT_EQ(m_PropertyHost.m_Missing.size(), 1u);
	EXPECT_EQ(m_PropertyHost.m_Missing[0], "particles/missing.zpcf");
	EXPECT_EQ(holder.GetRowCount(), 1);
}

TEST_F(ParticlePropertyTest, UnknownDefinitionWithoutErrorSystemIsAnErrorNotAStop)
{
	testsupport::CLogCapture log;
	// Nothing is defined here, so both the request and the fallback fail. Create then returns null
	// and must leave neither a row nor an effect in the manager.
	CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
	EXPECT_EQ(holder.Create("particles/missing.zpcf", PATTACH_ABSORIGIN, 0, nullptr), nullptr);
	EXPECT_TRUE(log.Has("Failed to create unknown particle system 'particles/missing.zpcf', and failed to create "
						"error particle system \n"));
	const testsupport::LoggedLine_t* line = log.Find("Failed to create unknown particle system");
	ASSERT_NE(line, nullptr);
	EXPECT_EQ(line->m_Severity, LS_ERROR);
	EXPECT_EQ(holder.GetRowCount(), 0);
	EXPECT_EQ(m_Manager.GetEffectCount(), 0);
}

TEST_F(ParticlePropertyTest, ControlPointRangeAndOverflowAreReportedOnce)
{
	testsupport::CLogCapture log;
	Define("fx");
	CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
	CNewParticleEffect* effect = holder.Create("fx", PATTACH_ABSORIGIN, 0, nullptr);
	ASSERT_NE(effect, nullptr);
	// Create has already entered control point 0, and the counts below build on that one entry.
	ASSERT_EQ(holder.GetRow(0).m_ControlPoints.size(), 1u);
	const float32 origin[3] = {4.0f, 5.0f, 6.0f};

	// Valid numbers end at 63. Both calls are refused, but only the first is logged, so 64 appears
	// once and 65 not at all. This relies on SetUp having reset the once-only reports.
	holder.AddControlPoint(0, 64, nullptr, PATTACH_CUSTOMORIGIN, 0, origin);
	holder.AddControlPoint(0, 65, nullptr, PATTACH_CUSTOMORIGIN, 0, origin);
	EXPECT_EQ(Count(log.All(), "CParticleProperty::AddControlPoint: Out of range control point 64 in fx\n"), 1);
	EXPECT_FALSE(log.Has("Out of range control point 65"));
	EXPECT_EQ(holder.GetRow(0).m_ControlPoints.size(), 1u);

	// Adds 63 entries, 1 to 63, to the one from Create. That fills the row at 64 and sets all 64
	// bits of the mask.
	for (int32 cp = 1; cp < 64; ++cp)
		holder.SetControlPoint(effect, cp, nullptr, PATTACH_CUSTOMORIGIN, 0, origin);
	EXPECT_EQ(holder.GetRow(0).m_ControlPoints.size(), 64u);
	EXPECT_EQ(effect->GetCollection()->State().m_nSetControlPoints, ~uint64(0));
	EXPECT_EQ(effect->GetCollection()->State().m_ControlPoints[63][2], 6.0f);
	// A 65th distinct number overflows the row.
	holder.AddControlPoint(0, -1, nullptr, PATTACH_CUSTOMORIGIN, 0, origin);
	// The overflow report is also made once: -1 used it up, so -2 is dropped without a line in the
	// log.
	holder.AddControlPoint(0, -2, nullptr, PATTACH_CUSTOMORIGIN, 0, origin);
	EXPECT_EQ(Count(log.All(), "Overflowed control point array for point -1 in fx\n"), 1);
	EXPECT_FALSE(log.Has("point -2"));
	EXPECT_EQ(holder.GetRow(0).m_ControlPoints.size(), 64u);

	// Setting through an effect the holder does not have, or a row it does not have.
	CNewParticleEffect stranger(&m_Manager, nullptr, "fx");
	// The stranger has the right definition name but no row. Rows are found by effect, so the
	// lookup gives -1, and that is the index in the report.
	holder.SetControlPoint(&stranger, 1, nullptr, PATTACH_CUSTOMORIGIN, 0, origin);
	holder.SetControlPointByRow(5, 1, nullptr, PATTACH_CUSTOMORIGIN, 0, origin);
	// AddControlPoint has already spent its range report on 64, yet this one still appears:
	// SetControlPoint reports separately.
	holder.SetControlPointByRow(0, 70, nullptr, PATTACH_CUSTOMORIGIN, 0, origin);
	EXPECT_TRUE(log.Has("CParticleProperty::SetControlPoint: Out of range effect index -1 (count = 1) when setting "
						"control point for fx\n"));
	EXPECT_TRUE(log.Has("CParticleProperty::SetControlPoint: Out of range effect index 5 (count = 1) when setting "
						"control point\n"));
	EXPECT_TRUE(log.Has("CParticleProperty::SetControlPoint: Out of range control point 70 in fx\n"));
}

// Entries keep their number in 16 bits: a number those cannot hold must not land on the control point its low bits
// name (-65531 on 5, 65541 passes the upper check only as an int).
TEST_F(ParticlePropertyTest, NumbersSixteenBitsCannotHoldAreRefusedNotWrappedOntoAnother)
{
	testsupport::CLogCapture log;
	Define("fx");
	CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
	CNewParticleEffect* effect = holder.Create("fx", PATTACH_ABSORIGIN, 0, nullptr);
	ASSERT_NE(effect, nullptr);
	const float32 five[3] = {5.0f, 5.0f, 5.0f};
	// Differs from five on each axis, so a write that landed on control point 5 would show as -9
	// instead of 5.
	const float32 elsewhere[3] = {-9.0f, -9.0f, -9.0f};
	// The row now holds entries 0 and 5; the refused calls below must leave it at two.
	holder.AddControlPoint(0, 5, nullptr, PATTACH_CUSTOMORIGIN, 0, five);
	ASSERT_EQ(holder.GetRow(0).m_ControlPoints.size(), 2u);

	struct Case_t
	{
		bool m_bByRow;
		int32 m_nControlPoint;
		const char* m_pszReport;
	};
	const Case_t cases[] = {
		{false, -65531, "CParticleProperty::AddControlPoint: Out of range control point -65531 in fx\n"},
		{true, -65531, "CParticleProperty::SetControlPoint: Out of range control point -65531 in fx\n"},
		{false, int32(0x80000005), nullptr}, // the first report of its kind was made above
		{true, int32(0x80000005), nullptr},
	};
	// The order of the cases matters: the first two use up the once-only reports of Add and Set,
	// so the last two have no text to look for. All four numbers have 5 in their low 16 bits, for
	// example -65531 + 65536 = 5.
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nControlPoint);
		if (c.m_bByRow)
			holder.SetControlPointByRow(0, c.m_nControlPoint, nullptr, PATTACH_CUSTOMORIGIN, 0, elsewhere);
		else
			holder.AddControlPoint(0, c.m_nControlPoint, nullptr, PATTACH_CUSTOMORIGIN, 0, elsewhere);
		if (c.m_pszReport)
		{
			EXPECT_EQ(Count(log.All(), c.m_pszReport), 1);
		}
		EXPECT_EQ(holder.GetRow(0).m_ControlPoints.size(), 2u);
		EXPECT_EQ(effect->GetCollection()->State().m_ControlPoints[5][0], 5.0f);
	}
	// Looks again after the holder has applied its entries, in case a wrongly numbered one reaches
	// the collection only then.
	holder.ApplyControlPoints(effect);
	EXPECT_EQ(effect->GetCollection()->State().m_ControlPoints[5][0], 5.0f);
	// Small negative numbers stay distinct entries of their own, as before.
	holder.AddControlPoint(0, -1, nullptr, PATTACH_CUSTOMORIGIN, 0, elsewhere);
	// Entries 0 and 5 plus the new -1 make three.
	EXPECT_EQ(holder.GetRow(0).m_ControlPoints.size(), 3u);
	EXPECT_EQ(effect->GetCollection()->State().m_ControlPoints[5][0], 5.0f);
}

TEST_F(ParticlePropertyTest, AttachmentsAndRemoval)
{
	Define("fx");
	CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
	CNewParticleEffect* effect = holder.Create("fx", PATTACH_ABSORIGIN_FOLLOW, 0, nullptr);
	ASSERT_NE(effect, nullptr);
	EXPECT_EQ(effect->GetRenderOrigin()[1], 2.0f); // from the host's attachment
	EXPECT_FALSE(holder.GetRow(0).m_bAggregated);
	// Removal has to reach both sides: the row loses its entry and the collection's point reads
	// zero again.
	holder.RemoveControlPoint(effect, 0);
	EXPECT_TRUE(holder.GetRow(0).m_ControlPoints.empty());
	EXPECT_EQ(effect->GetCollection()->State().m_ControlPoints[0][0], 0.0f);
	ASSERT_EQ(m_PropertyHost.m_Created.size(), 1u);
	// Deleting the effect directly, not through the holder, must still take its row away and tell
	// the host once.
	delete effect;
	EXPECT_EQ(holder.GetRowCount(), 0);
	EXPECT_EQ(m_PropertyHost.m_nDropped, 1);
}

TEST_F(ParticlePropertyTest, AggregationJoinsNearbyRequests)
{
	ParticleDefinitionAnswers_t answers;
	answers.m_bAggregates = true;
	answers.m_flAggregationRadius = 1.0f;
	Define("fx", answers);
	m_Settings.m_bAggregate = true;
	CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
	const float32 first[3] = {10.0f, 0.0f, 0.0f};
	// With a radius of 1, near is 0.2 from first and joins. far is 2.0 from first and 1.8 from
	// near, so it stays apart whichever of the two the effect sits at.
	const float32 near[3] = {10.2f, 0.0f, 0.0f};
	const float32 far[3] = {12.0f, 0.0f, 0.0f};
	CNewParticleEffect* a = holder.Create("fx", PATTACH_CUSTOMORIGIN, 0, first);
	CNewParticleEffect* b = holder.Create("fx", PATTACH_CUSTOMORIGIN, 0, near);
	EXPECT_EQ(a, b);
	EXPECT_TRUE(holder.GetRow(0).m_bReused);
	// The shared effect moves to the latest request, from 10.0 to 10.2.
	EXPECT_EQ(a->m_vSortOrigin[0], 10.2f);
	CNewParticleEffect* c = holder.Create("fx", PATTACH_CUSTOMORIGIN, 0, far);
	EXPECT_NE(a, c);
	// Follow types never aggregate.
	CNewParticleEffect* d = holder.Create("fx", PATTACH_POINT_FOLLOW, 0, first);
	EXPECT_NE(a, d);
	// Three rows for four requests: a and b share one, c and d have their own.
	EXPECT_EQ(holder.GetRowCount(), 3);

	m_Settings.m_bAggregate = false;
	// The origin is only 0.2 from a, so the setting alone is what keeps this request from joining.
	EXPECT_NE(holder.Create("fx", PATTACH_CUSTOMORIGIN, 0, first), a);
}

// A request folded into an effect moves its control point 0 to the request's origin, and the effect's next update
// keeps it there instead of putting back the origin of the request that made the effect.
TEST_F(ParticlePropertyTest, AnAggregatedOriginSurvivesTheNextUpdate)
{
	ParticleDefinitionAnswers_t answers;
	answers.m_bAggregates = true;
	answers.m_flAggregationRadius = 1.0f;
	Define("fx", answers);
	m_Settings.m_bAggregate = true;
	CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
	const float32 first[3] = {10.0f, 4.0f, 2.0f};
	// Differs from first on all three axes, so an update that restored any part of the old origin
	// would be noticed.
	const float32 near[3] = {10.2f, 4.5f, 2.25f};
	CNewParticleEffect* effect = holder.Create("fx", PATTACH_CUSTOMORIGIN, 0, first);
	ASSERT_NE(effect, nullptr);
	ASSERT_EQ(holder.Create("fx", PATTACH_CUSTOMORIGIN, 0, near), effect);
	// The second pass shows that the origin holds from one update to the next, not just through
	// the first.
	for (int update = 0; update < 2; ++update)
	{
		effect->UpdateAt(0.0);
		const float32* point = effect->GetCollection()->State().m_ControlPoints[0];
		for (int k = 0; k < 3; ++k)
			EXPECT_EQ(point[k], near[k]) << "update " << update << " axis " << k;
	}
	EXPECT_EQ(effect->m_vSortOrigin[1], near[1]);
}

// An aggregated effect is drawn in one view slot only: a nearby request for another slot (or for every view) must
// not be folded into it, or it would vanish from the views it asked for.
TEST_F(ParticlePropertyTest, AggregationKeepsViewSlotsApart)
{
	ParticleDefinitionAnswers_t answers;
	answers.m_bAggregates = true;
	answers.m_flAggregationRadius = 1.0f;
	Define("fx", answers);
	m_Settings.m_bAggregate = true;
	CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
	const float32 first[3] = {10.0f, 0.0f, 0.0f};
	const float32 near[3] = {10.2f, 0.0f, 0.0f};

	CNewParticleEffect* everyView = holder.Create("fx", PATTACH_CUSTOMORIGIN, 0, first);
	ASSERT_NE(everyView, nullptr);
	// Without a slot argument the effect gets -1, which means every view.
	EXPECT_EQ(everyView->m_nViewSlot, -1);
	CNewParticleEffect* slot2 = holder.Create("fx", PATTACH_CUSTOMORIGIN, 0, near, 2);
	ASSERT_NE(slot2, nullptr);
	// The two origins are 0.2 apart, well inside the radius, so only the slot separates these
	// effects.
	EXPECT_NE(slot2, everyView);
	EXPECT_EQ(slot2->m_nViewSlot, 2);
	// Each request joins the effect of its own slot.
	EXPECT_EQ(holder.Create("fx", PATTACH_CUSTOMORIGIN, 0, first, 2), slot2);
	EXPECT_EQ(holder.Create("fx", PATTACH_CUSTOMORIGIN, 0, near), everyView);

	// A slot given to an effect after it was made counts the same way.
	everyView->SetViewSlot(5);
	// The existing effects now have slots 5 and 2. A request for every view matches neither,
	// though both are near enough, and gets a third row.
	CNewParticleEffect* again = holder.Create("fx", PATTACH_CUSTOMORIGIN, 0, near);
	EXPECT_NE(again, everyView);
	EXPECT_NE(again, slot2);
	EXPECT_EQ(holder.GetRowCount(), 3);
}

TEST_F(ParticlePropertyTest, BatchingReusesTheRowOfTheSameDefinition)
{
	ParticleDefinitionAnswers_t batchable;
	batchable.m_bAllowsBatching = true;
	Define("fx/batch", batchable);
	Define("fx/plain");
	// Each case creates the same definition twice. Mode 0 never reuses, mode 1 reuses only a
	// definition that allows batching, and mode 2 reuses fx/plain as well, but not with
	// PATTACH_ABSORIGIN. The upper-case name has no definition spelled that way, so a non-null
	// result also shows that the lookup ignores case.
	struct Case_t
	{
		int32 m_nMode;
		const char* m_pszDefinition;
		int32 m_nAttach;
		bool m_bReused;
	} cases[] = {
		{0, "fx/batch", PATTACH_CUSTOMORIGIN, false},
		{1, "fx/batch", PATTACH_CUSTOMORIGIN, true},
		{1, "fx/plain", PATTACH_CUSTOMORIGIN, false},
		{2, "fx/plain", PATTACH_INVALID, true},
		{2, "FX/PLAIN", PATTACH_CUSTOMORIGIN, true},
		{2, "fx/plain", PATTACH_ABSORIGIN, false},
	};
	for (const Case_t& c : cases)
	{
		// A fresh holder for each case keeps rows of earlier cases from being reused or counted.
		CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
		// The settings outlive the pass, so the mode of the previous case has to be cleared before
		// the first effect is made.
		m_Settings.m_nBatchMode = 0;
		CNewParticleEffect* first = holder.Create(c.m_pszDefinition, c.m_nAttach, 0, nullptr);
		m_Settings.m_nBatchMode = c.m_nMode;
		CNewParticleEffect* second = holder.Create(c.m_pszDefinition, c.m_nAttach, 0, nullptr);
		ASSERT_NE(first, nullptr);
		ASSERT_NE(second, nullptr);
		EXPECT_EQ(second == first, c.m_bReused) << c.m_nMode << " " << c.m_pszDefinition;
		EXPECT_EQ(holder.GetRowCount(), c.m_bReused ? 1 : 2);
	}
}

TEST_F(ParticlePropertyTest, DistanceCull)
{
	ParticleDefinitionAnswers_t answers;
	answers.m_flMaxDistance = 100.0f;
	Define("fx", answers);
	CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
	// The owner is at the origin, so this only view is 500 away, beyond the limit of 100, and
	// nothing is created.
	m_PropertyHost.m_Views = {{500.0f, 0.0f, 0.0f}};
	EXPECT_EQ(holder.Create("fx", PATTACH_ABSORIGIN, 0, nullptr), nullptr);
	// One view in range is enough: at 50 it lets the effect through although the other view is
	// still at 500.
	m_PropertyHost.m_Views.push_back({50.0f, 0.0f, 0.0f});
	EXPECT_NE(holder.Create("fx", PATTACH_ABSORIGIN, 0, nullptr), nullptr);
}

TEST_F(ParticlePropertyTest, ReplaceHandsOverRowAndControlPoints)
{
	Define("fx/old");
	Define("fx/new");
	CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
	const float32 origin[3] = {7.0f, 8.0f, 9.0f};
	CNewParticleEffect* old = holder.Create("fx/old", PATTACH_CUSTOMORIGIN, 0, origin);
	holder.SetControlPoint(old, 5, nullptr, PATTACH_CUSTOMORIGIN, 0, origin);
	CNewParticleEffect* replacement = old->Replace("fx/new");
	ASSERT_NE(replacement, nullptr);
	// The old effect is only marked, so its pointer stays usable until RemoveMarkedEffects below.
	EXPECT_TRUE(old->m_bMarkedForRemoval);
	EXPECT_EQ(holder.FindRow(replacement), 0);
	EXPECT_EQ(holder.FindRow(old), -1);
	const ParticleCollectionState_t& state = replacement->GetCollection()->State();
	// Point 0 comes from Create and point 5 from SetControlPoint; together they give the mask 1 +
	// 32 = 33.
	EXPECT_EQ(state.m_nSetControlPoints, (uint64(1) << 0) | (uint64(1) << 5));
	EXPECT_EQ(state.m_ControlPoints[5][1], 8.0f);

	// A null name makes no successor. The effect is told to stop instead, which is read after the
	// next Update.
	EXPECT_EQ(replacement->Replace(nullptr), nullptr);
	m_Manager.Update(0.05f, 1.0f, false);
	const ParticleCollectionState_t& stopped = replacement->GetCollection()->State();
	EXPECT_EQ(stopped.m_nEmissionStops, 1);
	EXPECT_TRUE(!stopped.m_LastStop[0] && stopped.m_LastStop[1] && stopped.m_LastStop[2] && !stopped.m_LastStop[3]);
	m_Manager.RemoveMarkedEffects();
	// The old effect is gone and the stopped replacement remains, since it was never marked.
	// Neither step counts as a drop for the host.
	EXPECT_EQ(m_Manager.GetEffectCount(), 1);
	EXPECT_EQ(m_PropertyHost.m_nDropped, 0);
}

TEST_F(ParticlePropertyTest, HolderDestructionStopsOrLeavesEffectsToFinish)
{
	Define("fx");
	CNewParticleEffect* quick = nullptr;
	CNewParticleEffect* lingering = nullptr;
	{
		// The inner scope destroys the holder while both effects live on in the manager, so the
		// pointers are declared outside it.
		CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
		quick = holder.Create("fx", PATTACH_ABSORIGIN, 0, nullptr);
		lingering = holder.Create("fx", PATTACH_ABSORIGIN, 0, nullptr);
		// The two effects get opposite stop times, 2 and 1 against 1 and 2, and only quick is
		// done. Afterwards quick is marked at once while lingering is left to finish.
		quick->GetCollection()->State().m_flStopTime[0] = 2.0f;
		quick->GetCollection()->State().m_flStopTime[1] = 1.0f;
		quick->GetCollection()->State().m_bDone = true;
		lingering->GetCollection()->State().m_flStopTime[0] = 1.0f;
		lingering->GetCollection()->State().m_flStopTime[1] = 2.0f;
	}
	EXPECT_EQ(quick->m_pHolder, nullptr);
	EXPECT_EQ(lingering->m_pHolder, nullptr);
	EXPECT_EQ(lingering->m_pOwner, nullptr);
	EXPECT_TRUE(quick->m_bMarkedForRemoval);
	EXPECT_FALSE(lingering->m_bMarkedForRemoval);
	m_Manager.Update(0.05f, 1.0f, false);
	// The marked one is not simulated again; the other runs its queued stop (keep running, end on finish).
	EXPECT_EQ(quick->GetCollection()->State().m_nSimulations, 0);
	EXPECT_TRUE(lingering->GetCollection()->State().m_LastStop[3]);
	// The reverse of the stop from Replace(nullptr), which sets flag 1 and leaves flag 3 clear.
	EXPECT_FALSE(lingering->GetCollection()->State().m_LastStop[1]);
	m_Manager.RemoveMarkedEffects();
	EXPECT_EQ(m_Manager.GetEffectCount(), 1);
}

TEST_F(ParticlePropertyTest, HandlesAreClearedWhenTheEffectDiesAndFollowItsReplacement)
{
	Define("fx/old");
	Define("fx/new");
	// Made on the heap because RemoveMarkedEffects disposes of it later; a local would be
	// destroyed a second time.
	auto* old = new CNewParticleEffect(&m_Manager, nullptr, "fx/old");
	CParticleEffectHandle first(old);
	CParticleEffectHandle second(old);
	{
		CParticleEffectHandle gone(old); // leaves the effect's list when it goes first
	}
	CParticleEffectHandle moved;
	moved.Set(old);
	// Letting go before Replace takes this handle off the old effect, so it must stay null instead
	// of following the others.
	moved.Set(nullptr);
	CNewParticleEffect* replacement = old->Replace("fx/new");
	ASSERT_NE(replacement, nullptr);
	EXPECT_EQ(first.Get(), replacement);
	EXPECT_EQ(second.Get(), replacement);
	EXPECT_EQ(moved.Get(), nullptr);

	m_Manager.RemoveMarkedEffects(); // the old effect goes; the handles stay with the new one
	EXPECT_EQ(first.Get(), replacement);
	// Leaves first as the only handle on the replacement, so the delete has to clear that one and
	// cope with second having left.
	second.Set(nullptr);
	delete replacement;
	EXPECT_EQ(first.Get(), nullptr);
	EXPECT_EQ(second.Get(), nullptr);
}

TEST_F(ParticlePropertyTest, TheLastHolderReferenceMarksADoneEffect)
{
	Define("fx");
	// An effect is marked only when three things meet: the release brings the count to zero, the
	// effect is deleted on release, and it is done. Each case after the first breaks one of them.
	struct Case_t
	{
		const char* m_pszWhat;
		int32 m_nReferences;
		bool m_bDeleteOnRelease;
		bool m_bDone;
		bool m_bMarked;
	} cases[] = {
		{"last reference, done", 1, true, true, true},
		{"last reference, still running", 1, true, false, false},
		{"not deleted on release", 1, false, true, false},
		{"another holder still uses it", 2, true, true, false},
		{"no reference to let go", 0, true, true, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		// A local effect, destroyed at the end of each pass whether marked or not, so
		// RemoveMarkedEffects is not called in this loop.
		CNewParticleEffect effect(&m_Manager, nullptr, "fx");
		for (int32 i = 0; i < c.m_nReferences; ++i)
			effect.AddHolderReference();
		effect.m_bDeleteOnRelease = c.m_bDeleteOnRelease;
		effect.GetCollection()->State().m_bDone = c.m_bDone;
		effect.ReleaseHolderReference();
		EXPECT_EQ(effect.m_bMarkedForRemoval, c.m_bMarked);
		// Releasing with no reference held leaves the count at 0 and does not take it to -1.
		EXPECT_EQ(effect.GetHolderReferenceCount(), c.m_nReferences > 0 ? c.m_nReferences - 1 : 0);
	}

	// A holder takes one reference per effect it makes and hands it on with the row.
	Define("fx/new");
	CParticleProperty holder(&m_Manager, &m_PropertyHost, &m_Owner, m_vOwnerOrigin);
	CNewParticleEffect* made = holder.Create("fx", PATTACH_ABSORIGIN, 0, nullptr);
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->GetHolderReferenceCount(), 1);
	CNewParticleEffect* replacement = made->Replace("fx/new");
	ASSERT_NE(replacement, nullptr);
	// The reference moves with the row: the old effect falls from 1 to 0 and the replacement has
	// exactly 1, not a second one of its own.
	EXPECT_EQ(made->GetHolderReferenceCount(), 0);
	EXPECT_EQ(replacement->GetHolderReferenceCount(), 1);
}
} // namespace
