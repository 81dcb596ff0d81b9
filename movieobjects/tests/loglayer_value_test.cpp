// A layer's value between two keys stays between the two key values, also for keys further apart than a 32-bit
// tick difference holds.
#include "logtestlayers.h"

namespace
{
class LogLayerValueTest : public LogTest
{
};
} // namespace

TEST_F(LogLayerValueTest, KeysFarApartInterpolateBetweenTheirValues)
{
	// Keys 4e9 ticks apart (about 111 hours): the span went negative in 32 bits and the read at the midpoint gave
	// -27 for keys 0 and 4.
	const int from = -2000000000, to = 2000000000;
	const struct
	{
		int ticks;
		float fraction;
	} reads[] = {{0, 0.5f}, {from, 0.0f}, {1000000000, 0.75f}, {-1000000000, 0.25f}};

	CDmeFloatLog* pFloatLog = NewLog<float>();
	SetKeys<float>(pFloatLog->GetTypedLayer(0), {{from, 0.0f}, {to, 4.0f}});
	CDmeVector3LogLayer* pVector = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	SetKeys<Vec3D<float>>(pVector, {{from, {0, 0, 0}}, {to, {4, -4, 8}}});
	CDmeTimeLogLayer* pTime = NewLog<DmeTime_t>()->GetTypedLayer(0);
	SetKeys<DmeTime_t>(pTime, {{from, DmeTime_t(0)}, {to, DmeTime_t(400)}});
	for (const auto& r : reads)
	{
		const DmeTime_t t(r.ticks);
		EXPECT_FLOAT_EQ(pFloatLog->GetTypedLayer(0)->GetValue(t), 4.0f * r.fraction) << r.ticks;
		EXPECT_FLOAT_EQ(pFloatLog->GetValue(t), 4.0f * r.fraction) << r.ticks;
		const Vec3D<float> v = pVector->GetValue(t);
		EXPECT_FLOAT_EQ(v.x, 4.0f * r.fraction) << r.ticks;
		EXPECT_FLOAT_EQ(v.y, -4.0f * r.fraction) << r.ticks;
		EXPECT_FLOAT_EQ(v.z, 8.0f * r.fraction) << r.ticks;
		EXPECT_EQ(pTime->GetValue(t).GetTenthsOfMS(), static_cast<int>(400.0f * r.fraction)) << r.ticks;
	}
}
