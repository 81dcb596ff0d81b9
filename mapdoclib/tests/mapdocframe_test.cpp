// The document's frame: thinkable helpers think only when the caller asks for it, and the particle previews' host
// takes the frame's time.
#include "entityhelpertestsupport.h"

#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/entities/particleshost.h>

#include <memory>
#include <vector>

namespace
{
class CFrameCountingThinker : public CThinkableHelper
{
public:
	void Think(float seconds) override { m_Elapsed.push_back(seconds); }
	std::vector<float> m_Elapsed;
};

class MapDocFrameTest : public EntityHelperTest
{
};
} // namespace

TEST_F(MapDocFrameTest, HelpersThinkOnlyInFramesThatTickThem)
{
	CMapDoc* doc = NewHelperDocument(1);
	ResetThinkAllHelpersClock();
	auto thinker = std::make_unique<CFrameCountingThinker>();

	doc->FrameUpdate(1.0f, false, false);
	EXPECT_TRUE(thinker->m_Elapsed.empty());

	doc->FrameUpdate(2.0f, false, true);
	ASSERT_EQ(thinker->m_Elapsed.size(), 1u);
	EXPECT_FLOAT_EQ(thinker->m_Elapsed[0], 0.1f) << "the first run after a reset";

	doc->FrameUpdate(3.0f, true, true);
	ASSERT_EQ(thinker->m_Elapsed.size(), 2u);
	EXPECT_GE(thinker->m_Elapsed[1], 0.0f);

	doc->FrameUpdate(4.0f, true, false);
	EXPECT_EQ(thinker->m_Elapsed.size(), 2u);
}

TEST_F(MapDocFrameTest, TheParticleHostTakesEachFramesTime)
{
	CMapDoc* doc = NewHelperDocument(1);
	CParticlesLibHost_MapDocLib* host = GetMapDocEntityServices(doc)->m_pParticlesHost;
	ASSERT_NE(host, nullptr);
	EXPECT_EQ(host->GetTime(), 0.0f);

	const float times[] = {0.5f, 2.25f, 1.0f};
	for (float time : times)
	{
		doc->FrameUpdate(time, false, false);
		EXPECT_EQ(host->GetTime(), time);
		EXPECT_EQ(host->GetTimeGroupTime(3), time);
	}
}

TEST_F(MapDocFrameTest, ADocumentWithoutPreviewsStillTicksItsHelpers)
{
	// The importer's documents have no helper services and so no particle host to inform.
	CMapDoc* doc = NewDocument();
	ASSERT_EQ(GetMapDocEntityServices(doc), nullptr);
	auto thinker = std::make_unique<CFrameCountingThinker>();
	doc->FrameUpdate(1.0f, false, true);
	EXPECT_EQ(thinker->m_Elapsed.size(), 1u);
}
