// Float texts past the float range read as a "%f" read gives them: overflow as an infinity of the number's sign,
// underflow as zero. A damaged value then shows as not finite (the attribute's validity query) instead of passing
// for a plain 0.
#include <datamodel/dmvalueencoding.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
CUtlBuffer FloatTextIn(const char* text)
{
	return CUtlBuffer(text, static_cast<int>(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
}
} // namespace

TEST(ValueEncoding, FloatTextPastTheRange)
{
	const float inf = std::numeric_limits<float>::infinity();
	struct Case_t
	{
		const char* m_pText;
		float m_flExpected;
	};
	// Past the float range but inside the double range (1e39), and past both (1e400).
	const Case_t cases[] = {{"1e39", inf}, {"-1e39", -inf}, {"1e400", inf}, {"-1e400", -inf}, {"1e-400", 0.0f},
		{"3.4e38", 3.4e38f}};
	for (const Case_t& c : cases)
	{
		CUtlBuffer in = FloatTextIn(c.m_pText);
		float v = 12.0f;
		ASSERT_TRUE(Unserialize(in, v)) << c.m_pText;
		EXPECT_EQ(c.m_flExpected, v) << c.m_pText;
	}
	CUtlBuffer in = FloatTextIn("1 1e400 2");
	Vec3D<float> v;
	ASSERT_TRUE(Unserialize(in, v));
	EXPECT_EQ(1.0f, v.x);
	EXPECT_EQ(inf, v.y);
	EXPECT_EQ(2.0f, v.z);
	EXPECT_FALSE(IsFinite(v));
}
